// SPDX-License-Identifier: GPL-3.0-or-later
// The six slowing-downs stepped together must give, bit for bit, what the plain
// loop gives for each product on its own.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "model/constants.h"
#include "model/fp_env.h"
#include "model/fusion_products.h"
#include "model/slowing_down.h"

using namespace zantroc;
using enum Plasma_configuration;
using enum Scaling_law;

namespace {

const Slowing_product (&Six)[Product_count] = Fusion_slowing_products;

// Energies from far below to far above the birth energies (so that some
// products are born below E and take one step), densities from none (every
// product reaches the cap) to dense plasmas, and the density where the D-He3
// proton alone fails; a negative density turns the braking into a push (A and
// the electron factor positive), and a product born below E then counts its
// one step as an ion step.
const double Energies[] = {1e3, 1.5e4, 6e4, 1e5, 1.5e5, 3e5, 1e6, 2e6, 5e6, 2e7};
const double Densities[] = {-1e15, 0.0, 1e19, 5e19, 1e20, 1.7e20, 1e21};

void Expect_plain(const Slowing_outcome& got, const Slowing_product& p, double E, double nD) {
    double T = 0.0;
    bool Ok = false;
    unsigned steps = 0;
    Slowing_down(p.Z, p.M, p.Ef_eV, E, nD, T, Ok, &steps);
    EXPECT_EQ(got.Ok, Ok);
    EXPECT_EQ(got.steps, steps);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.T_ion_slowing), std::bit_cast<std::uint64_t>(T));
}

}  // namespace

TEST(InterleavedSlowing, MatchesThePlainLoopBitForBit) {
    Fp_init();
    for (double E : Energies) {
        for (double nD : Densities) {
            SCOPED_TRACE("E=" + std::to_string(E) + " nD=" + std::to_string(nD));
            Slowing_outcome out[6];
            ASSERT_TRUE(Slowing_down_interleaved(Six, 6, E, nD, out));
            for (int k = 0; k < 6; ++k) {
                SCOPED_TRACE("product " + std::to_string(k + 1));
                Expect_plain(out[k], Six[k], E, nD);
            }
        }
    }
}

// The slowing-downs of many evaluations through one set of lanes, each lane
// that ends replaced in place by the next waiting product, or by the last lane
// once none waits, as the point scheduler runs them: each outcome is, bit for
// bit, what the plain loop gives.
TEST(SlowingLanes, ReplacedInPlaceTheyMatchThePlainLoop) {
    Fp_init();
    struct Job {
        Slowing_product p;
        double E, nD;
    };
    std::vector<Job> jobs;
    for (double E : Energies)
        for (double nD : Densities)
            for (const Slowing_product& p : Six) jobs.push_back({p, E, nD});
    for (int lanes : {1, 2, 6, 8, Slowing_max_lanes}) {
        SCOPED_TRACE("lanes " + std::to_string(lanes));
        Slowing_lanes l;
        int job_of[Slowing_max_lanes];
        std::vector<Slowing_outcome> got(jobs.size());
        std::vector<int> ended(jobs.size(), 0);
        std::size_t next = 0;
        auto place = [&](int i) {
            const Job& j = jobs[next];
            const double A = Slowing_A(j.p, j.nD);
            Slowing_lane_place(l, i, Slowing_birth_speed(j.p), A, Slowing_end_speed(j.p, j.E),
                               Slowing_electron_factor(Slowing_electron_power(j.E), A));
            job_of[i] = static_cast<int>(next++);
        };
        int n = 0;
        while (n < lanes && next < jobs.size()) place(n++);
        while (n > 0) {
            Slowing_lanes_advance(l, n);
            ASSERT_EQ(Fp_flags() & Fp_fault_flags, 0u);
            bool any = false;
            for (int i = 0; i < n;) {
                if (!Slowing_lane_ended(l, i)) {
                    ++i;
                    continue;
                }
                any = true;
                got[job_of[i]] = Slowing_lane_outcome(l, i);
                ++ended[job_of[i]];
                if (next < jobs.size()) {
                    place(i++);
                } else if (i != --n) {
                    Slowing_lane_move(l, n, i);
                    job_of[i] = job_of[n];
                }
            }
            ASSERT_TRUE(any) << "the rounds were left with no lane ended";
        }
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            SCOPED_TRACE("E=" + std::to_string(jobs[j].E) + " nD=" + std::to_string(jobs[j].nD) +
                         " Ef=" + std::to_string(jobs[j].p.Ef_eV));
            ASSERT_EQ(ended[j], 1);
            Expect_plain(got[j], jobs[j].p, jobs[j].E, jobs[j].nD);
        }
    }
}

