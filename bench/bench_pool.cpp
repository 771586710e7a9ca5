// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the point pool: its points streamed back in order (or in
// runs reduced by its workers) on range(0) threads, as points a second. Run
// them pinned to a fixed set of at least range(0) + 1 cores (taskset), each
// number of threads against one thread on the same cores.
#include <benchmark/benchmark.h>

#include <any>
#include <cstdint>
#include <vector>

#include "engine/batch_solver.h"
#include "engine/point_pool.h"

using namespace zantroc;
using enum Plasma_configuration;
using enum Scaling_law;

namespace {

// A grid of n_max - n_min + 1 densities (nD = n * 1e19) and e_max - e_min + 1
// energies (E_inj = e keV), streamed through a pool on range(0) threads with
// the grid's neighbours: the caller takes every point in order or, with
// `run` > 0, runs of `run` points, each reduced on the worker that delivered
// its last point to the sum of its points' steps (a study's runs are reduced
// so, to the summaries of their segments).
void Stream_grid(benchmark::State& state, const Batch_solver& solver, int n_min, int n_max, int e_min, int e_max,
                 std::uint64_t run = 0) {
    const std::uint64_t rows = static_cast<std::uint64_t>(n_max - n_min + 1);
    const std::uint64_t columns = static_cast<std::uint64_t>(e_max - e_min + 1);
    const std::uint64_t count = rows * columns;
    const auto jobs = static_cast<unsigned>(state.range(0));
    std::uint64_t checksum = 0;
    for (auto _ : state) {
        Point_pool::Runs runs{};
        if (run > 0)
            runs = {run, [](const Point_pool::Run_outcomes& outcomes) {
                        std::uint64_t sum = 0;
                        for (std::uint64_t i = outcomes.First(); i < outcomes.First() + outcomes.Count(); ++i)
                            sum += outcomes[i].error ? 1 : outcomes[i].result.slowing_steps;
                        return std::any(sum);
                    }};
        Point_stream stream(
            count, jobs, solver,
            [&](std::uint64_t i, Point_request& r) {
                r = {Whole_reactor, Kovrizhnikh, static_cast<double>(n_min + static_cast<int>(i / columns)) * 1e19,
                     static_cast<double>(e_min + static_cast<int>(i % columns)) * 1000.0, 4.5, 5.0, 0.0};
            },
            {}, {}, 0, [&](std::uint64_t i, std::uint64_t* out) { return Grid_neighbours(0, rows, columns, i, out); },
            std::move(runs));
        if (run > 0) {
            for (std::uint64_t r = 0; r * run < count; ++r) checksum += std::any_cast<std::uint64_t>(stream.Take_run(r));
        } else {
            for (std::uint64_t i = 0; i < count; ++i) {
                const Point_outcome o = stream.Take(i);
                checksum += o.error ? 1 : o.result.slowing_steps;
            }
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

// Points that cost nothing: what the pool itself takes a point.
void BM_Pool_empty_points(benchmark::State& state) {
    static const Point_at_a_time nothing([](Plasma_configuration, Scaling_law, double, double E_inj, double, double,
                                            double) {
        Solver_result r;
        r.slowing_steps = static_cast<std::uint64_t>(E_inj) % 7 + 1;
        return r;
    });
    Stream_grid(state, nothing, 1, 255, 65279, 65535);
}
BENCHMARK(BM_Pool_empty_points)->Arg(1)->Arg(2)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// The model's points that fail fast (E_inj 65.3 to 65.5 MeV: none is
// solved), 65,535 of them: the cost of a point is then mostly the pool's.
void BM_Pool_fast_failing_points(benchmark::State& state) {
    Stream_grid(state, Model_solver(), 1, 255, 65279, 65535);
}
BENCHMARK(BM_Pool_fast_failing_points)->Arg(1)->Arg(2)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same points in runs of 64, as a study takes them.
void BM_Pool_fast_failing_runs(benchmark::State& state) {
    Stream_grid(state, Model_solver(), 1, 255, 65279, 65535, 64);
}
BENCHMARK(BM_Pool_fast_failing_runs)->Arg(1)->Arg(2)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// The default scan's 616 points (nD 1e20 to 2e20, E_inj 15 to 70 keV).
void BM_Pool_default_scan_points(benchmark::State& state) { Stream_grid(state, Model_solver(), 10, 20, 15, 70); }
BENCHMARK(BM_Pool_default_scan_points)->Arg(1)->Arg(2)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
