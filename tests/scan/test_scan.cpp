// SPDX-License-Identifier: GPL-3.0-or-later
// The scan and the final report with a stand-in solver: the loops, the limit
// test, the choice of the best point, the failure lines and the errors.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "io/console_writer.h"
#include "model/errors.h"
#include "model/fp_env.h"
#include "scan/calculation.h"
#include "scan_support.h"
#include "scan/report.h"
#include "file_support.h"

namespace zantroc {
namespace {

using zantroc_test::Crlf;

struct Call {
    Plasma_configuration Configuration;
    Scaling_law Scaling;
    double nD, E_inj, Rp, B, He3_ratio;
};

// A point as the stand-in solver returns it: solved, within every limit,
// with the given gain (Pfusion / Pinput).
Solver_result Solved_point(double Pfusion, double Pinput, double E_equi) {
    // The fields not set here keep their defaults, the outcome among them, so a test that wants a
    // failure has to change both Solved and the outcome.
    Solver_result r;
    r.point.Solved = true;
    r.point.E_equi = E_equi;
    r.point.Pfusion = Pfusion;
    r.point.Pinput = Pinput;
    // Beta, SHP and SNP lie under the whole reactor's limits of 0.5, 2e6 and 2e6 that LimitTest
    // probes, so a point from here is turned down only for its gain unless a test overwrites them.
    r.point.Beta = 0.1;
    r.point.SHP = 1e6;
    r.point.SNP = 1e6;
    r.point.ne = 1e20;
    r.point.TDexpsp = r.point.Tct = r.point.TDexp = 1.0;
    r.point.PfnDDm3 = r.point.PfnDTm3 = Pfusion / 4;
    return r;
}

using Fake = std::function<Solver_result(const Call&)>;

std::string Scan_run(const Run_settings& s, const Fake& fake, std::vector<Call>* calls = nullptr,
                const Calculation_control& control = {}) {
    Captured c;
    CalculationClick(s, c.out(), control,
                     Point_at_a_time([&](Plasma_configuration conf, Scaling_law scaling, double nD, double E_inj,
                                         double Rp, double B, double He3_ratio) {
                         Call call{conf, scaling, nD, E_inj, Rp, B, He3_ratio};
                         if (calls) calls->push_back(call);
                         return fake(call);
                     }));
    return c.Text();
}

// The whole output when no density is scanned, and the whole report for an empty best solution.
// After a scan with densities the same line follows the density lines.
const std::string No_solution = "End without any solution\r\n";

// Density is the outer loop and energy the inner one. A density setting of 3 reaches the solver as
// 3e19 and an energy setting of 7 as 7000. A default Solver_result counts as unsolved but prints
// no failure line, so only the density lines and the ending appear.
TEST(Scan, ArgumentsOfEachCallInScanOrder) {
    Run_settings s = Settings(3, 4, 7, 8);
    Take_radius(s, 7);
    Take_He3(s, 35);
    Select_scaling(s, "Bohm");
    std::vector<Call> calls;
    const std::string out = Scan_run(s, [](const Call&) { return Solver_result{}; }, &calls);
    EXPECT_EQ(out, Crlf({"nD= 3.00E+0019", "nD= 4.00E+0019", "End without any solution"}));
    ASSERT_EQ(calls.size(), 4u);
    // The comparisons below are exact, so the scan has to form the very doubles these literals
    // name; a value one rounding away fails.
    const double nDs[] = {3e19, 3e19, 4e19, 4e19};
    const double Es[] = {7000, 8000, 7000, 8000};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[i].Configuration, Plasma_configuration::Whole_reactor);
        EXPECT_EQ(calls[i].Scaling, Scaling_law::Bohm);
        EXPECT_EQ(calls[i].nD, nDs[i]);
        EXPECT_EQ(calls[i].E_inj, Es[i]);
        EXPECT_EQ(calls[i].Rp, 0.7);
        EXPECT_EQ(calls[i].B, 5.0);
        EXPECT_EQ(calls[i].He3_ratio, 0.035);
    }
}