// The rounds in hand-written x87 code against the C++ rounds they stand for,
// in lockstep on two copies of the same lanes: after every advance the same
// rounds, the same flags (all six, faults and the silent ones) and every lane
// the same to the bit, for every number of lanes the rounds are written for.
// The jobs: every product over the energies and densities above, with some
// lanes placed a few steps before the cap, and products whose electron term
// overflows (E = 1e-299 eV) or that are born far below the end speed.
TEST(SlowingLanes, TheAssemblyRoundsAreTheReferenceRounds) {
    Fp_init();
    struct Job {
        Slowing_product p;
        double E, nD;
        unsigned steps_before;  // steps already taken when placed
    };
    std::vector<Job> jobs;
    unsigned k = 0;
    for (double E : Energies)
        for (double nD : Densities)
            for (const Slowing_product& p : Six) jobs.push_back({p, E, nD, ++k % 7 == 0 ? Slowing_step_cap - k % 5 - 1 : 0});
    for (const Slowing_product& p : Six) {
        jobs.push_back({p, 1e-299, 1e20, 0});
        jobs.push_back({p, 1e300, 1e20, 0});
    }
    for (int lanes = 1; lanes <= Slowing_max_lanes; ++lanes) {
        SCOPED_TRACE("lanes " + std::to_string(lanes));
        Slowing_lanes asm_lanes, ref_lanes;
        std::size_t next = 0;
        unsigned faults = 0;
        auto place = [&](int i) {
            const Job& j = jobs[next++];
            const double A = Slowing_A(j.p, j.nD);
            const long double el = Slowing_electron_factor(Slowing_electron_power(j.E), A);
            Slowing_lane_place(asm_lanes, i, Slowing_birth_speed(j.p), A, Slowing_end_speed(j.p, j.E), el);
            asm_lanes.steps[i] = j.steps_before;
            Slowing_lane_place(ref_lanes, i, Slowing_birth_speed(j.p), A, Slowing_end_speed(j.p, j.E), el);
            ref_lanes.steps[i] = j.steps_before;
        };
        int n = 0;
        while (n < lanes && next < jobs.size()) place(n++);
        while (n > 0) {
            Fp_clear();
            const unsigned rounds = Slowing_lanes_advance(asm_lanes, n);
            const unsigned flags = Fp_flags();
            Fp_clear();
            const unsigned ref_rounds = Slowing_lanes_advance_reference(ref_lanes, n);
            const unsigned ref_flags = Fp_flags();
            Fp_clear();
            ASSERT_EQ(rounds, ref_rounds);
            ASSERT_EQ(flags, ref_flags);
            faults += (flags & Fp_fault_flags) != 0;
            for (int i = 0; i < n; ++i) {
                SCOPED_TRACE("lane " + std::to_string(i));
                ASSERT_EQ(std::bit_cast<std::uint64_t>(asm_lanes.v[i]), std::bit_cast<std::uint64_t>(ref_lanes.v[i]));
                ASSERT_EQ(asm_lanes.steps[i], ref_lanes.steps[i]);
                ASSERT_EQ(asm_lanes.ion_steps[i], ref_lanes.ion_steps[i]);
            }
            for (int i = 0; i < n;) {
                if (!Slowing_lane_ended(asm_lanes, i)) {
                    ++i;
                } else if (next < jobs.size()) {
                    place(i++);
                } else if (i != --n) {
                    Slowing_lane_move(asm_lanes, n, i);
                    Slowing_lane_move(ref_lanes, n, i);
                }
            }
        }
        EXPECT_GT(faults, 0u) << "no overflow met: the fault cases were not stepped";
    }
}

// The lanes keep the electron factor as two doubles that add up to it: a
// factor they cannot add up exactly (beyond the range of doubles, or so small
// that what its rounding leaves is rounded too) is no lane's part, and a zero
// factor adds up to a zero of its own sign.
TEST(SlowingLanes, TheElectronFactorIsKeptExactly) {
    Fp_init();
    const double A = -1.0, v_end = 1.0;
    struct Case {
        long double el_factor;
        bool valid;
    };
    const Case cases[] = {
        {-1.0L / 3.0L, true},  {-0.0L, true}, {-1e300L, true},
        {-1e310L, false},      // beyond the doubles
        {-1e-300L / 3.0L, true}, {-1e-310L / 3.0L, false},  // the remainder of the latter is below the doubles
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<double>(c.el_factor)));
        EXPECT_EQ(Slowing_parts_valid(A, v_end, c.el_factor), c.valid);
        Fp_clear();
        if (!c.valid) continue;
        double high, low;
        Slowing_split(c.el_factor, high, low);
        const long double sum = static_cast<long double>(high) + low;
        EXPECT_TRUE(sum == c.el_factor && std::signbit(sum) == std::signbit(c.el_factor));
    }
    // A positive zero (a density of -0: no braking, pushing) keeps its sign.
    double high, low;
    Slowing_split(0.0L, high, low);
    EXPECT_FALSE(std::signbit(static_cast<long double>(high) + low));
}

TEST(InterleavedSlowing, AFaultIsLeftToTheProductsInTurn) {
    Fp_init();
    Slowing_outcome out[6];
    EXPECT_FALSE(Slowing_down_interleaved(Six, 6, 0.0, 1e20, out));
    EXPECT_EQ(Fp_flags() & Fp_fault_flags, 0u);
    // Parts that are not numbers are not stepped as lanes either.
    EXPECT_FALSE(Slowing_down_interleaved(Six, 6, 1e5, std::numeric_limits<double>::quiet_NaN(), out));
    EXPECT_EQ(Fp_flags() & Fp_fault_flags, 0u);
    // Through the fusion products, the first product's own slowing-down then
    // raises the division by zero.
    try {
        Fusion_products(Whole_reactor, 0.0, 1e20, 0.0, 60.0);
        FAIL() << "no error";
    } catch (const Run_error& e) {
        EXPECT_STREQ(e.what(), Text_fp_div_by_zero);
    }
}
