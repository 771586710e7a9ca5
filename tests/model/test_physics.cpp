// SPDX-License-Identifier: GPL-3.0-or-later
// Slowing-down of the fast products, bremsstrahlung and confinement.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/bremsstrahlung.h"
#include "model/confinement.h"
#include "error_support.h"
#include "model/constants.h"
#include "model/fp_env.h"
#include "model/slowing_down.h"

using namespace zantroc;
using enum Plasma_configuration;
using enum Scaling_law;

namespace {


struct Slowing {
    double T;
    bool Ok;
    unsigned steps;
};

Slowing Slow(std::uint8_t Z, double M, double Ef, double E, double nD, double T_before = -1.0) {
    Slowing s{T_before, false, 0};
    Slowing_down(Z, M, Ef, E, nD, s.T, s.Ok, &s.steps);
    return s;
}

// The protons of the D-D and of the D-He3 reactions, as the model has them.
const Slowing_product& DD_proton = Fusion_product_table[2].slowing;
const Slowing_product& DHe3_proton = Fusion_product_table[3].slowing;

Slowing Slow(const Slowing_product& p, double E, double nD, double T_before = -1.0) {
    return Slow(p.Z, p.M, p.Ef_eV, E, nD, T_before);
}

class Physics : public ::testing::Test {
protected:
    void SetUp() override { Fp_init(); }
};

}  // namespace

TEST_F(Physics, ProductBornAtOrBelowTheEnergyTakesOneStep) {
    // With Ef <= E the deuteron term wins for a proton (a_ion / a_el is about
    // 15 at Ef = E, and larger below) and loses for a particle of electron mass
    // (about 2.5e-3).
    struct Case { double M, Ef, E, T; };
    const Case cases[] = {
        {Mp, 1e5, 1e5, 0.01}, {Mp, 2e4, 1e5, 0.01}, {me, 1e5, 1e5, 0.0}};
    for (const Case& c : cases) {
        const Slowing s = Slow(1, c.M, c.Ef, c.E, 1e20);
        EXPECT_TRUE(s.Ok);
        EXPECT_EQ(s.steps, 1u);
        EXPECT_EQ(s.T, c.T) << c.M << " " << c.Ef;
    }
}

TEST_F(Physics, TheProtonsOfTheTable) {
    EXPECT_EQ(DD_proton.Z, 1);
    EXPECT_EQ(DD_proton.M, 1.67372e-27);
    EXPECT_EQ(DD_proton.Ef_eV, 3.03e6);
    EXPECT_EQ(DHe3_proton.Z, 1);
    EXPECT_EQ(DHe3_proton.M, 1.67372e-27);
    EXPECT_EQ(DHe3_proton.Ef_eV, 14.67e6);
}

TEST_F(Physics, WithoutBrakingTheCapEndsTheSlowingAndKeepsTheTime) {
    const Slowing s = Slow(DD_proton, 1e5, 0.0, 42.0);
    EXPECT_FALSE(s.Ok);
    EXPECT_EQ(s.steps, Slowing_step_cap);
    EXPECT_EQ(s.T, 42.0);
}

TEST_F(Physics, ASuccessOnTheLastAllowedStepIsASuccess) {
    // The number of steps falls as the density rises: find the densities
    // where it goes from beyond the cap to the cap itself.
    double lo = 1e17, hi = 1e21;  // lo: fails, hi: succeeds
    ASSERT_FALSE(Slow(DHe3_proton, 1e6, lo).Ok);
    ASSERT_TRUE(Slow(DHe3_proton, 1e6, hi).Ok);
    for (int i = 0; i < 200 && std::nextafter(lo, hi) != hi; ++i) {
        const double mid = lo + (hi - lo) / 2;
        (Slow(DHe3_proton, 1e6, mid).Ok ? hi : lo) = mid;
    }
    const Slowing last = Slow(DHe3_proton, 1e6, hi);
    EXPECT_TRUE(last.Ok);
    EXPECT_EQ(last.steps, Slowing_step_cap);
    const Slowing over = Slow(DHe3_proton, 1e6, lo);
    EXPECT_FALSE(over.Ok);
    EXPECT_EQ(over.steps, Slowing_step_cap);
}