// Complements the test above, where the exact "Bohm" does select that law. Wrong case, a trailing
// space, the other name and an empty text all end as Kovrizhnikh. One density and one energy give
// a single call to inspect.
TEST(Scan, TheBohmFlagNeedsTheExactText) {
    for (const char* text : {"bohm", "Bohm ", "Kovrizhnikh", ""}) {
        Run_settings s = Settings(1, 1, 1, 1);
        Select_scaling(s, text);
        std::vector<Call> calls;
        Scan_run(s, [](const Call&) { return Solver_result{}; }, &calls);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Scaling, Scaling_law::Kovrizhnikh) << '"' << text << '"';
    }
}

// A minimum above its maximum is an empty range, not an error. An empty density range prints no
// density line at all, while an empty energy range still prints one for each density. The cases at
// 255 and 65535 guard the loop ends: a counter no wider than those limits would wrap to 0 and
// never pass its bound.
TEST(Scan, RangesEmptyOrOfOnePoint) {
    struct Case {
        int min_nD, max_nD, min_E, max_E;
        std::size_t calls;
        std::string out;
    } cases[] = {
        {12, 11, 1, 5, 0, No_solution},
        {255, 0, 0, 65535, 0, No_solution},
        {10, 11, 20, 19, 0, Crlf({"nD= 1.00E+0020", "nD= 1.10E+0020", "End without any solution"})},
        {255, 255, 65535, 65535, 1, Crlf({"nD= 2.55E+0021", "End without any solution"})},
        {0, 0, 0, 0, 1, Crlf({"nD= 0.00E+0000", "End without any solution"})},
    };
    for (const Case& c : cases) {
        std::vector<Call> calls;
        EXPECT_EQ(Scan_run(Settings(c.min_nD, c.max_nD, c.min_E, c.max_E), [](const Call&) { return Solver_result{}; },
                      &calls),
                  c.out);
        EXPECT_EQ(calls.size(), c.calls);
        if (c.calls == 1) {
            // At the top of the range this is 65535 * 1000 = 65,535,000, which would not fit in 16
            // bits, so the product has to be formed in a wider type.
            EXPECT_EQ(calls[0].E_inj, c.min_E * 1000.0);
        }
    }
}

// The limits are inclusive and hold for the whole reactor only: exactly 2e6, 2e6 and 0.5 is
// admitted, and each quantity alone can turn a point down. Straight pipes pass with values far
// beyond all three.
TEST(Scan, LimitTest) {
    // The next double after 2e6, the smallest excess there is, so a comparison with any tolerance
    // would wrongly admit it.
    const double above = std::nextafter(2e6, 3e6);
    struct Case {
        const char* Configuration;
        Plasma_configuration model;
        double SHP, SNP, Beta;
        bool admitted;
    } cases[] = {
        {"WR", Plasma_configuration::Whole_reactor, 2e6, 2e6, 0.5, true},
        {"WR", Plasma_configuration::Whole_reactor, above, 0, 0, false},
        {"WR", Plasma_configuration::Whole_reactor, 0, above, 0, false},
        {"WR", Plasma_configuration::Whole_reactor, 0, 0, std::nextafter(0.5, 1.0), false},
        {"SP", Plasma_configuration::Straight_pipes, 1e9, 1e9, 0.9, true},
        // Any other text is the whole reactor.
        {"sp", Plasma_configuration::Whole_reactor, 1e9, 0, 0, false},
    };
    for (const Case& c : cases) {
        Run_settings s = Settings(1, 1, 1, 1);
        // Written straight into the field because the selection functions store only "WR" or "SP",
        // and the last case needs a text that is neither.
        s.Configuration = c.Configuration;
        const std::string out = Scan_run(s, [&](const Call& call) {
            EXPECT_EQ(call.Configuration, c.model);
            // The gain is 3 / 2 = 1.5 in every case, so only the limits can decide whether the
            // point is admitted.
            Solver_result r = Solved_point(3, 2, 1000);
            r.point.SHP = c.SHP;
            r.point.SNP = c.SNP;
            r.point.Beta = c.Beta;
            return r;
        });
        const bool improved = out.find("Current best solution") != std::string::npos;
        EXPECT_EQ(improved, c.admitted) << c.Configuration << ' ' << c.SHP << ' ' << c.SNP << ' ' << c.Beta;
        // The two messages exclude each other: an admitted point gives an improvement line and a
        // report, a rejected one only the ending without a solution.
        EXPECT_EQ(out.find("End without any solution") == std::string::npos, c.admitted);
    }
}

