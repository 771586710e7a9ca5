// SPDX-License-Identifier: GPL-3.0-or-later
// The scan on several threads: the same bytes as on one, errors in scan order,
// no thread left running, and work that never runs far ahead of the output.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <latch>
#include <string>
#include <vector>

#include "io/console_writer.h"
#include "model/errors.h"
#include "model/fp_env.h"
#include "scan/calculation.h"
#include "scan_support.h"

namespace zantroc {
namespace {

struct Scan_output {
    std::string out;
    std::string error;  // text of the error that ended the run, if any
};

Scan_output Scan(const Run_settings& s, unsigned jobs, const Batch_solver& solver) {
    Captured c;
    Scan_output r;
    Calculation_control control;
    control.jobs = jobs;
    try {
        CalculationClick(s, c.out(), control, solver);
    } catch (const Run_error& e) {
        r.error = e.what();
    }
    r.out = c.Text();
    return r;
}

// Points of the scans below, by density and energy step (n up to 15, e up to
// 63), each with a flag raised once it has been solved.
class Finished_points {
public:
    void Mark(int n, int e) {
        std::atomic<bool>& f = flag_[n][e];
        f = true;
        f.notify_all();
    }
    void Wait_for(int n, int e) { flag_[n][e].wait(false); }

private:
    std::atomic<bool> flag_[16][64] = {};
};

// A stand-in solver. Gains rise and fall with the energy, some points fail
// with a line, and some lie beyond a limit.
Solver_result Uneven_point(double nD, double E_inj) {
    const int e = static_cast<int>(E_inj / 1000);
    const int n = static_cast<int>(nD / 1e19);
    Solver_result r;
    if ((e + n) % 7 == 0) {
        r.outcome = Solver_outcome::Not_converged;
        return r;
    }
    r.point.Solved = true;
    r.point.E_equi = E_inj * 5;
    r.point.Pfusion = 1000.0 + ((e * 37 + n * 11) % 23) * 10.0 + n;
    r.point.Pinput = 1000.0;
    r.point.Beta = (e % 9 == 0) ? 0.6 : 0.1;
    r.point.SHP = r.point.SNP = 1e6;
    r.point.ne = nD;
    r.point.TDexpsp = r.point.Tct = r.point.TDexp = 1.0;
    r.point.PfnDDm3 = r.point.PfnDTm3 = 100.0;
    return r;
}

Scan_output Scan(const Run_settings& s, unsigned jobs, const Point_solver& solve) {
    return Scan(s, jobs, Point_at_a_time(solve));
}

}  // namespace

TEST(ParallelScan, TheModelsSolverAndAStandInOfItGiveTheSameRun) {
    // The model's solver keeps points in hand; the stand-in solves the same
    // points one at a time through the same pool.
    const Run_settings s = Settings(14, 16, 58, 63);
    const Scan_output model = Scan(s, 1, Model_solver());
    ASSERT_EQ(model.error, "");
    ASSERT_NE(model.out.find("Final best solution"), std::string::npos);
    for (unsigned jobs : {1u, 3u}) {
        EXPECT_EQ(Scan(s, jobs, Point_solver(&Reactor_operating_point)).out, model.out) << jobs;
        EXPECT_EQ(Scan(s, jobs, Model_solver()).out, model.out) << jobs;
    }
}

TEST(ParallelScan, SameBytesForAnyNumberOfThreads) {
    const Run_settings s = Settings(3, 7, 10, 49);
    auto solve = [](Plasma_configuration, Scaling_law, double nD, double E_inj, double, double, double) {
        return Uneven_point(nD, E_inj);
    };
    const Scan_output one = Scan(s, 1, solve);
    ASSERT_EQ(one.error, "");
    ASSERT_NE(one.out.find("Current best solution"), std::string::npos);
    ASSERT_NE(one.out.find("does not converge"), std::string::npos);
    ASSERT_NE(one.out.find("Final best solution"), std::string::npos);
    for (unsigned jobs : {2u, 3u, 8u}) {
        // Every fifth point is solved only after the next one: the points
        // finish out of order on any number of threads above one.
        Finished_points finished;
        auto out_of_order = [&](Plasma_configuration, Scaling_law, double nD, double E_inj, double, double,
                                double) {
            const int e = static_cast<int>(E_inj / 1000), n = static_cast<int>(nD / 1e19);
            if (e % 5 == 0 && e < 49) finished.Wait_for(n, e + 1);
            const Solver_result r = Uneven_point(nD, E_inj);
            finished.Mark(n, e);
            return r;
        };
        const Scan_output many = Scan(s, jobs, out_of_order);
        EXPECT_EQ(many.error, "") << jobs;
        EXPECT_EQ(many.out, one.out) << jobs;
    }
}

TEST(ParallelScan, TheFirstErrorInScanOrderWinsAndNoThreadIsLeftRunning) {
    // Point (n=2, e=5) fails with an overflow; a later point fails with a
    // division by zero, and on several threads it fails first in time: (2, 5)
    // waits until it has. The run must end with the overflow, after the lines
    // of the points before it, and only once every thread has finished.
    std::atomic<int> running{0};
    std::atomic<bool> later_failed{false};
    bool wait_for_the_later = false;
    auto solve = [&](Plasma_configuration, Scaling_law, double nD, double E_inj, double, double, double) {
        ++running;
        struct Leave { std::atomic<int>& r; ~Leave() { --r; } } leave{running};
        const int n = static_cast<int>(nD / 1e19), e = static_cast<int>(E_inj / 1000);
        if (n == 2 && e == 5) {
            if (wait_for_the_later) later_failed.wait(false);
            Raise_fp_error(Error_kind::Fp_overflow);
        }
        if (n == 2 && e == 8) {
            later_failed = true;
            later_failed.notify_all();
            Raise_fp_error(Error_kind::Fp_div_by_zero);
        }
        return Uneven_point(nD, E_inj);
    };
    const Run_settings s = Settings(1, 3, 1, 20);
    const Scan_output one = Scan(s, 1, solve);
    EXPECT_EQ(one.error, Text_fp_overflow);
    // The run stops right after the lines of (2, 4).
    const std::string tail = "nD= 2.00E+0019\r\n";
    ASSERT_NE(one.out.find(tail), std::string::npos);
    EXPECT_EQ(one.out.find("nD= 3.00E+0019"), std::string::npos);
    for (unsigned jobs : {2u, 4u, 8u}) {
        later_failed = false;
        wait_for_the_later = true;
        const Scan_output many = Scan(s, jobs, solve);
        EXPECT_TRUE(later_failed.load()) << jobs;
        EXPECT_EQ(many.error, Text_fp_overflow) << jobs;
        EXPECT_EQ(many.out, one.out) << jobs;
        EXPECT_EQ(running.load(), 0) << jobs;
    }
}

// A stand-in batch solver that, while the caller waits for the first point,
// takes every point the pool will give without waiting and holds them (one
// thread may take them all): the pool must stop giving at the window. Once every thread has taken what it
// could, the points are handed back and the scan goes on to its end.
class Window_probe : public Batch_solver {
public:
    explicit Window_probe(unsigned threads) : probed_(threads) {}
    void Solve(const Next& next, const Done& done) const override {
        Point_request r;
        std::uint64_t tag;
        std::vector<std::uint64_t> held;
        while (next(r, tag, false)) held.push_back(tag);
        given_ += static_cast<int>(held.size());
        probed_.arrive_and_wait();
        for (std::uint64_t t : held) done(t, Point_outcome{});
        while (next(r, tag, true)) done(tag, Point_outcome{});
    }
    int Given_while_held() const { return given_.load(); }

private:
    mutable std::latch probed_;
    mutable std::atomic<int> given_{0};
};

TEST(ParallelScan, WorkStaysWithinAWindowOf1024PointsPerThread) {
    // 100000 points; nothing is handed back while the threads take points, so
    // the first point is still awaited and the window cannot move.
    for (unsigned jobs : {1u, 4u}) {
        const Window_probe probe(jobs);
        const Scan_output r = Scan(Settings(1, 100, 1, 1000), jobs, probe);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(probe.Given_while_held(), static_cast<int>(1024 * jobs)) << jobs;
        EXPECT_NE(r.out.find("nD= 1.00E+0021\r\nEnd without any solution"), std::string::npos) << jobs;
    }
}

}  // namespace zantroc
