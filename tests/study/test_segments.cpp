// SPDX-License-Identifier: GPL-3.0-or-later
// A study whose points are solved elsewhere and come back as the summaries
// of segments: on generated studies (points unsolved, over a limit, of tied
// gains, ending in their own error, in an error of their gain, in an error of
// their improvement line), cut into ranges of random sizes across the
// combinations and shared among solvers, every row is the row that one
// process on one thread gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/batch_solver.h"
#include "engine/point_pool.h"
#include "model/errors.h"
#include "scan/run_points.h"
#include "study/segments.h"
#include "study/sweep_csv.h"
#include "study/sweep_engine.h"
#include "scan_support.h"

namespace zantroc {
namespace {

std::uint64_t Mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// The point of (nD, E_inj) in study `seed`, one of each kind by a hash.
Solver_result Generated_point(std::uint64_t seed, double nD, double E_inj) {
    const std::uint64_t h = Mix(seed ^ Mix(static_cast<std::uint64_t>(nD / 1e19) * 65536 +
                                           static_cast<std::uint64_t>(E_inj / 1000)));
    const unsigned kind = static_cast<unsigned>(h % 100);
    Solver_result r = Admitted_point(1000.0 * static_cast<double>(1 + (h >> 8) % 5));  // gains 1 to 5: ties are common
    if (kind < 4) Raise_fp_error(Error_kind::Fp_overflow);  // the point's own error
    if (kind < 20) {
        r.point = Operating_point{};
        r.outcome = Solver_outcome::Not_converged;
    } else if (kind < 32) {
        r.point.SHP = 1e30;  // over the heat-load limit
    } else if (kind < 34) {
        r.point.Pinput = 0;  // its gain divides by zero
    } else if (kind < 38) {
        r.point.E_equi = 1e300;  // its improvement line, if it improves, cannot round E_equi
    }
    return r;
}

// Shares a study's points among `solvers` solvers of this process, each
// given ranges of 1 to 7 points (in the stream's order, across the
// combinations) whenever it asks.
class Shared_solvers : public Segment_solvers {
public:
    Shared_solvers(unsigned solvers, std::uint64_t seed) : solvers_(solvers), seed_(seed) {}
    void Run(const Sweep_points& points, unsigned jobs, const Batch_solver& solver,
             Segment_inbox& inbox) const override {
        std::mutex m;
        std::mt19937_64 sizes(seed_);
        std::uint64_t next = 0;
        std::vector<std::unique_ptr<Segment_solver>> all;
        for (unsigned k = 0; k < solvers_; ++k) all.push_back(std::make_unique<Segment_solver>(points, jobs, solver, 3));
        std::vector<std::thread> threads;
        for (unsigned k = 0; k < solvers_; ++k)
            threads.emplace_back([&, k] {
                Segment_solver& s = *all[k];
                for (;;) {
                    Segment_solver::News news = s.Wait_news();
                    for (Segment_summary& summary : news.summaries) inbox.Put(std::move(summary));
                    if (news.finished) return;
                    if (news.wanted == 0) continue;
                    std::vector<Point_range> ranges;
                    {
                        const std::lock_guard<std::mutex> lock(m);
                        for (std::uint64_t given = 0; next < points.Count() && given < news.wanted;) {
                            const std::uint64_t n = std::min<std::uint64_t>(1 + sizes() % 7, points.Count() - next);
                            ranges.push_back({next, n});
                            next += n;
                            given += n;
                        }
                    }
                    if (ranges.empty()) s.No_more();
                    else s.Give(ranges);
                }
            });
        for (std::thread& t : threads) t.join();
    }

private:
    const unsigned solvers_;
    const std::uint64_t seed_;
};

std::vector<std::string> Rows(const std::vector<Run_settings>& runs, const Batch_solver& solver, unsigned jobs,
                              const Segment_solvers* processes) {
    std::vector<std::string> rows;
    Sweep_control control;
    control.jobs = jobs;
    control.solver = &solver;
    control.processes = processes;
    control.row = [&](std::size_t c, const Combination_result& r) {
        EXPECT_EQ(c, rows.size());
        rows.push_back(Sweep_csv_row({}, r));
    };
    Run_sweep(runs, 0, control);
    return rows;
}

// The rows the scan itself gives, each combination's points solved and
// taken one by one, in order, by the scan loop (no segments).
std::vector<std::string> Scanned_rows(const std::vector<Run_settings>& runs, const Batch_solver& solver) {
    std::vector<std::string> rows;
    for (const Run_settings& settings : runs) {
        const Run_points points(settings);
        std::vector<Point_outcome> outcomes;
        {
            Point_stream stream(points.Count(), 1, solver,
                                [&points](std::uint64_t i, Point_request& r) { points.Request(i, r); });
            for (std::uint64_t i = 0; i < points.Count(); ++i) outcomes.push_back(stream.Take(i));
        }
        rows.push_back(Sweep_csv_row({}, Combination_of_outcomes(points, outcomes)));
    }
    return rows;
}

// One process reduces its runs of points on its own threads, several
// processes each their ranges: the rows are those of the scan either way.
TEST(Segments, SummariesMergeIntoTheRowsOfOneProcess) {
    int errors = 0, solutions = 0;
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937_64 g(seed);
        // Up to six combinations of up to 6 x 12 pairs; some of none.
        std::vector<Run_settings> runs;
        const int combinations = 1 + static_cast<int>(g() % 6);
        for (int c = 0; c < combinations; ++c) {
            const int n0 = 1 + static_cast<int>(g() % 30), e0 = 1 + static_cast<int>(g() % 200);
            const int n1 = n0 + static_cast<int>(g() % 7) - 1, e1 = e0 + static_cast<int>(g() % 12);
            runs.push_back(Settings(n0, n1, e0, e1));
        }
        const Point_at_a_time solver([seed](Plasma_configuration, Scaling_law, double nD, double E_inj, double, double,
                                            double) { return Generated_point(seed, nD, E_inj); });
        const std::vector<std::string> alone = Scanned_rows(runs, solver);
        EXPECT_EQ(Rows(runs, solver, 1, nullptr), alone) << "one thread";
        EXPECT_EQ(Rows(runs, solver, 2 + static_cast<unsigned>(seed % 4), nullptr), alone) << "threads";
        const unsigned solvers = 1 + static_cast<unsigned>(seed % 3);
        const Shared_solvers shared(solvers, seed);
        EXPECT_EQ(Rows(runs, solver, 1 + static_cast<unsigned>(seed % 2), &shared), alone)
            << solvers << " solvers";
        for (const std::string& row : alone) {
            errors += row.rfind("error,", 0) == 0;
            solutions += row.rfind("solution,", 0) == 0;
        }
    }
    // The generated studies hold both endings.
    EXPECT_GT(errors, 0);
    EXPECT_GT(solutions, 0);
}

// Within a segment, a point that beats only the points before it in the
// segment is a record; whether it is the combination's best, and whether its
// improvement line's error ends the combination, is decided when merged. Here
// the second segment's first record (gain 2, its line failing) is below the
// first segment's best (gain 3): the combination goes on, and its best is
// the gain 4 after it.
TEST(Segments, ARecordBelowTheBestBeforeItsSegmentChangesNothing) {
    const Run_settings run = Settings(1, 1, 1, 4);
    const Scan_grid grid(run);
    const auto point = [](double Q, bool bad_line) {
        Point_outcome o;
        o.result = Generated_point(0, 0, 0);
        o.result.point = Operating_point{};
        o.result.point.Solved = true;
        o.result.point.Pfusion = 1000 * Q;
        o.result.point.Pinput = 1000;
        o.result.point.E_equi = bad_line ? 1e300 : 1000;
        o.result.point.Beta = 0.1;
        o.result.point.SHP = o.result.point.SNP = 1e6;
        o.result.point.ne = 1e20;
        o.result.point.TDexpsp = o.result.point.Tct = o.result.point.TDexp = 1;
        o.result.point.PfnDDm3 = o.result.point.PfnDTm3 = 1;
        return o;
    };
    Segment_reducer first(grid, 0, 0, 2), second(grid, 0, 2, 2);
    first.Take(point(1, false));
    first.Take(point(3, false));
    second.Take(point(2, true));
    second.Take(point(4, false));
    const Segment_summary a = std::move(first).Summary(), b = std::move(second).Summary();
    ASSERT_EQ(b.records.size(), 2u);
    EXPECT_TRUE(b.records[0].line_error);
    EXPECT_FALSE(b.error);
    Combination_merge merge(grid, 0);
    merge.Add(a);
    merge.Add(b);
    const Combination_result r = merge.Finish();
    EXPECT_EQ(r.outcome, Combination_outcome::Solution);
    EXPECT_EQ(r.best.Q, 4.0);
    EXPECT_EQ(r.pair.e, 4);
    EXPECT_EQ(r.pairs, 4u);
    EXPECT_EQ(r.admitted, 4u);
    // Alone, the failing line would be the best's and end the combination
    // after one pair.
    Combination_merge alone(grid, 0);
    alone.Add(b);
    const Combination_result e = alone.Finish();
    EXPECT_EQ(e.outcome, Combination_outcome::Error);
    EXPECT_EQ(e.pairs, 0u);
}

TEST(Segments, RangesShrinkAsTheStudyEnds) {
    struct Case {
        std::uint64_t left;
        unsigned processes;
        std::uint64_t most, size;
    } cases[] = {
        {1'000'000, 6, 4096, 4096},  // an eighth of a process's share, 20834, over the most
        {9856, 3, 4096, 411},        // ceil(9856 / 24)
        {24, 3, 4096, 1},
        {25, 3, 4096, 2},
        {1, 6, 4096, 1},
        {100, 0, 4096, 13},  // no process counts as one
        {100, 1, 0, 1},      // at least one point
    };
    for (const Case& c : cases) EXPECT_EQ(Range_size(c.left, c.processes, c.most), c.size) << c.left;
}

}  // namespace
}  // namespace zantroc
