// Benchmarks of the model's hot paths.
#include <benchmark/benchmark.h>

#include "model/fp_env.h"
#include "model/point_scheduler.h"
#include "model/slowing_down.h"
#include "model/solver.h"
#include "model/tables.h"

using namespace zantroc;

namespace {

// One slowing-down of a D-D proton (3.03 MeV) at E = 100 keV, nD = 1e20;
// reported per step.
void BM_Slowing_down(benchmark::State& state) {
    Fp_init();
    unsigned steps = 0;
    for (auto _ : state) {
        double T = 0;
        bool Ok = false;
        Slowing_down(1, 1.67372e-27, 3.03e6, 1e5, 1e20, T, Ok, &steps);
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
const Slowing_product Six[6] = {{1, 5.00827e-27, 1.01e6},  {2, 5.00823e-27, 0.82e6},
                                {1, 1.67372e-27, 3.03e6},  {1, 1.67372e-27, 14.67e6},
                                {2, 6.64648e-27, 3.52e6}, {2, 6.64648e-27, 3.67e6}};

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
        r = Reactor_operating_point("WR", false, 1e20, 30000.0, 4.5, 5.0, 0.0);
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
const Point_request Three[4] = {{"WR", false, 1.5e20, 58000.0, 4.5, 5.0, 0.0}, {"WR", false, 1.5e20, 59000.0, 4.5, 5.0, 0.0},
                                {"WR", false, 1.5e20, 60000.0, 4.5, 5.0, 0.0},
                                {"WR", false, 1.5e20, 61000.0, 4.5, 5.0, 0.0}};

void BM_Points_one_by_one(benchmark::State& state) {
    Fp_init();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
        for (int i = 0; i < n; ++i) {
            const Point_request& p = Three[i];
            benchmark::DoNotOptimize(Reactor_operating_point(p.Configuration, p.Bohm, p.nD, p.E_inj, p.Rp, p.B, p.He3_ratio));
        }
}
BENCHMARK(BM_Points_one_by_one)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_Points_together(benchmark::State& state) {
    Fp_init();
    const int n = static_cast<int>(state.range(0));
    Point_solution out[4];
    for (auto _ : state) {
        Reactor_operating_points(Three, n, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Points_together)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
