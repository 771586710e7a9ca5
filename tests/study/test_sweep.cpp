// SPDX-License-Identifier: GPL-3.0-or-later
// The core of a design study with stand-in solvers: the one stream of points
// over all combinations (no barrier between them), an error that ends its
// combination only, the rows a resumed study keeps. The axes themselves are
// in test_sweep_axes.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/batch_solver.h"
#include "engine/point_pool.h"
#include "model/errors.h"
#include "study/axes.h"
#include "study/sweep_csv.h"
#include "study/sweep_engine.h"
#include "scan_support.h"

namespace zantroc {
namespace {

// A solved point of gain E_inj / 1000 (the energy step), within every limit.
Solver_result Gain_of_step(double E_inj) { return Admitted_point(E_inj); }

TEST(SweepEngine, NoBarrierBetweenCombinations) {
    // The last point of the first combination is held until a point of the
    // second one has started: with a barrier between combinations the study
    // would wait for ever (the test gives up after 20 s).
    std::mutex m;
    std::condition_variable cv;
    bool second_started = false;
    bool gave_up = false;
    const Point_at_a_time solver([&](Plasma_configuration, Scaling_law, double nD, double E_inj, double, double, double) {
        std::unique_lock<std::mutex> lock(m);
        if (nD == 2e19) {
            second_started = true;
            cv.notify_all();
        } else if (E_inj == 3000) {
            gave_up = !cv.wait_for(lock, std::chrono::seconds(20), [&] { return second_started; });
        }
        return Gain_of_step(E_inj);
    });
    const std::vector<Run_settings> runs{Settings(1, 1, 1, 3), Settings(2, 2, 1, 3)};
    std::vector<std::size_t> rows;
    Sweep_control control;
    control.jobs = 2;
    control.solver = &solver;
    control.row = [&](std::size_t c, const Combination_result& r) {
        rows.push_back(c);
        EXPECT_EQ(r.outcome, Combination_outcome::Solution);
        EXPECT_EQ(r.pair.e, 3);
        EXPECT_EQ(r.pairs, 3u);
    };
    Run_sweep(runs, 0, control);
    EXPECT_FALSE(gave_up);
    EXPECT_EQ(rows, (std::vector<std::size_t>{0, 1}));
}

TEST(SweepEngine, AnErrorEndsItsCombinationOnly) {
    // The second pair of combination 1 overflows: that combination ends in
    // the error, after one pair handled; the others run to their end.
    const Point_at_a_time solver([](Plasma_configuration, Scaling_law, double nD, double E_inj, double, double, double) {
        if (nD == 2e19 && E_inj == 2000) Raise_fp_error(Error_kind::Fp_overflow);
        return Gain_of_step(E_inj);
    });
    const std::vector<Run_settings> runs{Settings(1, 1, 1, 3), Settings(2, 2, 1, 3), Settings(3, 3, 1, 2),
                                         Settings(4, 4, 2, 1)};
    std::vector<Combination_result> rows;
    for (unsigned jobs : {1u, 3u}) {
        rows.clear();
        Sweep_control control;
        control.jobs = jobs;
        control.solver = &solver;
        control.row = [&](std::size_t, const Combination_result& r) { rows.push_back(r); };
        Run_sweep(runs, 0, control);
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0].outcome, Combination_outcome::Solution);
        EXPECT_EQ(rows[1].outcome, Combination_outcome::Error);
        EXPECT_EQ(rows[1].error, Text_fp_overflow);
        EXPECT_EQ(rows[1].pairs, 1u);
        EXPECT_EQ(rows[2].outcome, Combination_outcome::Solution);
        EXPECT_EQ(rows[2].pair.n, 3);
        EXPECT_EQ(rows[2].pair.e, 2);
        EXPECT_EQ(rows[2].best.Q, 2.0);
        // An empty energy range: no pair, no solution.
        EXPECT_EQ(rows[3].outcome, Combination_outcome::No_solution);
        EXPECT_EQ(rows[3].pairs, 0u);
    }
}

