// SPDX-License-Identifier: GPL-3.0-or-later
// The order in which the pool gives out the points of a stream: in order, or
// with neighbours the costly ones first, predicted by the costs of the points
// beside them already solved; the caller takes every point back in order
// either way, or a run of them at a time, reduced by the workers.
#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/point_pool.h"

using namespace zantroc;

namespace {

// A grid of 3 rows of 4 points; the steps of each point's slowing-downs.
constexpr std::uint64_t Rows = 3, Columns = 4;
constexpr unsigned long long Steps[Rows * Columns] = {
    1, 1, 1, 1,  //
    1, 9, 1, 1,  //
    5, 5, 5, 5,  //
};

// One worker that solves each point before it asks for the next: the order it
// is given the points in, with and without neighbours, all in the window; a
// point of fewer than `least_steps` steps predicts nothing.
std::vector<std::uint64_t> Order_given(bool with_neighbours, std::uint64_t least_steps = 1) {
    std::vector<std::uint64_t> order;
    Point_pool::Worker worker = [&order](const Point_pool::Next_index& next, const Point_pool::Deliver& deliver,
                                         const Point_pool::First_pending&) {
        std::uint64_t i;
        while (next(i, true)) {
            order.push_back(i);
            Point_outcome o;
            o.result.slowing_steps = Steps[i];
            deliver(i, std::move(o));
        }
    };
    Neighbours_of neighbours;
    if (with_neighbours)
        neighbours = [](std::uint64_t i, std::uint64_t* out) { return Grid_neighbours(0, Rows, Columns, i, out); };
    {
        Point_pool pool(Rows * Columns, Rows * Columns, {worker}, neighbours, least_steps);
        for (std::uint64_t i = 0; i < Rows * Columns; ++i)
            EXPECT_EQ(pool.Take(i).result.slowing_steps, Steps[i]) << "point " << i;
    }
    return order;
}

}  // namespace

TEST(PointPool, WithoutNeighboursThePointsGoInOrder) {
    EXPECT_EQ(Order_given(false), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

// Point 0 first (nothing is known), then the points beside solved ones, the
// costliest prediction first and the lower index among equals: 5 costs 9, so
// 6 and 9 go next; 9 costs 5, so 8 and 10 go before 7; 11, beside 10, before
// 7 too, whose neighbours all cost 1 but 11.
TEST(PointPool, TheCostlyPointsGoFirst) {
    EXPECT_EQ(Order_given(true), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 9, 8, 10, 11, 7}));
}

// Points too cheap to predict: with 6 steps the least, only 5 (9 steps)
// predicts, so 6 and 9 go after it and the rest in order; with 10, no point
// predicts and all go in order.
TEST(PointPool, CheapPointsPredictNothing) {
    EXPECT_EQ(Order_given(true, 6), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 9, 7, 8, 10, 11}));
    EXPECT_EQ(Order_given(true, 10), Order_given(false));
}

TEST(PointPool, GridNeighboursStayInTheGrid) {
    std::uint64_t n[Max_neighbours];
    // A corner, an edge and an inner point of a 3 x 4 grid numbered from 100.
    ASSERT_EQ(Grid_neighbours(100, 3, 4, 100, n), 2);
    EXPECT_EQ(std::vector<std::uint64_t>(n, n + 2), (std::vector<std::uint64_t>{101, 104}));
    ASSERT_EQ(Grid_neighbours(100, 3, 4, 107, n), 3);
    EXPECT_EQ(std::vector<std::uint64_t>(n, n + 3), (std::vector<std::uint64_t>{106, 103, 111}));
    ASSERT_EQ(Grid_neighbours(100, 3, 4, 105, n), 4);
    EXPECT_EQ(std::vector<std::uint64_t>(n, n + 4), (std::vector<std::uint64_t>{104, 106, 101, 109}));
    // One row: only the points beside it.
    ASSERT_EQ(Grid_neighbours(0, 1, 3, 2, n), 1);
    EXPECT_EQ(n[0], 1u);
}