// A later point with the same gain must not replace the best one. If the comparison accepted
// equality, three more improvement lines would appear and the report would show E_equi 22 instead
// of 11.
TEST(Scan, EqualGainsKeepTheFirstPointInScanOrder) {
    // Every point has Q = 1.5; E_equi tells the points apart.
    const std::string out = Scan_run(Settings(1, 2, 1, 2), [](const Call& c) {
        return Solved_point(3, 2, c.nD / 1e19 * 10000 + c.E_inj);  // 11000, 12000, 21000, 22000 eV
    });
    const std::string head = Crlf({"nD= 1.00E+0019",
                                    "Current best solution: nD= 1.00E+0019  E_inj(keV)=10  E_equi(keV)=11  Q= 1.50",
                                    "nD= 2.00E+0019", "",
                                    "*********************Final best solution*********************"});
    ASSERT_EQ(out.substr(0, head.size()), head);
    // The report sets Q in a wider field than the improvement line does, hence two spaces before
    // 1.50 here and one above.
    const std::string line3 = "nD= 1.00E+0019  ne= 1.00E+0020  E_inj(keV)=10  E_equi(keV)=11 Q=  1.50\r\n";
    EXPECT_EQ(out.substr(head.size(), line3.size()), line3);
}

TEST(Scan, OnlyStrictlyGreaterGainsImproveAndNonPositiveGainsNeverCount) {
    // Gains in scan order: 0, -1, 1, 1, 2, 0.5, 2.
    const std::vector<std::pair<double, double>> powers = {{0, 1}, {-1, 1}, {1, 1}, {2, 2},
                                                           {4, 2}, {1, 2}, {6, 3}};
    // Counts the calls and picks the next pair of powers, which works only because the points are
    // solved one at a time in scan order. It is raised before E_equi is formed, so the third point
    // shows E_equi 3.
    std::size_t i = 0;
    const std::string out = Scan_run(Settings(1, 1, 1, 7), [&](const Call&) {
        const auto [f, in] = powers[i++];
        return Solved_point(f, in, 1000.0 * static_cast<double>(i));
    });
    // Only the third point (gain 1) and the fifth (gain 2) print a line. The fourth and seventh
    // merely equal the best so far and the sixth is lower. The final empty text is the blank line
    // that opens the report.
    const std::string head =
        Crlf({"nD= 1.00E+0019", "Current best solution: nD= 1.00E+0019  E_inj(keV)=30  E_equi(keV)=3  Q= 1.00",
               "Current best solution: nD= 1.00E+0019  E_inj(keV)=50  E_equi(keV)=5  Q= 2.00", ""});
    EXPECT_EQ(out.substr(0, head.size()), head);

    // Back to zero for a second scan whose gains are 0 and then -2. Neither exceeds zero, so both
    // points are solved and within the limits and the run still ends without a solution.
    i = 0;
    EXPECT_EQ(Scan_run(Settings(1, 1, 1, 2), [&](const Call&) { return Solved_point(i++ ? -2 : 0, 1, 1000); }),
              Crlf({"nD= 1.00E+0019", "End without any solution"}));
}

