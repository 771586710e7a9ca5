// The Calculation command, as the steps of a run: the pairs and their solver
// arguments, the stream of their outcomes from the pool, the in-order search
// for the best point, the record, the final report.
#include "scan/calculation.h"

#include <optional>

#include "model/fp_env.h"
#include "scan/best_point_search.h"
#include "engine/point_pool.h"
#include "scan/report.h"
#include "scan/run_points.h"

namespace zantroc {

namespace {

bool Cancelled(const Calculation_control& control) {
    return control.cancel && control.cancel->load(std::memory_order_relaxed);
}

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
    Fp_clear();

    // The settings are read once, at the start of the run.
    const Run_points points(settings);
    std::optional<Record_keeper> keeper;
    const Scan_grid& grid = points.Grid();
    if (control.record) keeper.emplace(*control.record, grid);

    // Solving a point touches nothing shared, so the points are solved on the
    // pool's threads in any order and taken here in scan order. A point's
    // error ends the run at that point: what was printed before it stays,
    // nothing of it or after it is printed, and the pool stops and joins its
    // threads as the error leaves this function.
    Point_stream stream(points.Count(), control.jobs, solver,
                        [&points](std::uint64_t i, Point_request& r) { points.Request(i, r); });
    std::optional<Both_observers> both;
    Scan_observer* observer = control.observer;
    if (keeper && control.observer) observer = &both.emplace(*keeper, *control.observer);
    else if (keeper) observer = &*keeper;
    Best_point_search search(grid.Straight_pipes(), out, observer);

    std::uint64_t i = 0;
    for (unsigned d = 0; d < grid.Densities(); ++d) {
        if (Cancelled(control)) return;
        search.Density(Scan_grid::nD_of(grid.Density_step(d)));
        for (std::uint64_t k = 0; k < grid.Energies(); ++k, ++i) {
            if (Cancelled(control)) return;
            search.Take(grid.Pair(i), stream.Take(i));
        }
        if (control.progress) control.progress(d + 1, grid.Densities());
    }
    if (Cancelled(control)) return;
    Write_final_report(out, search.Best(), grid.Rp);
    if (keeper) keeper->Finish();
}

}  // namespace zantroc