// Workers over a window much smaller than the stream, the points' costs
// scattered: each point is given out exactly once and comes back in order,
// while the window slides under the reordering; and the first point pending,
// read before each ask, is never after the point given, nor after a point not
// yet delivered. The cases cover points given out one at a time and several
// at once (one worker, a window with a few points a worker, and many), and
// windows that fill (the workers faster than the caller).
TEST(PointPool, ThroughASmallWindowEachPointIsGivenOnce) {
    struct Case {
        std::size_t workers, window;
        std::uint64_t rows, columns;
    };
    for (const Case c : {Case{4, 16, 40, 50}, Case{1, 16, 40, 50}, Case{8, 512, 100, 257}, Case{6, 24, 100, 257}}) {
        const std::uint64_t rows = c.rows, columns = c.columns, count = rows * columns;
        const auto steps = [](std::uint64_t i) { return 1 + (i * 2654435761u) % 97; };
        std::vector<std::atomic<int>> given(count), delivered(count);
        std::atomic<int> wrong_marks{0};
        Point_pool::Worker worker = [&](const Point_pool::Next_index& next, const Point_pool::Deliver& deliver,
                                        const Point_pool::First_pending& first_pending) {
            std::uint64_t i, checked = 0;
            for (;;) {
                const std::uint64_t mark = first_pending();
                if (mark > count) ++wrong_marks;
                for (; checked < mark && checked < count; ++checked)
                    if (!delivered[checked]) ++wrong_marks;
                if (!next(i, true)) break;
                if (i < mark) ++wrong_marks;
                ++given[i];
                Point_outcome o;
                o.result.slowing_steps = steps(i);
                ++delivered[i];
                deliver(i, std::move(o));
            }
        };
        {
            Point_pool pool(count, c.window, std::vector<Point_pool::Worker>(c.workers, worker),
                            [&](std::uint64_t i, std::uint64_t* out) { return Grid_neighbours(0, rows, columns, i, out); });
            for (std::uint64_t i = 0; i < count; ++i)
                ASSERT_EQ(pool.Take(i).result.slowing_steps, steps(i)) << "point " << i << ", " << c.workers << " workers";
        }
        for (std::uint64_t i = 0; i < count; ++i) EXPECT_EQ(given[i].load(), 1) << "point " << i;
        EXPECT_EQ(wrong_marks.load(), 0) << c.workers << " workers";
    }
}

// With runs, each run is reduced once, from the outcomes of its own points
// in order, by whichever worker delivered its last point, and the caller
// takes the runs in order: the last run shorter, a run never larger than the
// window (it would never fit in it), the window much smaller than the
// stream and smaller than a few runs. What a reduction throws comes out of
// the caller's Take_run for that run.
TEST(PointPool, RunsAreReducedWhereTheirLastPointIsDelivered) {
    struct Case {
        std::size_t workers, window;
        std::uint64_t run, count;
    };
    for (const Case c : {Case{1, 16, 4, 1000}, Case{4, 16, 5, 1003}, Case{6, 64, 64, 4001}, Case{3, 8, 64, 100},
                         Case{8, 512, 64, 10000}, Case{2, 37, 37, 37}}) {
        SCOPED_TRACE(std::to_string(c.workers) + " workers, window " + std::to_string(c.window) + ", runs of " +
                     std::to_string(c.run));
        const auto steps = [](std::uint64_t i) { return 1 + (i * 2654435761u) % 97; };
        const std::uint64_t run = std::min<std::uint64_t>(c.run, c.window);
        std::vector<std::atomic<int>> reduced((c.count + run - 1) / run);
        Point_pool::Worker worker = [&](const Point_pool::Next_index& next, const Point_pool::Deliver& deliver,
                                        const Point_pool::First_pending&) {
            std::uint64_t i;
            while (next(i, true)) {
                Point_outcome o;
                o.result.slowing_steps = steps(i);
                deliver(i, std::move(o));
            }
        };
        // A run reduces to its points' steps in order; one run's reduction throws.
        const std::uint64_t failing = reduced.size() / 2;
        Point_pool::Runs runs{c.run, [&](const Point_pool::Run_outcomes& outcomes) {
                                  ++reduced[outcomes.First() / run];
                                  if (outcomes.First() == failing * run) throw std::runtime_error("reduction");
                                  std::vector<std::uint64_t> s;
                                  for (std::uint64_t i = outcomes.First(); i < outcomes.First() + outcomes.Count(); ++i)
                                      s.push_back(outcomes[i].result.slowing_steps);
                                  return std::any(s);
                              }};
        Point_pool pool(c.count, c.window, std::vector<Point_pool::Worker>(c.workers, worker),
                        [&](std::uint64_t i, std::uint64_t* out) { return Grid_neighbours(0, 1, c.count, i, out); }, 1,
                        std::move(runs));
        ASSERT_EQ(pool.Run_size(), run);
        for (std::uint64_t r = 0; r < reduced.size(); ++r) {
            if (r == failing) {
                EXPECT_THROW(pool.Take_run(r), std::runtime_error);
                continue;
            }
            std::vector<std::uint64_t> expected;
            for (std::uint64_t i = r * run; i < std::min(c.count, (r + 1) * run); ++i) expected.push_back(steps(i));
            ASSERT_EQ(std::any_cast<std::vector<std::uint64_t>>(pool.Take_run(r)), expected) << "run " << r;
        }
        for (std::uint64_t r = 0; r < reduced.size(); ++r) EXPECT_EQ(reduced[r].load(), 1) << "run " << r;
    }
}
