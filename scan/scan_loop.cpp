#include "scan/scan_loop.h"

#include "model/fp_env.h"

namespace zantroc {

Scan_outcome Run_scan(const Scan_grid& grid, Pair_source& source, Text_writer& out, const Scan_hooks& hooks) {
    Fp_clear();
    const auto cancelled = [&hooks] { return hooks.cancel && hooks.cancel->load(std::memory_order_relaxed); };
    Best_point_search search(grid.Straight_pipes(), out, hooks.observer);
    Scan_outcome outcome;
    std::uint64_t i = 0;
    for (unsigned d = 0; d < grid.Densities(); ++d) {
        if (cancelled()) return outcome;
        search.Density(Scan_grid::nD_of(grid.Density_step(d)));
        for (std::uint64_t k = 0; k < grid.Energies(); ++k, ++i) {
            if (cancelled()) return outcome;
            Point_outcome result = source.Take(i);
            search.Take(grid.Pair(i), std::move(result));
        }
        if (hooks.density_done) hooks.density_done(d + 1, grid.Densities());
    }
    if (cancelled()) return outcome;
    Write_final_report(out, search.Best(), grid.Rp);
    outcome.finished = true;
    outcome.best = search.Best();
    outcome.best_pair = search.Best_pair();
    return outcome;
}

}  // namespace zantroc
