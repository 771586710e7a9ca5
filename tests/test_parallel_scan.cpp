// The scan on several threads: the same bytes as on one, errors in scan order,
// no thread left running, and work that never runs far ahead of the output.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "console/console_writer.h"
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
    std::FILE* f = std::tmpfile();
    Scan_output r;
    {
        Text_writer w(fileno(f));
        Calculation_control control;
        control.jobs = jobs;
        try {
            CalculationClick(s, w, control, solver);
        } catch (const Run_error& e) {
            r.error = e.what();
        }
        w.Close();
    }
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) r.out.push_back(static_cast<char>(c));
    std::fclose(f);
    return r;
}

// A stand-in solver whose points take different times, so that they finish out
// of order on several threads. Gains rise and fall with the energy, some points
// fail with a line, and some lie beyond a limit.
Solver_result Uneven_point(double nD, double E_inj) {
    const int e = static_cast<int>(E_inj / 1000);
    const int n = static_cast<int>(nD / 1e19);
    std::this_thread::sleep_for(std::chrono::microseconds(((e * 7 + n * 3) % 5) * 200));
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
        const Scan_output many = Scan(s, jobs, solve);
        EXPECT_EQ(many.error, "") << jobs;
        EXPECT_EQ(many.out, one.out) << jobs;
    }
}

TEST(ParallelScan, TheFirstErrorInScanOrderWinsAndNoThreadIsLeftRunning) {
    // Point (n=2, e=5) fails late with an overflow; a later point fails at
    // once with a division by zero, so on several threads it fails first in
    // time. The run must end with the overflow, after the lines of the points
    // before it, and only once every thread has finished.
    std::atomic<int> running{0};
    auto solve = [&](Plasma_configuration, Scaling_law, double nD, double E_inj, double, double, double) {
        ++running;
        struct Leave { std::atomic<int>& r; ~Leave() { --r; } } leave{running};
        const int n = static_cast<int>(nD / 1e19), e = static_cast<int>(E_inj / 1000);
        if (n == 2 && e == 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            Raise_fp_error(Error_kind::Fp_overflow);
        }
        if (n == 2 && e == 8) Raise_fp_error(Error_kind::Fp_div_by_zero);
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
        const Scan_output many = Scan(s, jobs, solve);
        EXPECT_EQ(many.error, Text_fp_overflow) << jobs;
        EXPECT_EQ(many.out, one.out) << jobs;
        EXPECT_EQ(running.load(), 0) << jobs;
    }
}

TEST(ParallelScan, WorkStaysCloseBehindTheOutput) {
    // The first point is held back until the others stop starting; with
    // 100000 points in the ranges, the threads may only run a bounded window
    // ahead of it.
    std::atomic<int> started{0};
    std::atomic<bool> release{false};
    std::atomic<int> at_release{0};
    auto solve = [&](Plasma_configuration, Scaling_law, double nD, double E_inj, double, double, double) {
        ++started;
        if (nD == 1e19 && E_inj == 1000) {
            // Until the count has not moved for ten looks in a row (a loaded
            // machine may be slow to run the other threads), 20 s at most.
            int last = -1, still = 0;
            for (int i = 0; i < 1000 && still < 10; ++i) {
                const int now = started.load();
                still = now == last ? still + 1 : 0;
                last = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            at_release = started.load();
            release = true;
        }
        Solver_result r;
        return r;  // not solved
    };
    const unsigned jobs = 4;
    const Scan_output r = Scan(Settings(1, 100, 1, 1000), jobs, solve);
    EXPECT_TRUE(release.load());
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(started.load(), 100000);
    // While the first point was held, the others started at most a window of
    // 64 points per thread ahead of it.
    EXPECT_GT(at_release.load(), 1);
    EXPECT_LE(at_release.load(), static_cast<int>(64 * jobs + jobs + 1));
}

}  // namespace zantroc