TEST_F(Physics, SlowingTimeIsAMultipleOfTheStep) {
    const Slowing s = Slow(DD_proton, 1e5, 1e20);
    ASSERT_TRUE(s.Ok);
    EXPECT_GT(s.steps, 1u);
    const double n = std::round(s.T / 0.01);
    EXPECT_EQ(s.T, static_cast<double>(static_cast<long double>(n) * 0.01));
    EXPECT_LE(n, s.steps);
}

TEST_F(Physics, SlowingDownAtZeroEnergyDividesByZero) {
    EXPECT_EQ(Error_of([] { Slow(DD_proton, 0.0, 1e20); }), Text_fp_div_by_zero);
}

// The model's bremsstrahlung against the formula evaluated exactly, in
// decimal at 60 digits from the same doubles, by
// tests/data/bremsstrahlung_reference.py (python3, run from the top folder;
// it prints these rows). The model rounds Te and t to double (each at most
// half an ulp, 2^-53 relative), evaluates the rest in extended precision
// (about ten steps of 2^-64 each) and rounds the result to double. Through
// P ~ sqrt(Te) x bracket(t), an error d in Te moves P by at most
// (1/2 + 2) d and one in t by at most 2 d (the bracket is at most quadratic
// in t), so P is within (1/2 + 2 + 2 + 1) x 2^-53 of the exact value, plus
// the extended steps: 6 x 2^-53 relative. Below the normal doubles the
// final rounding is absolute instead: half the smallest subnormal, 2^-1075.
TEST_F(Physics, BremsstrahlungMatchesTheFormulaEvaluatedExactly) {
    const struct {
        double Profile_factor, ne, Zeff, E;
        long double P;  // W/m^3, the exact value to 25 digits
    } cases[] = {
        {1.2, 1e+20, 1.0, 150000.0, 1.052532349193286930898632e+5L},   // Te = 100 keV
        {1.2, 1e+20, 0.0, 150000.0, 2.658625054252029503401489e+4L},   // Zeff 0: the electron-electron term
        {1.2, 1e+20, 1.5, 150000.0, 1.445867271077328921177874e+5L},
        {1.0, 1e+19, 1.0, 1.0, 1.379884462111369686013453e+0L},        // t near 0
        {1.2, 2.5e+20, 1.2, 75000.0, 4.313127751459506584298873e+5L},
        {1.2, 3.7e+21, 2.3, 3000000.0, 3.281248367789987990333549e+10L},  // t near 3.9
        {2.4, 1e+20, 1.5, 100000.0, 2.072704003570336182997933e+5L},
        {1.2, 1e+20, 1.5, 100000.0, 1.036352001785168091498967e+5L},
        {1.2, 3e+20, 1.5, 100000.0, 9.327168016066512823490700e+5L},
        {1.2, 1e+18, 1.0, 767553.0, 8.397965410257284568871733e+1L},   // Te = 511702 eV: t = 1
        {1.2, 1e-140, 1.0, 150000.0, 1.052532349193286895639859e-315L},  // subnormal
    };
    const long double ulp = std::ldexp(1.0L, -53), subnormal_half = std::ldexp(1.0L, -1075);
    for (const auto& c : cases) {
        const double P = Bremsstrahlung(c.Profile_factor, c.ne, c.Zeff, c.E);
        EXPECT_NEAR(static_cast<long double>(P), c.P, 6 * ulp * c.P + subnormal_half)
            << "Profile_factor " << c.Profile_factor << ", ne " << c.ne << ", Zeff " << c.Zeff << ", E " << c.E;
    }
}

TEST_F(Physics, Bremsstrahlung) {
    EXPECT_EQ(Bremsstrahlung(1.2, 1e20, 1.0, 0.0), 0.0);
    EXPECT_EQ(Bremsstrahlung(1.2, 0.0, 1.0, 1e5), 0.0);
    // Proportional to the profile factor and to ne squared.
    EXPECT_NEAR(Bremsstrahlung(2.4, 1e20, 1.5, 1e5) / Bremsstrahlung(1.2, 1e20, 1.5, 1e5), 2.0, 1e-15);
    EXPECT_NEAR(Bremsstrahlung(1.2, 3e20, 1.5, 1e5) / Bremsstrahlung(1.2, 1e20, 1.5, 1e5), 9.0, 1e-14);
}