// A failed point prints the line of its outcome below its own density and is then passed over,
// even with a gain of 100 against the 1 of the only solved point.
TEST(Scan, FailureLinesInScanOrderAndFailedPointsNeverAdmitted) {
    const std::string out = Scan_run(Settings(1, 2, 1, 2), [](const Call& c) {
        if (c.E_inj == 1000 && c.nD == 1e19) return Solved_point(1, 1, 5000);
        // A failed call whose other fields would be the best point.
        Solver_result r = Solved_point(100, 1, 6000);
        r.point.Solved = false;
        // The second point of the first density gets one failure and both points of the second
        // density the other, so the order of the lines shows which point each belongs to.
        r.outcome = c.nD == 1e19 ? Solver_outcome::Pfusion_bis : Solver_outcome::Not_converged;
        return r;
    });
    const std::string head =
        Crlf({"nD= 1.00E+0019", "Current best solution: nD= 1.00E+0019  E_inj(keV)=10  E_equi(keV)=5  Q= 1.00",
               "There is a problem between Pfusion and Pfusion_bis", "nD= 2.00E+0019",
               "The calculation does not converge. No solution.",
               "The calculation does not converge. No solution.", ""});
    EXPECT_EQ(out.substr(0, head.size()), head);
    // The report still names the solved point: E_equi 5, not the 6 of the failed ones.
    EXPECT_NE(out.find("E_inj(keV)=10  E_equi(keV)=5 Q=  1.00\r\n"), std::string::npos);
}

// An exact half goes to the even neighbour, unlike the usual rounding away from zero. The last
// case, a trace above 12.5, goes up to 13, which shows that the value is not cut to a half first.
TEST(Scan, IntegersRoundHalfToEven) {
    // E_equi / 1000 = 12.5 -> 12, 13.5 -> 14, 2.5 -> 2, 0.5 -> 0.
    struct Case {
        // In eV, while the line shows keV. The blank that ends each expected text keeps "=2" from
        // matching the start of a longer number.
        double E_equi;
        const char* shown;
    } cases[] = {{12500, "=12 "}, {13500, "=14 "}, {2500, "=2 "}, {500, "=0 "}, {12500.000000001, "=13 "}};
    for (const Case& c : cases) {
        const std::string out = Scan_run(Settings(1, 1, 1, 1), [&](const Call&) { return Solved_point(3, 2, c.E_equi); });
        EXPECT_NE(out.find(std::string("E_equi(keV)") + c.shown + " Q= 1.50"), std::string::npos) << out;
    }
    EXPECT_EQ(Round_to_integer(-2.5L), -2);
    EXPECT_EQ(Round_to_integer(-3.5L), -4);
    // This is 2^53 + 1, which a double cannot hold, so the value must stay a long double all the
    // way through the rounding.
    EXPECT_EQ(Round_to_integer(9007199254740993.0L), 9007199254740993LL);
    // Beyond the largest 64-bit signed integer, about 9.22e18: the conversion raises an error
    // instead of returning a meaningless number.
    EXPECT_THROW(Round_to_integer(1e19L), Run_error);
}

