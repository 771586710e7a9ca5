// SPDX-License-Identifier: GPL-3.0-or-later
// The scan loop over a source of pair results that is not a pool: each pair
// taken once, in scan order, none after an error; the outcome it returns.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "file_support.h"
#include "model/errors.h"
#include "scan/scan_loop.h"
#include "scan_support.h"

namespace zantroc {
namespace {

using zantroc_test::Crlf;

// Pair i is solved with gain gains[i] (0: not solved); `error_at` ends its
// pair with an overflow. Records the indices taken.
class Listed_pairs : public Pair_source {
public:
    Listed_pairs(std::vector<double> gains, std::uint64_t error_at = ~0ull) : gains_(std::move(gains)), error_at_(error_at) {}
    Point_outcome Take(std::uint64_t i) override {
        taken.push_back(i);
        Point_outcome o;
        if (i == error_at_) {
            try {
                Raise_fp_error(Error_kind::Fp_overflow);
            } catch (...) {
                o.error = std::current_exception();
            }
            return o;
        }
        if (gains_.at(i) > 0) {
            Operating_point& p = o.result.point;
            p.Solved = true;
            p.E_equi = 2000;
            p.Pfusion = gains_[i];
            p.Pinput = 1;
            p.Beta = 0.1;
            p.SHP = p.SNP = 1e6;
        } else {
            o.result.outcome = Solver_outcome::Not_converged;
        }
        return o;
    }
    std::vector<std::uint64_t> taken;

private:
    std::vector<double> gains_;
    std::uint64_t error_at_;
};

TEST(ScanLoop, TakesEachPairOnceInScanOrderAndReturnsTheBest) {
    const Scan_grid grid(Settings(3, 4, 7, 8));
    Listed_pairs source({2, 0, 5, 5});
    Captured c;
    const Scan_outcome o = Run_scan(grid, source, c.out());
    EXPECT_EQ(source.taken, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.best.Q, 5.0);
    // Of two equal gains the first in scan order.
    EXPECT_EQ(o.best_pair.n, 4);
    EXPECT_EQ(o.best_pair.e, 7);
    EXPECT_EQ(o.best.nD, 4e19);
    EXPECT_EQ(o.best.E_inj, 7000.0);
    const std::string scan = Crlf({"nD= 3.00E+0019",
                                   "Current best solution: nD= 3.00E+0019  E_inj(keV)=70  E_equi(keV)=2  Q= 2.00",
                                   "The calculation does not converge. No solution.", "nD= 4.00E+0019",
                                   "Current best solution: nD= 4.00E+0019  E_inj(keV)=70  E_equi(keV)=2  Q= 5.00"});
    // Then the report of the best point.
    EXPECT_EQ(c.Text().substr(0, scan.size() + 65), scan + "\r\n*********************Final best solution*********************\r\n");
}

TEST(ScanLoop, AnErrorStopsTakingAndLeavesTheLinesWritten) {
    const Scan_grid grid(Settings(3, 4, 7, 8));
    Listed_pairs source({0, 0, 0, 0}, 2);
    Captured c;
    EXPECT_THROW(Run_scan(grid, source, c.out()), Run_error);
    EXPECT_EQ(source.taken, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(c.Text(), Crlf({"nD= 3.00E+0019", "The calculation does not converge. No solution.",
                              "The calculation does not converge. No solution.", "nD= 4.00E+0019"}));
}

TEST(ScanLoop, AnEmptyGridTakesNothingAndHasNoSolution) {
    for (const Run_settings& s : {Settings(4, 3, 7, 8), Settings(3, 4, 8, 7)}) {
        Listed_pairs source({});
        Captured c;
        std::vector<std::pair<unsigned, unsigned>> done;
        Scan_hooks hooks;
        hooks.density_done = [&](unsigned d, unsigned total) { done.emplace_back(d, total); };
        const Scan_outcome o = Run_scan(Scan_grid(s), source, c.out(), hooks);
        EXPECT_TRUE(source.taken.empty());
        EXPECT_TRUE(o.finished);
        EXPECT_EQ(o.best.Q, 0.0);
        // A density line (and its report) for each density even without energies.
        const std::string lines = s.max_nD < s.min_nD ? "" : "nD= 3.00E+0019\r\nnD= 4.00E+0019\r\n";
        EXPECT_EQ(c.Text(), lines + "End without any solution\r\n");
        EXPECT_EQ(done.size(), s.max_nD < s.min_nD ? 0u : 2u);
    }
}

// After an error the position tells where the scan stopped: the pair whose
// result or lines it was handling (a density's line is its first pair's), a
// density without pairs, or the report. The writes fail on /dev/full, which
// refuses each of them.
TEST(ScanLoop, ThePositionTellsWhereAnErrorStoppedTheScan) {
    EXPECT_EQ(Position_text(Scan_position{}), "the start of the run");
    struct Case {
        const char* what;
        Run_settings settings;
        std::uint64_t error_at;  // the point that fails; ~0: none, the first write fails
        const char* where;
    };
    const std::vector<Case> cases = {
        {"a point's error", Settings(3, 4, 7, 8), 2, "n 4, e 7 (nD 4e+19 m^-3, E_inj 70 keV)"},
        {"the first density line", Settings(3, 4, 7, 8), ~0ull, "n 3, e 7 (nD 3e+19 m^-3, E_inj 70 keV)"},
        {"a density without pairs", Settings(3, 4, 8, 7), ~0ull, "n 3 (nD 3e+19 m^-3)"},
        {"the report", Settings(4, 3, 7, 8), ~0ull, "the final report"},
    };
    for (const Case& c : cases) {
        Listed_pairs source({0, 0, 0, 0}, c.error_at);
        Captured captured;
        const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        Text_writer failing(full);
        Scan_position position;
        Scan_hooks hooks;
        hooks.position = &position;
        EXPECT_THROW(Run_scan(Scan_grid(c.settings), source, c.error_at == ~0ull ? failing : captured.out(), hooks),
                     Run_error)
            << c.what;
        EXPECT_EQ(Position_text(position), c.where) << c.what;
        failing.Close();
        close(full);
    }
}

}  // namespace
}  // namespace zantroc
