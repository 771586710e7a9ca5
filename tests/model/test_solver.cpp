// SPDX-License-Identifier: GPL-3.0-or-later
// Fusion products and the operating-point solver: the ways a point can end.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "model/confinement.h"
#include "model/fp_env.h"
#include "model/fusion_products.h"
#include "model/slowing_down.h"
#include "model/solver.h"
#include "point_support.h"

using namespace zantroc;
using enum Plasma_configuration;
using enum Scaling_law;

namespace {

class Solver : public ::testing::Test {
protected:
    void SetUp() override { Fp_init(); }
};

}  // namespace

TEST_F(Solver, FirstEvaluationClosing) {
    // At a low density all powers are small and the first evaluation, at
    // E = E_inj_eV with ne = nD, is already within the tolerance.
    for (Plasma_configuration cfg : {Whole_reactor, Straight_pipes}) {
        const Solver_result r = Reactor_operating_point(cfg, Kovrizhnikh, 1e18, 100.0, 4.5, 5.0, 0.0);
        EXPECT_EQ(r.evaluations, 1u) << static_cast<int>(cfg);
        EXPECT_TRUE(r.point.Solved);
        EXPECT_EQ(r.outcome, Solver_outcome::Closed);
        EXPECT_EQ(r.point.E_equi, 1000.0);
        // Beta of the first evaluation is that of ne = nD; ne is the new density.
        EXPECT_EQ(r.point.Beta, Plasma_confinement(cfg, Kovrizhnikh, 1000.0, 1e18, 4.5, 5.0).Beta);
        EXPECT_GT(r.point.ne, 1e18);
    }
}

TEST_F(Solver, NegativeEnergyAfterTheFirstUpdate) {
    // 10 eV at 1e21 m^-3: the radiation loss moves E by far more than 10 eV.
    const Solver_result r = Reactor_operating_point(Whole_reactor, Kovrizhnikh, 1e21, 1.0, 4.5, 5.0, 0.0);
    EXPECT_EQ(r.evaluations, 1u);
    EXPECT_FALSE(r.point.Solved);
    EXPECT_EQ(r.outcome, Solver_outcome::Not_converged);
    EXPECT_STREQ(Outcome_line(r.outcome), "The calculation does not converge. No solution.");
}

TEST_F(Solver, EvaluationLimit) {
    // A point of the default scan that does not settle: 1001 evaluations, the
    // last of them followed by the non-convergence line.
    const Solver_result r = Reactor_operating_point(Whole_reactor, Kovrizhnikh, 1.4e20, 65000.0, 4.5, 5.0, 0.0);
    EXPECT_EQ(r.evaluations, 1001u);
    EXPECT_FALSE(r.point.Solved);
    EXPECT_EQ(r.outcome, Solver_outcome::Not_converged);
    // Its neighbour converges, well within the limit.
    const Solver_result n = Reactor_operating_point(Whole_reactor, Kovrizhnikh, 1.4e20, 64000.0, 4.5, 5.0, 0.0);
    EXPECT_TRUE(n.point.Solved);
    EXPECT_LT(n.evaluations, 1001u);
}

TEST_F(Solver, StraightPipesIgnoreTheScaling) {
    const Solver_result k = Reactor_operating_point(Straight_pipes, Kovrizhnikh, 1.3e20, 269000.0, 4.5, 5.0, 0.0);
    const Solver_result b = Reactor_operating_point(Straight_pipes, Bohm, 1.3e20, 269000.0, 4.5, 5.0, 0.0);
    ASSERT_TRUE(k.point.Solved);
    Expect_same_point(k.point, b.point);
    EXPECT_EQ(k.point.Tct, 0.0);
    EXPECT_EQ(k.point.TDexp, k.point.TDexpsp);
}

TEST_F(Solver, DHe3ProtonFailsAndNoLaterProductIsSlowed) {
    // At 1e19 m^-3 and 1 MeV the first three products come down within the
    // cap, the 14.67 MeV proton does not.
    EXPECT_STREQ(Fusion_product_table[3].name, "Mp/Ef_DHe3_p_eV");
    unsigned expected_steps = 0;
    for (int k = 0; k < 3; ++k) {
        const Slowing_product& p = Fusion_product_table[k].slowing;
        double T = 0;
        bool Ok = false;
        unsigned steps = 0;
        Slowing_down(p.Z, p.M, p.Ef_eV, 1e6, 1e19, T, Ok, &steps);
        EXPECT_TRUE(Ok);
        expected_steps += steps;
    }
    expected_steps += Slowing_step_cap;

    const Fusion_result f = Fusion_products(Whole_reactor, 1e6, 1e19, 0.0, 100.0);
    EXPECT_EQ(f.outcome, Solver_outcome::Slowing_p_DHe3);
    EXPECT_EQ(f.slowing_steps, expected_steps);

    const Solver_result r = Reactor_operating_point(Whole_reactor, Kovrizhnikh, 1e19, 100000.0, 4.5, 5.0, 0.0);
    EXPECT_EQ(r.evaluations, 1u);
    EXPECT_FALSE(r.point.Solved);
    EXPECT_EQ(r.outcome, Solver_outcome::Slowing_p_DHe3);
    EXPECT_STREQ(Outcome_line(r.outcome), "There is a problem between about Mp/Ef_DHe3_p_eV");
}