// The fifth of six points raises an overflow. The error must reach the caller with its kind of
// message, and the text written for the earlier points must remain.
TEST(Scan, AnErrorEndsTheRunWhereItArises) {
    std::vector<Call> calls;
    Captured c;
    EXPECT_THROW(
        {
            try {
                CalculationClick(Settings(1, 2, 1, 3), c.out(), {},
                                 Point_at_a_time([&](Plasma_configuration, Scaling_law, double nD, double E_inj, double,
                                                     double, double) {
                                     calls.push_back({Plasma_configuration::Whole_reactor,
                                                      Scaling_law::Kovrizhnikh, nD, E_inj, 0, 0, 0});
                                     if (nD == 2e19 && E_inj == 2000) Raise_fp_error(Error_kind::Fp_overflow);
                                     return Solved_point(E_inj, 1, 1000);
                                 }));
            } catch (const Run_error& e) {
                EXPECT_STREQ(e.what(), "Débordement en virgule flottante");
                // Thrown again so that the surrounding EXPECT_THROW sees the error after its text
                // has been checked.
                throw;
            }
        },
        Run_error);
    // One thread solves the points in scan order, and may have started the
    // last one before the error stopped the pool; nothing of it is printed.
    ASSERT_GE(calls.size(), 5u);
    EXPECT_LE(calls.size(), 6u);
    const double nDs[] = {1e19, 1e19, 1e19, 2e19, 2e19, 2e19};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].nD, nDs[i]) << i;
        EXPECT_EQ(calls[i].E_inj, 1000.0 * (i % 3 + 1)) << i;
    }
    // The gain equals E_inj here, so each point of the first density improves on the last. The
    // fourth point has gain 1000 against a best of 3000, so the second density shows only its own
    // line before the error.
    EXPECT_EQ(c.Text(),
              Crlf({"nD= 1.00E+0019",
                     "Current best solution: nD= 1.00E+0019  E_inj(keV)=10  E_equi(keV)=1  Q=1000.00",
                     "Current best solution: nD= 1.00E+0019  E_inj(keV)=20  E_equi(keV)=1  Q=2000.00",
                     "Current best solution: nD= 1.00E+0019  E_inj(keV)=30  E_equi(keV)=1  Q=3000.00",
                     "nD= 2.00E+0019"}));
}

// The gain is Pfusion / Pinput, here 1 / 0, so the fault arises in the scan itself and not in the
// solver. The density line is already out by then.
TEST(Scan, AZeroInputPowerIsADivisionByZero) {
    Captured c;
    try {
        CalculationClick(Settings(1, 1, 1, 2), c.out(), {},
                         Point_at_a_time([](Plasma_configuration, Scaling_law, double, double, double, double, double) {
                             return Solved_point(1, 0, 1000);
                         }));
        ADD_FAILURE() << "no error";
    } catch (const Run_error& e) {
        EXPECT_EQ(e.kind(), Error_kind::Fp_div_by_zero);
    }
    EXPECT_EQ(c.Text(), Crlf({"nD= 1.00E+0019"}));
    // Floating-point fault flags stay set until cleared. One left behind here could be taken for a
    // fault of a later, correct calculation.
    EXPECT_EQ(Fp_flags() & Fp_fault_flags, 0u);
}

// Progress is reported once per finished density, with the total 8 - 5 + 1 = 4. The flag raised
// during the second report stops the scan before the third density is written.
TEST(Scan, ProgressAfterEachDensityAndCancel) {
    std::vector<std::pair<unsigned, unsigned>> seen;
    // Atomic because the progress function writes it while the threads of the pool may be reading
    // it.
    std::atomic<bool> stop{false};
    Calculation_control control;
    control.progress = [&](unsigned done, unsigned total) {
        seen.emplace_back(done, total);
        if (done == 2) stop = true;
    };
    control.cancel = &stop;
    std::vector<Call> calls;
    const std::string out = Scan_run(Settings(5, 8, 1, 2), [](const Call&) { return Solved_point(1, 1, 1000); }, &calls,
                                control);
    EXPECT_EQ(seen, (std::vector<std::pair<unsigned, unsigned>>{{1, 4}, {2, 4}}));
    // The pairs of the two densities done were solved, in scan order; the
    // pool may have solved ahead, at most the whole scan.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_LE(calls.size(), 8u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // With two energies to a density, i / 2 in whole numbers gives the density and i % 2 the
        // energy: call 3 is density 6 with energy 2000.
        EXPECT_EQ(calls[i].nD, (5.0 + static_cast<double>(i / 2)) * 1e19) << i;
        EXPECT_EQ(calls[i].E_inj, 1000.0 * (i % 2 + 1)) << i;
    }
    // Stopped: no further density line and no report.
    EXPECT_EQ(out, Crlf({"nD= 5.00E+0019",
                          "Current best solution: nD= 5.00E+0019  E_inj(keV)=10  E_equi(keV)=1  Q= 1.00",
                          "nD= 6.00E+0019"}));
}

