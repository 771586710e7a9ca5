// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the model's hot paths.
#include <benchmark/benchmark.h>

#include "model/constants.h"
#include "model/fp_env.h"
#include "engine/point_scheduler.h"
#include "model/slowing_down.h"
#include "model/solver.h"
#include "model/tables.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

using namespace zantroc;
using enum Plasma_configuration;
using enum Scaling_law;

namespace {

// The core's cycle, in ns, as it runs now: a chain of dependent integer
// additions, one cycle each, timed (the best of five runs of 10^8).
double Cycle_ns() {
    static const double ns = [] {
        double best = 1e30;
        for (int run = 0; run < 5; ++run) {
            std::uint64_t n = 12'500'000, x = 0;
            const auto t0 = std::chrono::steady_clock::now();
            asm volatile("1:\n\t"
                         "add $1, %[x]\n\tadd $1, %[x]\n\tadd $1, %[x]\n\tadd $1, %[x]\n\t"
                         "add $1, %[x]\n\tadd $1, %[x]\n\tadd $1, %[x]\n\tadd $1, %[x]\n\t"
                         "dec %[n]\n\tjnz 1b"
                         : [x] "+r"(x), [n] "+r"(n)
                         :
                         : "cc");
            const auto t1 = std::chrono::steady_clock::now();
            best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / 1e8);
        }
        return best;
    }();
    return ns;
}

// A lane-step's throughput floor: the x87 unit takes one every 12 cycles at
// best (a division, five multiplications, two additions, four roundings
// through memory and the 80-bit load of the electron factor).
constexpr double Floor_cycles = 12.0;

// The counters of a time per lane-step: in cycles, and against the floor.
void Report_per_step(benchmark::State& state, const std::string& name, double ns_per_step) {
    state.counters[name + "_cycles"] = ns_per_step / Cycle_ns();
    state.counters[name + "_per_floor"] = ns_per_step / (Floor_cycles * Cycle_ns());
}

