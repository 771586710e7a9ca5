// SPDX-License-Identifier: GPL-3.0-or-later
// The solver that remembers points, in a study of repeated combinations: the
// same results as the solver alone, a point asked for again not solved again,
// and a remembered error ending its combination as a solved one does.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/batch_solver.h"
#include "model/errors.h"
#include "study/sweep_engine.h"
#include "uq/point_memo.h"
#include "scan_support.h"

namespace zantroc {
namespace {

// A solved point of gain E_inj / nD, within every limit; an error at the
// energy step 2 of the density step 3.
Solver_result Stand_in(double nD, double E_inj) {
    if (nD == 3e19 && E_inj == 2000) throw Run_error(Error_kind::Fp_invalid, "Invalid operation");
    return Admitted_point(E_inj * 1e19 / nD);
}

std::vector<Combination_result> Study(const std::vector<Run_settings>& runs, const Batch_solver& solver, unsigned jobs) {
    std::vector<Combination_result> results;
    Sweep_control control;
    control.jobs = jobs;
    control.solver = &solver;
    control.row = [&](std::size_t, const Combination_result& r) { results.push_back(r); };
    Run_sweep(runs, 0, control);
    return results;
}

TEST(RememberingSolver, SameResultsAndEachPointSolvedOnceWhenAlone) {
    std::atomic<int> calls{0};
    const Point_at_a_time solver([&](Plasma_configuration, Scaling_law, double nD, double E_inj, double, double, double) {
        ++calls;
        return Stand_in(nD, E_inj);
    });
    // Four combinations, two windows twice each: 1..2 x 1..4 and 3..3 x 1..4
    // (the latter ending in its error).
    const std::vector<Run_settings> runs{Settings(1, 2, 1, 4), Settings(3, 3, 1, 4), Settings(1, 2, 1, 4),
                                         Settings(3, 3, 1, 4)};
    const auto alone = Study(runs, solver, 1);
    const int solved_alone = calls.exchange(0);
    const Remembering_solver memo(solver);
    const auto remembered = Study(runs, memo, 1);
    ASSERT_EQ(remembered.size(), alone.size());
    for (std::size_t c = 0; c < alone.size(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(remembered[c].outcome, alone[c].outcome);
        EXPECT_EQ(remembered[c].error, alone[c].error);
        EXPECT_EQ(remembered[c].pair.n, alone[c].pair.n);
        EXPECT_EQ(remembered[c].pair.e, alone[c].pair.e);
        EXPECT_EQ(remembered[c].best.Q, alone[c].best.Q);
        EXPECT_EQ(remembered[c].pairs, alone[c].pairs);
    }
    EXPECT_EQ(alone[1].outcome, Combination_outcome::Error);
    EXPECT_EQ(alone[3].outcome, Combination_outcome::Error);
    // One thread: the repeated windows are answered from memory, the error
    // too. The first window's 8 points and the second's 2 (it ends at its
    // second) are solved once.
    EXPECT_EQ(calls.load(), 10);
    EXPECT_EQ(memo.Solved(), 10u);
    EXPECT_EQ(memo.Remembered(), static_cast<std::size_t>(solved_alone) - 10u);
    // On several threads, the same results.
    const Remembering_solver threads(solver);
    const auto on_four = Study(runs, threads, 4);
    ASSERT_EQ(on_four.size(), alone.size());
    for (std::size_t c = 0; c < alone.size(); ++c) EXPECT_EQ(on_four[c].best.Q, alone[c].best.Q);
}

}  // namespace
}  // namespace zantroc