// The best point of the reference run (nD 1.5e20, E_inj 610 keV), field by
// field as the reference gives the doubles.
Best_solution Reference_best() {
    Best_solution b;
    b.nD = 1.5e20;
    b.E_inj = 61000;
    Operating_point& p = b.point;
    p.Solved = true;
    // The bit patterns give the exact doubles; a rounded decimal could shift a last printed digit
    // of the report.
    p.E_equi = std::bit_cast<double>(0x40fbc3206dd6bdcfULL);
    p.Beta = std::bit_cast<double>(0x3fdc66807a06aa5eULL);
    p.Pfusion = std::bit_cast<double>(0x412dfc7aaa8cdcdeULL);
    p.Pinput = std::bit_cast<double>(0x4120acbdab273e93ULL);
    p.SHP = std::bit_cast<double>(0x413e202f79f56f01ULL);
    p.SNP = std::bit_cast<double>(0x4133b8652732f1e7ULL);
    p.ne = std::bit_cast<double>(0x4423b3701aa15e9dULL);
    p.nT = std::bit_cast<double>(0x43b6ad0d6b590e39ULL);
    p.nHe3 = std::bit_cast<double>(0x43c6c110828212d3ULL);
    p.TDexpsp = std::bit_cast<double>(0x4075418fe7f4027bULL);
    p.Tct = std::bit_cast<double>(0x401b10b1d3e60612ULL);
    p.TDexp = std::bit_cast<double>(0x404f0a11f9f1813fULL);
    p.PfnDDm3 = std::bit_cast<double>(0x40f7783e96cba7a2ULL);
    p.PfnDTm3 = std::bit_cast<double>(0x411d30dd11c4197aULL);
    // Divided in long double and rounded once to double: 9.826e5 / 5.464e5 gives the 1.80 of the
    // report.
    b.Q = static_cast<double>(static_cast<long double>(p.Pfusion) / static_cast<long double>(p.Pinput));
    return b;
}

// Fixes every character of the report, widths and line ends included. The printed figures can be
// checked against each other: Poutput is Pfusion + Pinput, and Pe_plant is Vreactor x Poutput x
// Ye, shown in MW.
TEST(Report, TheReferenceBestPoint) {
    Captured c;
    Write_final_report(c.out(), Reference_best(), 4.5);
    EXPECT_EQ(c.Text(),
              Crlf({"", "*********************Final best solution*********************",
                     "nD= 1.50E+0020  ne= 1.82E+0020  E_inj(keV)=610  E_equi(keV)=114 Q=  1.80",
                     "Beta=0.444 Pfusion= 9.826E+0005 Pinput= 5.464E+0005  Poutput= 1.529E+0006",
                     "Ye=-0.166  Gpa=0.679",
                     "nT/nD(%)=1.089  nHe3/nD(%)=2.186  SHP= 1.97E+0006  SNP= 1.29E+0006",
                     "TDexpsp=340.098  Tct= 6.766  TDexp=62.079",
                     "Rp=4.50 r=13.50 W=27 L=424.1 H=451.1 Vreactor=59358.3 Pe_plant(MW)=-15057",
                     "PfnDDm3/Pfusion(%)= 9.78 PfnDTm3/Pfusion(%)=48.67",
                     "*******************************End***************************"}));
}