TEST_F(Physics, ScalingLawsGiveTheirReferenceTimes) {
    EXPECT_DOUBLE_EQ(Plasma_confinement(Whole_reactor, Kovrizhnikh, 3750, 1e19, 0.5, 2.5).Tct, 0.23);
    EXPECT_DOUBLE_EQ(Plasma_confinement(Whole_reactor, Bohm, 19350, 1e19, 2.0, 5.3).Tct, 1.8);
    // Doubling Rp multiplies both times by 4 while Beta_factor stays 1.
    const Confinement a = Plasma_confinement(Whole_reactor, Kovrizhnikh, 1e5, 1e20, 2.0, 5.0);
    const Confinement b = Plasma_confinement(Whole_reactor, Kovrizhnikh, 1e5, 1e20, 4.0, 5.0);
    EXPECT_EQ(a.Beta_factor, 1.0);
    EXPECT_DOUBLE_EQ(b.Tct / a.Tct, 4.0);
    EXPECT_DOUBLE_EQ(b.TDexpsp / a.TDexpsp, 4.0);
    // 1/TDexp = (10/11)/TDexpsp + (1/11)/Tct.
    EXPECT_NEAR(1 / a.TDexp, (10.0 / 11) / a.TDexpsp + (1.0 / 11) / a.Tct, 1e-15 / a.TDexp);
}

TEST_F(Physics, BetaPenalty) {
    // Beta = 5.369e-25 ne E / B^2; choose ne so that Beta is 0.6.
    const double E = 1e5, B = 5.0;
    const double ne = 0.6 * B * B / (5.369e-25 * E);
    const Confinement c = Plasma_confinement(Whole_reactor, Kovrizhnikh, E, ne, 4.5, B);
    EXPECT_NEAR(c.Beta, 0.6, 1e-15);
    EXPECT_NEAR(c.Beta_factor, 125 * 0.027, 1e-12);
    const Confinement low = Plasma_confinement(Whole_reactor, Kovrizhnikh, E, ne / 4, 4.5, B);
    EXPECT_EQ(low.Beta_factor, 1.0);  // the cube is negative below 0.3
    // The penalty divides TDexpsp only.
    EXPECT_NEAR(c.TDexpsp * c.Beta_factor * 4, low.TDexpsp, 1e-12 * low.TDexpsp);
    EXPECT_EQ(c.Tct, low.Tct);
}

TEST_F(Physics, StraightPipesHaveNoScalingLaw) {
    for (Scaling_law scaling : {Kovrizhnikh, Bohm}) {
        const Confinement c = Plasma_confinement(Straight_pipes, scaling, 1e5, 1e20, 4.5, 5.0);
        EXPECT_EQ(c.Tct, 0.0);
        EXPECT_FALSE(std::signbit(c.Tct));
        EXPECT_EQ(c.TDexp, c.TDexpsp);
    }
    // The whole reactor has one.
    EXPECT_GT(Plasma_confinement(Whole_reactor, Kovrizhnikh, 1e5, 1e20, 4.5, 5.0).Tct, 0.0);
}

TEST_F(Physics, ModelFaultsRaiseTheirErrors) {
    // No electrons: the straight-pipes time divides by zero.
    EXPECT_EQ(Error_of([] { Plasma_confinement(Whole_reactor, Kovrizhnikh, 1e5, 0.0, 4.5, 5.0); }), Text_fp_div_by_zero);
    // A negative energy: the square root of a negative number.
    EXPECT_EQ(Error_of([] { Plasma_confinement(Straight_pipes, Kovrizhnikh, -1e5, 1e20, 4.5, 5.0); }), Text_fp_invalid);
    // Beta too large for a double.
    EXPECT_EQ(Error_of([] { Plasma_confinement(Whole_reactor, Kovrizhnikh, 1e300, 1e300, 4.5, 5.0); }), Text_fp_overflow);
}
