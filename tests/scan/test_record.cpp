// SPDX-License-Identifier: GPL-3.0-or-later
// The record of a scan with a stand-in solver: every pair in scan order, the
// outcome of each kind (over each limit, each product's slowing-down, the
// Pfusion consistency, no convergence), Q, the solved fields to the bit, runs
// ended by an error or a cancel, and the CSV rows read back.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "io/console_writer.h"
#include "model/errors.h"
#include "model/fp_env.h"
#include "model/fusion_products.h"
#include "scan/calculation.h"
#include "point_support.h"
#include "scan_support.h"
#include "scan/scan_record.h"

namespace zantroc {
namespace {

// A solved point within every limit whose every field differs from the
// others and from any other point's (derived from nD and E_inj).
Solver_result Solved(double nD, double E_inj) {
    // The base for the passing cases. k ranks the points: Pfusion grows with k while Pinput falls,
    // so Q is about k * k / 3, for example 3.14 at k = 3.07. SHP is the first field to reach its
    // limit of 2e6, at k of about 13.3, so callers that need an admitted point must stay below
    // that.
    Solver_result r;
    Operating_point& p = r.point;
    p.Solved = true;
    const double k = nD / 1e19 + E_inj / 1e5;  // 3.07, 3.08, 4.07, ...
    p.E_equi = 7000.125 * k;
    p.Beta = 0.01 * k;
    // The added third has no exact binary form, so the low bits of Pfusion count in the
    // comparisons to the bit.
    p.Pfusion = 1.0e5 * k + 1.0 / 3.0;
    p.Pinput = 3.0e5 / k;
    p.SHP = 1.5e5 * k;
    p.SNP = 1.1e5 * k;
    p.ne = 1.01e20 * k;
    p.nT = 1.3e16 * k;
    p.nHe3 = 1.7e15 * k;
    p.TDexpsp = 120.5 * k;
    p.Tct = 31.25 * k;
    p.TDexp = 99.75 * k;
    p.PfnDDm3 = 40.5 * k;
    p.PfnDTm3 = 4.25 * k;
    return r;
}

// With Pinput at 0, a quotient taken from a failed point by mistake would fault instead of passing
// unnoticed.
Solver_result Failed(Solver_outcome outcome) {
    Solver_result r;
    r.point.Solved = false;
    r.point.Pinput = 0;  // nothing of a failed point is looked at
    r.outcome = outcome;
    return r;
}

using Fake = std::function<Solver_result(double nD, double E_inj)>;

// Runs the scan on the caller's record and returns the console text. Any record already set in
// control is overwritten, and null runs without one. A Run_error passes through to the caller: the
// text is lost then, but the record keeps what was written to it. With control.jobs above 1 the
// fake can be called from several threads at once, so it must not change shared state unguarded.
std::string Scan(const Run_settings& s, const Fake& fake, Scan_record* record, Calculation_control control = {}) {
    Captured c;
    control.record = record;
    CalculationClick(s, c.out(), control,
                     Point_at_a_time([&](Plasma_configuration, Scaling_law, double nD, double E_inj, double, double, double) {
                         // Only the density and the energy reach the fake, so its result for a
                         // pair does not depend on the other settings.
                         return fake(nD, E_inj);
                     }));
    return c.Text();
}


// The numbers only: a record keeps a solved point's numbers, not its flag.
void Expect_same_fields(const Operating_point& a, const Operating_point& b) {
    // Comparing bits rather than values tells -0.0 from 0.0 and lets equal NaNs match. Fields are
    // found through the table, so a field missing from it would go unchecked here.
    for (const Operating_point_field& f : Operating_point_fields) EXPECT_EQ(Bits(a.*f.member), Bits(b.*f.member)) << f.name;
}

// One pair of each kind: what the solver returns and what the record says.
struct Kind_case {
    // Also the name of the generated test, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::function<Solver_result()> result;
    Pair_outcome outcome;
    const char* detail;
    // Whether the entry must hold Q and the solver's fields. This is true for a point over a limit
    // as well as for an admitted one.
    bool solved;
    const char* line;  // the console line after the density's, "" for none
};

// Starts from the point at k = 3.07, whose Q is above 0, so the three values given here alone
// decide between admitted and over a limit.
Solver_result Over(double SHP, double SNP, double Beta) {
    Solver_result r = Solved(3e19, 7000);
    r.point.SHP = SHP;
    r.point.SNP = SNP;
    r.point.Beta = Beta;
    return r;
}

using O = Solver_outcome;
// The limits are inclusive: 2e6, 2e6 and 0.5 still pass, and the least excess used here does not.
// When several are broken the detail names the first in the order SHP, SNP, Beta, which is why the
// cases break all three, then the last two, then Beta alone.
const Kind_case Kinds[] = {
    {"Admitted", [] { return Solved(3e19, 7000); }, Pair_outcome::Admitted, "", true, ""},
    {"AtEveryLimitIsAdmitted", [] { return Over(2e6, 2e6, 0.5); }, Pair_outcome::Admitted, "", true, ""},
    {"OverAllThreeNamesSHP", [] { return Over(2.0000001e6, 3e6, 0.9); }, Pair_outcome::Over_limit, "SHP", true,
     ""},
    {"OverSNPAndBetaNamesSNP", [] { return Over(2e6, 2.0000001e6, 0.9); }, Pair_outcome::Over_limit, "SNP", true,
     ""},
    {"OverBeta", [] { return Over(2e6, 2e6, 0.5000001); }, Pair_outcome::Over_limit, "Beta", true, ""},
    {"SlowingT", [] { return Failed(O::Slowing_T); }, Pair_outcome::Slowing_down, "MT/Ef_DD_T_eV", false,
     "There is a problem between about MT/Ef_DD_T_eV"},
    {"SlowingHe3", [] { return Failed(O::Slowing_He3); }, Pair_outcome::Slowing_down, "MHe3/Ef_DD_He3_eV", false,
     "There is a problem between about MHe3/Ef_DD_He3_eV"},
    {"SlowingDDp", [] { return Failed(O::Slowing_p_DD); }, Pair_outcome::Slowing_down, "Mp/Ef_DD_p_eV", false,
     "There is a problem between about Mp/Ef_DD_p_eV"},
    {"SlowingDHe3p", [] { return Failed(O::Slowing_p_DHe3); }, Pair_outcome::Slowing_down, "Mp/Ef_DHe3_p_eV",
     false, "There is a problem between about Mp/Ef_DHe3_p_eV"},
    {"SlowingDTHe4", [] { return Failed(O::Slowing_He4_DT); }, Pair_outcome::Slowing_down, "MHe4/Ef_DD_He4_eV",
     false, "There is a problem between about MHe4/Ef_DD_He4_eV"},
    {"SlowingDHe3He4", [] { return Failed(O::Slowing_He4_DHe3); }, Pair_outcome::Slowing_down,
     "MHe4/Ef_DHe3_He4_eV", false, "There is a problem between about MHe4/Ef_DHe3_He4_eV"},
    {"PfusionBis", [] { return Failed(O::Pfusion_bis); }, Pair_outcome::Pfusion_bis, "", false,
     "There is a problem between Pfusion and Pfusion_bis"},
    {"NotConverged", [] { return Failed(O::Not_converged); }, Pair_outcome::Not_converged, "", false,
     "The calculation does not converge. No solution."},
    {"UnsolvedWithoutFailure", [] { return Failed(O::Closed); }, Pair_outcome::Failed, "", false, ""},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure,
// instead of the bytes of the struct.
void PrintTo(const Kind_case& c, std::ostream* os) { *os << c.name; }

class RecordKind : public testing::TestWithParam<Kind_case> {};

// Scans a grid of a single pair, so the record must have exactly one entry and the console one
// density line, followed by the case's own line if it has one.
TEST_P(RecordKind, OutcomeDetailQAndFields) {
    const Kind_case& c = GetParam();
    const Solver_result given = c.result();
    Scan_record rec;
    const std::string text = Scan(Settings(3, 3, 7, 7), [&](double, double) { return given; }, &rec);
    const std::string density = "nD= 3.00E+0019\r\n";
    // This must be an ASSERT: once it holds, the text is at least as long as the density line, and
    // the substr below cannot throw.
    ASSERT_EQ(text.substr(0, density.size()), density);
    const std::string after = text.substr(density.size());
    if (*c.line)
        EXPECT_EQ(after.substr(0, std::string(c.line).size() + 2), std::string(c.line) + "\r\n");
    else
        EXPECT_EQ(after.find("There is"), std::string::npos);
    ASSERT_EQ(rec.entries.size(), 1u);
    const Scan_entry& x = rec.entries[0];
    EXPECT_EQ(x.outcome, c.outcome);
    EXPECT_EQ(Outcome_detail(x), c.detail);
    EXPECT_EQ(x.Solved(), c.solved);
    EXPECT_TRUE(rec.finished);
    if (c.solved) {
        ASSERT_TRUE(x.has_Q);
        // The division is done in long double and then rounded to double, as the recorded Q must
        // match to the bit. Where long double is wider, a plain double division could differ in
        // the last bit.
        const double q = static_cast<double>(static_cast<long double>(given.point.Pfusion) / given.point.Pinput);
        EXPECT_EQ(Bits(x.Q), Bits(q));
        Expect_same_fields(x.point, given.point);
    } else {
        EXPECT_FALSE(x.has_Q);
        // An unsolved entry keeps the fields of a default-constructed point.
        Expect_same_fields(x.point, Operating_point{});
    }
    // Only an admitted point with Q > 0 becomes the best.
    EXPECT_EQ(rec.best.has_value(), c.outcome == Pair_outcome::Admitted);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordKind, testing::ValuesIn(Kinds),
                         [](const testing::TestParamInfo<Kind_case>& i) { return std::string(i.param.name); });

// Two densities by three energies. (3, 8) fails, (4, 9) is over the SHP limit, and the other four
// are admitted.
TEST(Record, EveryPairInScanOrderWithTheSolversFieldsAndTheBest) {
    const Run_settings s = Settings(3, 4, 7, 9);
    const auto fake = [](double nD, double E_inj) {
        // Comparing doubles with == is sound here: 1e19 and its small multiples are exact in
        // binary, and so are the energies.
        if (nD == 3e19 && E_inj == 8000) return Failed(Solver_outcome::Not_converged);
        if (nD == 4e19 && E_inj == 9000) return Over(3e6, 0, 0);
        return Solved(nD, E_inj);
    };
    Scan_record rec;
    const std::string with = Scan(s, fake, &rec);
    // The console is the same without the record.
    EXPECT_EQ(with, Scan(s, fake, nullptr));

    ASSERT_EQ(rec.entries.size(), 6u);
    // The grid holds the settings as the counts given to Settings, such as 9 for the last energy,
    // not the 9000 passed to the solver.
    EXPECT_EQ(rec.grid.Count(), 6u);
    EXPECT_EQ(rec.grid.min_nD, 3);
    EXPECT_EQ(rec.grid.max_E_inj, 9);
    EXPECT_EQ(rec.grid.Configuration, "WR");
    EXPECT_EQ(rec.grid.Scaling, "Kovrizhnikh");
    EXPECT_EQ(rec.grid.Rp, 4.5);
    // Scan order has the density outside and the energy inside.
    const int ns[] = {3, 3, 3, 4, 4, 4}, es[] = {7, 8, 9, 7, 8, 9};
    const Pair_outcome outcomes[] = {Pair_outcome::Admitted, Pair_outcome::Not_converged, Pair_outcome::Admitted,
                                     Pair_outcome::Admitted, Pair_outcome::Admitted, Pair_outcome::Over_limit};
    for (std::size_t i = 0; i < 6; ++i) {
        const Scan_entry& x = rec.entries[i];
        EXPECT_EQ(x.n, ns[i]);
        EXPECT_EQ(x.e, es[i]);
        EXPECT_EQ(x.nD, ns[i] * 1e19);
        EXPECT_EQ(x.E_inj, es[i] * 1000.0);
        EXPECT_EQ(x.outcome, outcomes[i]) << i;
        // The fake depends on its arguments alone, so calling it again with the recorded pair
        // gives the point the scan was given.
        if (x.Solved()) Expect_same_fields(x.point, fake(x.nD, x.E_inj).point);
    }
    // Q grows with k = n + e / 100 here: the last admitted point is the best.
    ASSERT_TRUE(rec.best);
    // best is an index into entries, not a Q. Entry 4 is (4, 8) with k = 4.08 and Q about 5.55,
    // just ahead of (4, 7) with about 5.52.
    EXPECT_EQ(*rec.best, 4u);
    EXPECT_TRUE(rec.finished);
}

TEST(Record, StraightPipesAdmitAPointOverEveryLimit) {
    Run_settings s = Settings(3, 3, 250, 250);
    Select_straight_pipes(s, nullptr);
    // Set after the switch to straight pipes, so the grid is one pair whatever energy range that
    // call leaves.
    s.min_E_inj = s.max_E_inj = 250;
    Scan_record rec;
    Scan(s, [](double, double) { return Over(9e6, 9e6, 0.9); }, &rec);
    ASSERT_EQ(rec.entries.size(), 1u);
    EXPECT_EQ(rec.entries[0].outcome, Pair_outcome::Admitted);
    EXPECT_EQ(rec.grid.Configuration, "SP");
}

// Q of a point over a limit is made as for an admitted one, but a quotient
// that would fault gives no Q and no error: the run goes on as without the
// record, and no fault flag is left behind.
TEST(Record, AFaultingQuotientOfAPointOverALimitGivesNoQAndNoError) {
    struct Q_case {
        double Pfusion, Pinput;
    };
    // One case for each kind of fault: a division by zero, an invalid 0 / 0, and an overflow,
    // since 1e600 is far beyond the largest double of about 1.8e308.
    const Q_case cases[] = {{5.0, 0.0}, {0.0, 0.0}, {1e300, 1e-300}};
    for (const Q_case& c : cases) {
        // Both pairs are over the SHP limit, but only the first has the faulting quotient. The
        // second shows that the scan goes on and still makes a Q.
        const auto fake = [&](double, double E_inj) {
            Solver_result r = Over(3e6, 0, 0);
            if (E_inj == 7000) {
                r.point.Pfusion = c.Pfusion;
                r.point.Pinput = c.Pinput;
            }
            return r;
        };
        Scan_record rec;
        std::string text;
        ASSERT_NO_THROW(text = Scan(Settings(3, 3, 7, 8), fake, &rec));
        EXPECT_EQ(text, Scan(Settings(3, 3, 7, 8), fake, nullptr));
        // Floating-point flags are sticky, so a fault that was swallowed but not cleared would
        // still show here.
        EXPECT_EQ(Fp_flags() & Fp_fault_flags, 0u);
        ASSERT_EQ(rec.entries.size(), 2u);
        EXPECT_EQ(rec.entries[0].outcome, Pair_outcome::Over_limit);
        EXPECT_FALSE(rec.entries[0].has_Q);
        // Giving up on Q does not drop the point: its fields are recorded as the solver returned
        // them.
        EXPECT_EQ(Bits(rec.entries[0].point.Pinput), Bits(c.Pinput));
        EXPECT_TRUE(rec.entries[1].has_Q);
        EXPECT_TRUE(rec.finished);
    }
}

TEST(Record, ARunEndedByAnErrorHoldsThePairsHandledBefore) {
    // The third point's solver call raises; then, in another run, an admitted
    // point with Pinput 0 makes the scan's own Q a division by zero.
    const auto raising = [](double nD, double E_inj) -> Solver_result {
        if (nD == 4e19 && E_inj == 7000) Raise_fp_error(Error_kind::Fp_overflow);
        return Solved(nD, E_inj);
    };
    // Unlike a point over a limit, an admitted one needs its Q for the choice of the best, so here
    // the fault ends the run.
    const auto zero_input = [](double nD, double E_inj) {
        Solver_result r = Solved(nD, E_inj);
        if (nD == 4e19 && E_inj == 7000) r.point.Pinput = 0;
        return r;
    };
    for (const Fake& fake : {Fake(raising), Fake(zero_input)}) {
        Scan_record rec;
        rec.entries.resize(9);  // a record from before is replaced
        rec.finished = true;
        EXPECT_THROW(Scan(Settings(3, 4, 7, 8), fake, &rec), Run_error);
        // Clears what the error may have left raised, so that the second fake starts without it.
        Fp_clear();
        // (3, 7) and (3, 8) come before the failing (4, 7), which leaves no entry. The better of
        // the two is (3, 8), at index 1.
        ASSERT_EQ(rec.entries.size(), 2u);
        EXPECT_EQ(rec.entries[1].n, 3);
        EXPECT_EQ(rec.entries[1].e, 8);
        EXPECT_FALSE(rec.finished);
        ASSERT_TRUE(rec.best);
        EXPECT_EQ(*rec.best, 1u);
    }
}

// Progress counts densities, not pairs. Stopping when two are done, at three energies each, leaves
// 6 of the 12 pairs, the last with n = 4. A cancel is no error: the scan returns normally and only
// finished tells that it was cut short.
TEST(Record, ACancelledRunHoldsThePairsHandledBefore) {
    std::atomic<bool> stop{false};
    Calculation_control control;
    control.cancel = &stop;
    control.progress = [&](unsigned done, unsigned) {
        if (done == 2) stop = true;
    };
    Scan_record rec;
    Scan(Settings(3, 6, 7, 9), [](double nD, double E_inj) { return Solved(nD, E_inj); }, &rec, control);
    EXPECT_EQ(rec.entries.size(), 6u);
    EXPECT_EQ(rec.entries.back().n, 4);
    EXPECT_FALSE(rec.finished);
}

TEST(Record, TheSameForAnyNumberOfThreads) {
    const auto fake = [](double nD, double E_inj) {
        return E_inj == 8000 ? Failed(Solver_outcome::Pfusion_bis) : Solved(nD, E_inj);
    };
    Scan_record one, four;
    Calculation_control control;
    control.jobs = 1;
    const std::string a = Scan(Settings(3, 7, 7, 12), fake, &one, control);
    control.jobs = 4;
    EXPECT_EQ(Scan(Settings(3, 7, 7, 12), fake, &four, control), a);
    ASSERT_EQ(one.entries.size(), 30u);
    ASSERT_EQ(four.entries.size(), 30u);
    for (std::size_t i = 0; i < 30; ++i) {
        // Rows carry doubles with 17 significant digits, so equal rows mean equal numbers, not
        // merely close ones.
        EXPECT_EQ(Csv_row(one.entries[i]), Csv_row(four.entries[i]));
        // Checks the order itself, which two equally misordered records would not reveal. Entry 8,
        // for example, has e = 7 + 8 % 6 = 9.
        EXPECT_EQ(one.entries[i].e, 7 + static_cast<int>(i % 6));
    }
    EXPECT_EQ(one.best, four.best);
}

// RFC 4180 read back: fields split on commas outside quotes, quotes undone.
std::vector<std::string> Split_csv_line(const std::string& line) {
    // Starts with one empty field, so a line always gives one field more than it has commas
    // outside quotes, and a trailing comma gives an empty last field.
    std::vector<std::string> f(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one quote, and the extra ++i skips its
            // second half. It must be tested before the closing quote, or the first of the pair
            // would end the field.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') f.back() += '"', ++i;
            else if (c == '"') quoted = false;
            else f.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            f.emplace_back();
        } else {
            f.back() += c;
        }
    }
    return f;
}

TEST(RecordCsv, RowsReadBackToTheSameDoubles) {
    Scan_entry x;
    x.n = 12;
    x.e = 61;
    x.nD = 1.2e20;
    x.E_inj = 61000;
    x.outcome = Pair_outcome::Over_limit;
    x.limit = Broken_limit::SNP;
    x.has_Q = true;
    x.Q = 0.1;  // not exact in binary: needs all 17 digits
    x.point = Solved(1.2e20, 61000).point;
    x.point.Beta = 5e-324;  // the smallest subnormal
    // Only the comparison of bits below can catch a lost sign here, as -0.0 == 0.0 is true.
    x.point.SHP = -0.0;
    x.point.ne = 1.7976931348623157e308;
    const std::string row = Csv_row(x);
    // Guards the substr calls below: with a shorter row, size() - 2 would wrap around.
    ASSERT_GE(row.size(), 2u);
    EXPECT_EQ(row.substr(row.size() - 2), "\r\n");
    const auto f = Split_csv_line(row.substr(0, row.size() - 2));
    ASSERT_EQ(f.size(), Csv_columns().size());
    EXPECT_EQ(f[0], "12");
    EXPECT_EQ(f[1], "61");
    // The energy column is ten times e, not the E_inj of 61000 set above.
    EXPECT_EQ(f[3], "610");
    EXPECT_EQ(f[4], "over_limit");
    EXPECT_EQ(f[5], "SNP");
    const Operating_point& p = x.point;
    // The columns, as the header names them (2, then 6 to 20).
    const double expected[] = {x.nD, x.Q, p.E_equi, p.Beta, p.Pfusion, p.Pinput, p.SHP, p.SNP, p.ne,
                               p.nT, p.nHe3, p.TDexpsp, p.Tct, p.TDexp, p.PfnDDm3, p.PfnDTm3};
    const int columns[] = {2, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    for (int k = 0; k < 16; ++k) {
        char buf[64];
        // 17 significant digits are enough to bring any finite double back exactly. The longest
        // such text has 24 characters, well within the buffer.
        std::snprintf(buf, sizeof buf, "%.17g", expected[k]);
        EXPECT_EQ(f[columns[k]], buf) << Csv_columns()[columns[k]];
        EXPECT_EQ(Bits(std::strtod(f[columns[k]].c_str(), nullptr)), Bits(expected[k]));
    }
}

TEST(RecordCsv, HeaderQuotingAndEmptyFields) {
    EXPECT_EQ(Csv_header_line(),
              "n,e,nD,E_inj_keV,outcome,detail,Q,E_equi,Beta,Pfusion,Pinput,SHP,SNP,ne,nT,nHe3,TDexpsp,Tct,"
              "TDexp,PfnDDm3,PfnDTm3\r\n");
    // Quotes are added only where a comma, a quote or a line break makes them necessary.
    EXPECT_EQ(Csv_field("plain"), "plain");
    EXPECT_EQ(Csv_field("a,b"), "\"a,b\"");
    EXPECT_EQ(Csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(Csv_field("two\r\nlines"), "\"two\r\nlines\"");

    Scan_entry x;
    x.n = 3;
    x.e = 7;
    x.nD = 3e19;
    x.outcome = Pair_outcome::Failed;
    // Without Q or a solved point, those columns stay empty rather than showing 0, but their
    // commas remain, so every row has 21 fields.
    EXPECT_EQ(Csv_row(x), "3,7,3e+19,70,failed,,,,,,,,,,,,,,,,\r\n");
    x.outcome = Pair_outcome::Slowing_down;
    // The detail is worked out from the solver's outcome when the row is written, so setting this
    // alone fills the column.
    x.solver_outcome = Solver_outcome::Slowing_T;
    EXPECT_EQ(Csv_row(x), "3,7,3e+19,70,slowing_down,MT/Ef_DD_T_eV,,,,,,,,,,,,,,,\r\n");
}

}  // namespace
}  // namespace zantroc