TEST(Report, SizingLineOfTheSmallestPipe) {
    // Rp 0.1: r 0.3, W 0.6 (shown as 1), L = 3 pi, H = L + 0.6, Vreactor =
    // 0.066 pi^2; Pe_plant = 0.6514 m^3 x 1.529e6 W/m^3 x -0.1659 = -0.165 MW,
    // shown with its sign.
    Run_settings s;
    Take_radius(s, 1);
    Captured c;
    Write_final_report(c.out(), Reference_best(), s.Rp);
    // The line ends on both sides make this match the whole sizing line, so an extra or missing
    // column fails too.
    EXPECT_NE(c.Text().find("\r\nRp=0.10 r=0.30 W= 1 L=  9.4 H= 10.0 Vreactor=    0.7 Pe_plant(MW)=    -0\r\n"),
              std::string::npos);
}

TEST(Report, DerivedQuantities) {
    const Best_solution b = Reference_best();
    const Plant_sizing s = Size_plant(b, 4.5);
    // r is 3 Rp and W is 6 Rp. Both are exact in binary for 4.5, so they are compared without a
    // tolerance, unlike the lengths and the volume that contain pi.
    EXPECT_EQ(s.r, 13.5);
    EXPECT_EQ(s.W, 27.0);
    // 30 pi x 4.5 and 66 pi^2 x 4.5^3 to within a rounding of double.
    EXPECT_NEAR(s.L, 424.11500823462209, 1e-12);
    EXPECT_NEAR(s.H, 451.11500823462209, 1e-12);
    EXPECT_NEAR(s.Vreactor, 59358.268269251675, 1e-9);
    EXPECT_LT(s.Ye, 0.0);
    EXPECT_LT(s.Pe_plant, 0.0);
    // The sum is taken in long double and rounded once, and the comparison is exact, so Size_plant
    // has to add the powers in the same way.
    EXPECT_EQ(s.Poutput, static_cast<double>(static_cast<long double>(b.point.Pfusion) + b.point.Pinput));
}

TEST(Report, SizingFieldsReachTheirOwnMembersInTheOrderOfFormingWithTheirUnits) {
    // Names and units as the sizing defines them: the powers but the plant's
    // own are per unit volume, as the point's powers are.
    const struct {
        const char* name;
        const char* unit;
    } expected[] = {{"Poutput", "W/m^3"}, {"Pe_gross", "W/m^3"}, {"Pe_injection", "W/m^3"},
                    {"Pe_recirculated", "W/m^3"}, {"Ye", "ratio"}, {"Gpa", "ratio"}, {"r", "m"}, {"W", "m"},
                    {"L", "m"}, {"H", "m"}, {"Vreactor", "m^3"}, {"Pe_plant", "W"}};
    // A field added to the table without a name and unit here stops the build, so the loops below
    // cannot skip it.
    static_assert(std::size(expected) == Plant_sizing_field_count);
    Plant_sizing s;
    for (int k = 0; k < Plant_sizing_field_count; ++k) {
        EXPECT_STREQ(Plant_sizing_fields[k].name, expected[k].name);
        EXPECT_STREQ(Plant_sizing_fields[k].unit, expected[k].unit) << expected[k].name;
        // Each entry writes its own number through its member pointer, and the members are then
        // read back by name. Ye, the fifth entry, must hold 5; two entries that share a member or
        // stand in the wrong order show up as a wrong number.
        s.*Plant_sizing_fields[k].member = k + 1;
    }
    const double got[] = {s.Poutput, s.Pe_gross, s.Pe_injection, s.Pe_recirculated, s.Ye, s.Gpa,
                          s.r,       s.W,        s.L,            s.H,               s.Vreactor, s.Pe_plant};
    for (int k = 0; k < Plant_sizing_field_count; ++k) EXPECT_EQ(got[k], k + 1) << expected[k].name;
}

// A default Best_solution stands for a scan that admitted no point. The report is then this one
// line, without the blank line, heading or closing row.
TEST(Report, NoSolution) {
    Captured c;
    Write_final_report(c.out(), Best_solution{}, 4.5);
    EXPECT_EQ(c.Text(), No_solution);
}

}  // namespace
}  // namespace zantroc