// One slowing-down of a D-D proton (3.03 MeV) at E = 100 keV, nD = 1e20;
// reported per step.
void BM_Slowing_down(benchmark::State& state) {
    Fp_init();
    unsigned steps = 0;
    for (auto _ : state) {
        double T = 0;
        bool Ok = false;
        const Slowing_product& p = Fusion_product_table[2].slowing;
        Slowing_down(p.Z, p.M, p.Ef_eV, 1e5, 1e20, T, Ok, &steps);
        benchmark::DoNotOptimize(T);
    }
    state.counters["steps"] = steps;
    state.counters["time_per_step"] = benchmark::Counter(
        static_cast<double>(steps) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Slowing_down);

// The six slowing-downs of one evaluation (E = 100 keV, nD = 1e20), one after
// the other and stepped together.
const Slowing_product (&Six)[Product_count] = Fusion_slowing_products;

void BM_Six_sequential(benchmark::State& state) {
    Fp_init();
    const double E = static_cast<double>(state.range(0));
    for (auto _ : state) {
        for (const Slowing_product& p : Six) {
            double T = 0;
            bool Ok = false;
            Slowing_down(p.Z, p.M, p.Ef_eV, E, 1e20, T, Ok);
            benchmark::DoNotOptimize(T);
        }
    }
}
BENCHMARK(BM_Six_sequential)->Arg(60000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_Six_interleaved(benchmark::State& state) {
    Fp_init();
    const double E = static_cast<double>(state.range(0));
    Slowing_outcome out[6];
    for (auto _ : state) {
        Slowing_down_interleaved(Six, 6, E, 1e20, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Six_interleaved)->Arg(60000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// range(0) lanes of D-D protons (3.03 MeV) at E = 100 keV, nD = 1e20, each
// with 2000 steps left before the cap and an end speed they do not reach,
// stepped together: the throughput of the rounds alone, per lane-step, in ns
// and in cycles, and against the 12-cycle floor. BM_Lanes runs the rounds the
// program uses, BM_Lanes_reference the C++ rounds they are tested against
// (the code gcc makes of them).
template <unsigned (*Advance)(Slowing_lanes&, int)>
void Lanes_run(benchmark::State& state) {
    Fp_init();
    const int n = static_cast<int>(state.range(0));
    const Slowing_product p{1, 1.67372e-27, 3.03e6};
    const double A = Slowing_A(p, 1e20);
    const long double el = Slowing_electron_factor(Slowing_electron_power(1e5), A);
    std::uint64_t steps = 0;
    double rounds_ns = 0;
    for (auto _ : state) {
        Slowing_lanes l;
        for (int i = 0; i < n; ++i) {
            Slowing_lane_place(l, i, Slowing_birth_speed(p) * (1.0 + 1e-3 * i), A, 1e6, el);
            l.steps[i] = Slowing_step_cap - 2000;
        }
        const auto t0 = std::chrono::steady_clock::now();
        steps += static_cast<std::uint64_t>(Advance(l, n)) * static_cast<unsigned>(n);
        const auto t1 = std::chrono::steady_clock::now();
        rounds_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        benchmark::DoNotOptimize(l);
    }
    state.counters["time_per_step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Report_per_step(state, "step", rounds_ns / static_cast<double>(steps));
}
void BM_Lanes(benchmark::State& state) { Lanes_run<Slowing_lanes_advance>(state); }
void BM_Lanes_reference(benchmark::State& state) { Lanes_run<Slowing_lanes_advance_reference>(state); }
BENCHMARK(BM_Lanes)->DenseRange(1, 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lanes_reference)->Arg(6)->Arg(8)->Arg(12)->Unit(benchmark::kMillisecond);

// One evaluation of a reactivity table (after its build).
void BM_Table_evaluation(benchmark::State& state) {
    Fp_init();
    double E = 123456.0;
    benchmark::DoNotOptimize(Sigmav_DD(E));
    for (auto _ : state) {
        benchmark::DoNotOptimize(E);
        benchmark::DoNotOptimize(Sigmav_DD(E));
    }
}
BENCHMARK(BM_Table_evaluation);

// One operating point: whole reactor, Kovrizhnikh, nD = 1e20, E_inj argument
// 30000 (300 keV), Rp 4.5 m, B 5 T.
void BM_Operating_point(benchmark::State& state) {
    Fp_init();
    Solver_result r;
    for (auto _ : state) {
        r = Reactor_operating_point(Whole_reactor, Kovrizhnikh, 1e20, 30000.0, 4.5, 5.0, 0.0);
        benchmark::DoNotOptimize(r);
    }
    state.counters["evaluations"] = r.evaluations;
    state.counters["slowing_steps"] = static_cast<double>(r.slowing_steps);
    state.counters["time_per_step"] = benchmark::Counter(
        static_cast<double>(r.slowing_steps) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Operating_point)->Unit(benchmark::kMillisecond);

// Three points of the default scan (nD = 1.5e20, 590 to 610 keV) one after
// the other, and on one thread with their slowing-downs stepped together.
const Point_request Three[4] = {{Whole_reactor, Kovrizhnikh, 1.5e20, 58000.0, 4.5, 5.0, 0.0}, {Whole_reactor, Kovrizhnikh, 1.5e20, 59000.0, 4.5, 5.0, 0.0},
                                {Whole_reactor, Kovrizhnikh, 1.5e20, 60000.0, 4.5, 5.0, 0.0},
                                {Whole_reactor, Kovrizhnikh, 1.5e20, 61000.0, 4.5, 5.0, 0.0}};

void BM_Points_one_by_one(benchmark::State& state) {
    Fp_init();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
        for (int i = 0; i < n; ++i) {
            const Point_request& p = Three[i];
            benchmark::DoNotOptimize(Reactor_operating_point(p.Configuration, p.Scaling, p.nD, p.E_inj, p.Rp, p.B, p.He3_ratio));
        }
}
BENCHMARK(BM_Points_one_by_one)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_Points_together(benchmark::State& state) {
    Fp_init();
    const int n = static_cast<int>(state.range(0));
    Point_outcome out[4];
    for (auto _ : state) {
        Reactor_operating_points(Three, n, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Points_together)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

// The points of the default scan (whole reactor, Kovrizhnikh, nD 1e20 to
// 2e20, E_inj 150 to 700 keV), or of the straight-pipes one (E_inj 2.5 to 3
// MeV), solved on one thread by the point scheduler with at most range(0)
// points in hand (taken as the lanes need them) and at most range(1) lanes in
// flight. Counters: the lanes in flight on average over the rounds, the time
// per lane-step inside the rounds and over the whole run (also in cycles and
// against the 12-cycle floor), the share of the rounds run with fewer lanes
// in flight than range(1), the points in hand on average.
void Scheduler_run(benchmark::State& state, Plasma_configuration configuration, int e_min, int e_max) {
    Fp_init();
    std::vector<Point_request> points;
    for (int n = 10; n <= 20; ++n)
        for (int e = e_min; e <= e_max; ++e)
            points.push_back({configuration, Kovrizhnikh, n * 1e19, e * 1000.0, 4.5, 5.0, 0.0});
    Scheduler_counters total;
    double run_ns = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Point_scheduler s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
        std::size_t given = 0;
        std::size_t solved = 0;
        s.Run(
            [&](Point_request& r, std::uint64_t& tag, bool) {
                if (given == points.size()) return false;
                r = points[given];
                tag = given++;
                return true;
            },
            [&](std::uint64_t, Point_outcome&& o) {
                solved += o.error ? 0 : 1;
                benchmark::DoNotOptimize(o);
            },
            true);
        run_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        if (solved != points.size()) state.SkipWithError("a point failed");
        const Scheduler_counters& c = s.Counters();
        total.rounds += c.rounds;
        total.lane_steps += c.lane_steps;
        total.exits += c.exits;
        total.points_in_hand += c.points_in_hand;
        total.short_rounds += c.short_rounds;
        total.evaluations += c.evaluations;
        total.lanes_ns += c.lanes_ns;
    }
    const double steps = static_cast<double>(total.lane_steps);
    state.counters["lanes_in_flight"] = steps / static_cast<double>(total.rounds);
    state.counters["ns_per_step_in_lanes"] = static_cast<double>(total.lanes_ns) / steps;
    Report_per_step(state, "step_in_lanes", static_cast<double>(total.lanes_ns) / steps);
    Report_per_step(state, "step_in_all", run_ns / steps);
    state.counters["short_rounds_share"] =
        static_cast<double>(total.short_rounds) / static_cast<double>(total.rounds);
    state.counters["points_in_hand"] =
        static_cast<double>(total.points_in_hand) / static_cast<double>(total.exits);
    state.counters["steps_per_exit"] = steps / static_cast<double>(total.exits);
    state.counters["evaluations"] = static_cast<double>(total.evaluations) / static_cast<double>(state.iterations());
    state.counters["Msteps"] = steps / 1e6 / static_cast<double>(state.iterations());
    state.counters["time_per_step"] =
        benchmark::Counter(steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Default_scan_points(benchmark::State& state) { Scheduler_run(state, Whole_reactor, 15, 70); }
BENCHMARK(BM_Default_scan_points)
    ->ArgsProduct({{Points_in_hand}, {6, 8, 10, 12, 16}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_Straight_pipes_scan_points(benchmark::State& state) { Scheduler_run(state, Straight_pipes, 250, 300); }
BENCHMARK(BM_Straight_pipes_scan_points)
    ->ArgsProduct({{Points_in_hand}, {8, 12, 16}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