TEST(SweepEngine, AResumedStudyStartsAtItsFirstMissingCombination) {
    std::atomic<int> calls{0};
    const Point_at_a_time solver([&](Plasma_configuration, Scaling_law, double, double E_inj, double, double, double) {
        ++calls;
        return Gain_of_step(E_inj);
    });
    const std::vector<Run_settings> runs{Settings(1, 1, 1, 4), Settings(2, 2, 1, 5), Settings(3, 3, 1, 6)};
    std::vector<std::size_t> rows;
    Sweep_control control;
    control.solver = &solver;
    control.row = [&](std::size_t c, const Combination_result& r) {
        rows.push_back(c);
        EXPECT_EQ(r.pair.n, static_cast<int>(c) + 1);
    };
    Run_sweep(runs, 1, control);
    EXPECT_EQ(rows, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(calls.load(), 11);
}

// A study's combinations are made as the stream reaches them and let go once
// their rows are written: each is made twice (once to count its points, once
// to solve them), and while row c is written no combination more than the
// pool's window ahead of it has been made.
TEST(SweepEngine, CombinationsAreHeldOnlyWhileTheStreamNeedsThem) {
    const Point_at_a_time solver([](Plasma_configuration, Scaling_law, double, double E_inj, double, double, double) {
        return Gain_of_step(E_inj);
    });
    constexpr std::size_t Count = 6000;
    std::mutex m;
    std::vector<int> made(Count, 0);
    std::size_t furthest = 0;
    Sweep_settings settings{Count, [&](std::size_t c) {
                                const std::lock_guard<std::mutex> lock(m);
                                // The first time counts its points.
                                if (++made[c] == 2) furthest = std::max(furthest, c);
                                return Settings(1, 1, 1, 1 + static_cast<int>(c % 3));
                            }};
    std::size_t rows = 0, widest_lead = 0;
    Sweep_control control;
    control.jobs = 2;
    control.solver = &solver;
    control.row = [&](std::size_t c, const Combination_result& r) {
        EXPECT_EQ(c, rows++);
        EXPECT_EQ(r.pairs, 1 + c % 3);
        const std::lock_guard<std::mutex> lock(m);
        widest_lead = std::max(widest_lead, furthest - c);
    };
    Run_sweep(settings, 0, control);
    EXPECT_EQ(rows, Count);
    EXPECT_EQ(std::count(made.begin(), made.end(), 2), static_cast<long>(Count));
    // Two threads take 2048 points ahead at most (the window, 1024 each) and
    // the points in hand (32 each), each combination at least one of them:
    // never the study.
    EXPECT_LE(widest_lead, 2048u + 2 * Max_points_together);

    // A combination let go is not reached again.
    const Sweep_points points(settings, 0);
    Point_request r;
    points.Request(0, r);
    points.Request(5, r);
    points.Release(2);
    EXPECT_THROW(points.Run(1), std::logic_error);
    EXPECT_NO_THROW(points.Run(2));
}

// Letting go of the points before a given one: the combinations wholly
// before it go, whether the stream had reached them or not; the one it falls
// in stays, and so does every point from it on.
TEST(SweepEngine, ThePointsBeforeOneAreLetGo) {
    const std::vector<Run_settings> runs{Settings(1, 1, 1, 4), Settings(2, 2, 1, 5), Settings(3, 3, 1, 6)};
    // Points 0-3, 4-8, 9-14.
    struct Case {
        std::uint64_t before;
        bool reached;      // the combinations made first
        std::size_t kept;  // the first combination still held
    } cases[] = {
        {0, true, 0}, {3, true, 0}, {4, true, 1}, {8, true, 1}, {9, true, 2}, {14, true, 2}, {15, true, 3},
        {0, false, 0}, {4, false, 1}, {9, false, 2}, {15, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "before " << c.before << (c.reached ? ", reached" : ", not reached"));
        const Sweep_points points(runs, 0);
        Point_request r;
        if (c.reached) points.Request(14, r);
        points.Release_before(c.before);
        for (std::size_t k = 0; k < 3; ++k) {
            if (k < c.kept)
                EXPECT_THROW(points.Run(k), std::logic_error) << k;
            else
                EXPECT_NO_THROW(points.Run(k)) << k;
        }
        // The points from the given one on are asked for as before.
        for (std::uint64_t i = c.before; i < points.Count(); ++i) {
            EXPECT_EQ(points.Combination_of(i), i < 4 ? 0u : i < 9 ? 1u : 2u) << i;
            const std::size_t k = points.Combination_of(i);
            Point_request expected;
            Run_points(runs[k]).Request(i - points.Start(k), expected);
            points.Request(i, r);
            EXPECT_EQ(r.nD, expected.nD) << i;
            EXPECT_EQ(r.E_inj, expected.E_inj) << i;
        }
        // Passed without being made: only what was asked for is held.
        EXPECT_EQ(points.Most_held(), c.reached ? 3u : 3 - c.kept);
    }
}

// Driven as a rank other than 0 drives its own copy of the points: each batch
// of points from the pool comes with the pool's first point pending, and the
// points before it are let go. However the pool orders the points within its
// window, the copy holds no more combinations than the window spans, and is
// never asked for a point it has let go.
TEST(SweepEngine, ACopyLetGoBeforeThePoolsFirstPendingStaysWithinTheWindow) {
    constexpr std::size_t Count = 3000;
    constexpr std::size_t Window = 16;
    const Sweep_settings settings{Count, [](std::size_t c) { return Settings(1, 1, 1, 1 + static_cast<int>(c % 3)); }};
    const Sweep_points copy(settings, 0);
    std::atomic<int> refused{0};
    const auto remote = [&](const Point_pool::Next_index& next, const Point_pool::Deliver& deliver,
                            const Point_pool::First_pending& first_pending) {
        std::vector<std::uint64_t> batch;
        for (;;) {
            batch.clear();
            std::uint64_t i = 0;
            if (!next(i, true)) return;
            batch.push_back(i);
            while (batch.size() < 4 && next(i, false)) batch.push_back(i);
            copy.Release_before(first_pending());
            for (std::uint64_t tag : batch) {
                Point_request r;
                try {
                    copy.Request(tag, r);
                } catch (const std::logic_error&) {
                    ++refused;
                }
                Point_outcome o;
                o.result.slowing_steps = 1 + tag % 7;
                deliver(tag, std::move(o));
            }
        }
    };
    const auto local = [](const Point_pool::Next_index& next, const Point_pool::Deliver& deliver,
                          const Point_pool::First_pending&) {
        std::uint64_t i = 0;
        while (next(i, true)) {
            Point_outcome o;
            o.result.slowing_steps = 1 + i % 5;
            deliver(i, std::move(o));
        }
    };
    {
        // Neighbours one apart and the costs uneven: the pool reorders.
        Point_pool pool(copy.Count(), Window, {local, remote, remote}, [&](std::uint64_t i, std::uint64_t* out) {
            return Grid_neighbours(0, 1, copy.Count(), i, out);
        });
        for (std::uint64_t i = 0; i < copy.Count(); ++i) ASSERT_EQ(pool.Take(i).result.slowing_steps > 0, true);
    }
    EXPECT_EQ(refused.load(), 0);
    // Each combination has a point at least: those reaching into the window.
    EXPECT_LE(copy.Most_held(), Window + 1);
}

// A point that ends its combination with an error spares the points after
// it, never those before it, whatever order they are solved in, nor the next
// combination's.
TEST(SweepEngine, AnErrorSparesOnlyThePointsAfterIt) {
    const std::vector<Run_settings> runs{Settings(1, 1, 1, 4), Settings(2, 2, 1, 4)};  // points 0-3, 4-7
    const Sweep_points points(runs, 0);
    points.End_at(2);
    points.End_at(3);  // a later error changes nothing
    const bool expected[8] = {false, false, false, true, false, false, false, false};
    for (std::uint64_t i = 0; i < 8; ++i) EXPECT_EQ(points.Ended(i), expected[i]) << i;
    points.End_at(1);
    EXPECT_TRUE(points.Ended(2));
    EXPECT_FALSE(points.Ended(1));
    EXPECT_FALSE(points.Ended(4));

    // A combination let go while a thread that never looked at it still
    // holds points of it (a rank's threads, after its segment's error): they
    // are not solved, an error among them changes nothing, and they predict
    // nothing; asking to solve one is still a fault.
    points.Release(1);
    std::thread([&] {
        for (std::uint64_t i = 0; i < 4; ++i) {
            EXPECT_TRUE(points.Ended(i)) << i;
            EXPECT_NO_THROW(points.End_at(i)) << i;
            std::uint64_t out[Max_neighbours];
            EXPECT_EQ(points.Neighbours(i, out), 0) << i;
        }
        Point_request r;
        EXPECT_THROW(points.Request(0, r), std::logic_error);
        for (std::uint64_t i = 4; i < 8; ++i) EXPECT_FALSE(points.Ended(i)) << i;
    }).join();
}

TEST(SweepCsv, KeptRowsOfAnEarlierFile) {
    const std::vector<Sweep_axis> axes{{"he3", {"0", "5", "9"}, "0,5,9"}};
    Combination_result none;
    none.pairs = none.not_solved = 4;
    const std::string header = Sweep_csv_header(axes);
    const std::string r0 = Sweep_csv_row({"0"}, none), r1 = Sweep_csv_row({"5"}, none);
    EXPECT_EQ(header.substr(0, 25), "he3,outcome,edge,error,n,");
    EXPECT_EQ(r0.substr(0, 25), "0,no_solution,,,,,,,,,,,,");
    EXPECT_EQ(r0.substr(r0.size() - 10), ",4,0,0,4\r\n");
    struct Case {
        std::string content;
        std::uint64_t rows;
        std::size_t bytes;
        bool refused;
    } cases[] = {
        {"", 0, 0, false},
        {header.substr(0, 10), 0, 0, false},
        {header, 0, header.size(), false},
        {header + r0, 1, header.size() + r0.size(), false},
        {header + r0 + r1.substr(0, 9), 1, header.size() + r0.size(), false},           // a torn row
        {header + r0 + r1.substr(0, r1.size() - 1), 1, header.size() + r0.size(), false},  // CR without LF
        {header + r0 + r1, 2, header.size() + r0.size() + r1.size(), false},
        {header + r1, 0, 0, true},                // another combination first
        {"x" + header.substr(1) + r0, 0, 0, true},  // another header
        {header + "0,solution\r\n", 0, 0, true},  // not a whole row
        {header + r0 + r1 + Sweep_csv_row({"9"}, none) + r0, 0, 0, true},  // more rows than combinations
    };
    for (const Case& c : cases) {
        const auto kept = Kept_part_of(c.content, axes, 3);
        EXPECT_EQ(!kept, c.refused) << c.content;
        if (!c.refused && kept) {
            EXPECT_EQ(kept->rows, c.rows) << c.content;
            EXPECT_EQ(kept->bytes, c.bytes) << c.content;
        }
        // The same file taken a byte at a time.
        Kept_rows bytewise(axes, 3);
        bool taken = true;
        for (char b : c.content) taken = taken && bytewise.Take(std::string_view(&b, 1)).has_value();
        EXPECT_EQ(!taken, c.refused) << c.content;
        if (!c.refused) {
            EXPECT_EQ(bytewise.bytes(), c.bytes) << c.content;
        }
    }
}

TEST(SweepCsv, HeaderAndRowOfASolution) {
    // The columns as the study documents them: the swept settings, the
    // outcome, the best pair's edges of its window, the error, the best pair,
    // Q, the point, the plant, the counts.
    const std::vector<Sweep_axis> axes{{"rp-dm", {"45"}, "45"}, {"scaling", {"Bohm"}, "Bohm"}};
    EXPECT_EQ(Sweep_csv_header(axes),
              "rp-dm,scaling,outcome,edge,error,n,e,nD,E_inj_keV,Q,E_equi,Beta,Pfusion,Pinput,SHP,SNP,ne,nT,nHe3,"
              "TDexpsp,Tct,TDexp,PfnDDm3,PfnDTm3,Poutput,Pe_gross,Pe_injection,Pe_recirculated,Ye,Gpa,r,W,L,H,"
              "Vreactor,Pe_plant,pairs,admitted,over_limit,not_solved\r\n");
    // Each value in its own column: the k-th real of the point and of the
    // plant is k + 0.5, so that a column out of place shows.
    Combination_result r;
    r.outcome = Combination_outcome::Solution;
    r.pair = Scan_pair{12, 34, 1.2e20, 34000};
    r.edges.bits = static_cast<std::uint8_t>(Window_edge::nd_max) | static_cast<std::uint8_t>(Window_edge::einj_min);
    r.best.Q = 0.25;
    for (int k = 0; k < Operating_point_field_count; ++k) r.best.point.*Operating_point_fields[k].member = k + 1.5;
    for (int k = 0; k < Plant_sizing_field_count; ++k) r.sizing.*Plant_sizing_fields[k].member = -(k + 1.5);
    r.pairs = 9;
    r.admitted = 5;
    r.over_limit = 3;
    r.not_solved = 1;
    EXPECT_EQ(Sweep_csv_row({"45", "Bohm"}, r),
              "45,Bohm,solution,nd-max+einj-min,,12,34,1.2e+20,340,0.25,1.5,2.5,3.5,4.5,5.5,6.5,7.5,8.5,9.5,10.5,11.5,12.5,13.5,"
              "14.5,-1.5,-2.5,-3.5,-4.5,-5.5,-6.5,-7.5,-8.5,-9.5,-10.5,-11.5,-12.5,9,5,3,1\r\n");
}

TEST(SweepCsv, FieldsOfALine) {
    EXPECT_EQ(Split_csv_line("a,,\"b,c\",\"d\"\"e\""), (std::vector<std::string>{"a", "", "b,c", "d\"e"}));
    EXPECT_EQ(Split_csv_line(""), (std::vector<std::string>{""}));
    EXPECT_EQ(Split_csv_line("a,\"b"), std::nullopt);
    EXPECT_EQ(Split_csv_line("a\"b"), std::nullopt);
}

}  // namespace
}  // namespace zantroc
