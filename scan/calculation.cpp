// SPDX-License-Identifier: GPL-3.0-or-later
// The Calculation command: the pairs and their solver arguments, the stream of
// their outcomes from the pool, the record, and the scan loop over them.
#include "scan/calculation.h"

#include <optional>

#include "engine/point_pool.h"
#include "scan/run_points.h"
#include "scan/scan_loop.h"

namespace zantroc {

namespace {

// The record's keeper, then the caller's observer.
class Both_observers : public Scan_observer {
public:
    Both_observers(Scan_observer& first, Scan_observer& second) : first_(first), second_(second) {}
    void Pair_handled(const Scan_pair& pair, const Solver_result& result, const Pair_verdict& verdict) override {
        first_.Pair_handled(pair, result, verdict);
        second_.Pair_handled(pair, result, verdict);
    }

private:
    Scan_observer &first_, &second_;
};

}  // namespace

void CalculationClick(const Run_settings& settings, Text_writer& out, const Calculation_control& control,
                      const Batch_solver& solver) {
    // The settings are read once, at the start of the run.
    const Run_points points(settings);
    std::optional<Record_keeper> keeper;
    if (control.record) keeper.emplace(*control.record, points.Grid());

    // Solving a point touches nothing shared, so the points are solved on the
    // pool's threads in any order and taken by the scan in scan order. A
    // point's error ends the run at that point: what was printed before it
    // stays, nothing of it or after it is printed, and the pool stops and
    // joins its threads as the error leaves this function. The costly points
    // go first, predicted by the points beside them.
    const Scan_grid& grid = points.Grid();
    Point_stream stream(
        points.Count(), control.jobs, solver, [&points](std::uint64_t i, Point_request& r) { points.Request(i, r); },
        {}, {}, 0, [&grid](std::uint64_t i, std::uint64_t* out) {
            return Grid_neighbours(0, grid.Densities(), grid.Energies(), i, out);
        });
    Stream_pairs source(stream);
    std::optional<Both_observers> both;
    Scan_hooks hooks;
    hooks.observer = control.observer;
    if (keeper && control.observer) hooks.observer = &both.emplace(*keeper, *control.observer);
    else if (keeper) hooks.observer = &*keeper;
    hooks.density_done = control.progress;
    hooks.cancel = control.cancel;
    hooks.position = control.position;
    if (Run_scan(points.Grid(), source, out, hooks).finished && keeper) keeper->Finish();
}

}  // namespace zantroc