TEST_F(Solver, AddedHe3) {
    const double nD = 1.3e20;
    const Fusion_result none = Fusion_products(Whole_reactor, 1.2e5, nD, 0.0, 60.0);
    const Fusion_result added = Fusion_products(Whole_reactor, 1.2e5, nD, 0.035, 60.0);
    ASSERT_EQ(none.outcome, Solver_outcome::Closed);
    ASSERT_EQ(added.outcome, Solver_outcome::Closed);
    EXPECT_GT(none.nHe3, 0.0);  // made by D-D reactions only
    EXPECT_GE(added.nHe3, nD * 0.035);
    EXPECT_NEAR(added.nHe3 - none.nHe3, nD * 0.035, 1e-12 * added.nHe3);
    // More He3 burns more: more D-He3 reactions and more fusion power.
    EXPECT_GT(added.RDHe3, none.RDHe3);
    EXPECT_GT(added.Pfusion, none.Pfusion);
    // The power splits add up: the consistency test passed.
    EXPECT_NEAR(added.Pfusion, added.Pproducts_loss + added.Pproducts_heat + added.Pneutrons, 1e-9 * added.Pfusion);
}

TEST_F(Solver, DensityZeroDividesByZero) {
    try {
        Reactor_operating_point(Whole_reactor, Kovrizhnikh, 0.0, 30000.0, 4.5, 5.0, 0.0);
        FAIL() << "no error";
    } catch (const Run_error& e) {
        EXPECT_EQ(e.kind(), Error_kind::Fp_div_by_zero);
        EXPECT_STREQ(e.what(), "Division par zéro en virgule flottante");
    }
}

TEST(SolverOutcomes, EachHasItsConsoleLine) {
    using O = Solver_outcome;
    const std::pair<O, const char*> lines[] = {
        {O::Slowing_T, "There is a problem between about MT/Ef_DD_T_eV"},
        {O::Slowing_He3, "There is a problem between about MHe3/Ef_DD_He3_eV"},
        {O::Slowing_p_DD, "There is a problem between about Mp/Ef_DD_p_eV"},
        {O::Slowing_p_DHe3, "There is a problem between about Mp/Ef_DHe3_p_eV"},
        {O::Slowing_He4_DT, "There is a problem between about MHe4/Ef_DD_He4_eV"},
        {O::Slowing_He4_DHe3, "There is a problem between about MHe4/Ef_DHe3_He4_eV"},
        {O::Pfusion_bis, "There is a problem between Pfusion and Pfusion_bis"},
        {O::Not_converged, "The calculation does not converge. No solution."}};
    EXPECT_EQ(Outcome_line(O::Closed), nullptr);
    for (const auto& [o, line] : lines) EXPECT_STREQ(Outcome_line(o), line) << static_cast<int>(o);
    // The slowing-down outcomes in the order of the product table.
    for (int k = 0; k < Product_count; ++k) {
        EXPECT_TRUE(Is_slowing_failure(Slowing_failure(k)));
        EXPECT_EQ(Failing_product(Slowing_failure(k)), k);
        EXPECT_EQ(Slowing_failure(k), lines[k].first);
    }
    EXPECT_FALSE(Is_slowing_failure(O::Closed));
    EXPECT_FALSE(Is_slowing_failure(O::Pfusion_bis));
    EXPECT_FALSE(Is_slowing_failure(O::Not_converged));
}

TEST(OperatingPointFields, EachNameReachesItsOwnMemberInTheRecordsOrder) {
    const char* const in_order[] = {"E_equi", "Beta", "Pfusion", "Pinput",  "SHP", "SNP",     "ne",
                                    "nT",     "nHe3", "TDexpsp", "Tct",     "TDexp", "PfnDDm3", "PfnDTm3"};
    const char* const units[] = {"eV",   "ratio", "W/m^3", "W/m^3", "W/m^2", "W/m^2", "m^-3",
                                 "m^-3", "m^-3",  "s",     "s",     "s",     "W/m^3", "W/m^3"};
    Operating_point p;
    for (int k = 0; k < Operating_point_field_count; ++k) {
        EXPECT_STREQ(Operating_point_fields[k].name, in_order[k]);
        EXPECT_STREQ(Operating_point_fields[k].unit, units[k]) << in_order[k];
        p.*Operating_point_fields[k].member = k + 1;
    }
    EXPECT_FALSE(p.Solved);
    const double got[] = {p.E_equi, p.Beta, p.Pfusion, p.Pinput, p.SHP,   p.SNP,     p.ne,
                          p.nT,     p.nHe3, p.TDexpsp, p.Tct,    p.TDexp, p.PfnDDm3, p.PfnDTm3};
    for (int k = 0; k < Operating_point_field_count; ++k) EXPECT_EQ(got[k], k + 1) << in_order[k];
}
