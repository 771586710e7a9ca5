// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/scan_loop.h"

#include <charconv>

#include "model/fp_env.h"

namespace zantroc {

// Walks the grid density by density, pulls each pair's result from the source and hands it to a
// single Best_point_search, whose best point goes into the final report and the returned outcome.
// One pair index runs across all densities without restarting, so the source is asked for 0, 1, 2
// and so on. The position is set before the work it describes, so an exception leaves it at the
// step that raised it; Position_text puts that position into words. A cancel returns early with
// finished still false and no best point filled in.
Scan_outcome Run_scan(const Scan_grid& grid, Pair_source& source, Text_writer& out, const Scan_hooks& hooks) {
    Fp_clear();
    const auto cancelled = [&hooks] { return hooks.cancel && hooks.cancel->load(std::memory_order_relaxed); };
    Best_point_search search(grid.Straight_pipes(), out, hooks.observer, grid.model);
    Scan_outcome outcome;
    Scan_position unused;
    // Without a position hook the updates go to a local, so the loop need not test the pointer
    // each time.
    Scan_position& at = hooks.position ? *hooks.position : unused;
    std::uint64_t i = 0;
    for (unsigned d = 0; d < grid.Densities(); ++d) {
        if (cancelled()) return outcome;
        if (grid.Energies() > 0) {
            // i is not advanced here: it already stands at this density's first pair, for example
            // 10 at d = 2 with 5 energies.
            at = {Scan_position::Part::Pair, grid.Pair(i)};
        } else {
            at = {Scan_position::Part::Density, {}};
            at.pair.n = grid.Density_step(d);
            at.pair.nD = Scan_grid::nD_of(at.pair.n);
        }
        search.Density(Scan_grid::nD_of(grid.Density_step(d)));
        for (std::uint64_t k = 0; k < grid.Energies(); ++k, ++i) {
            if (cancelled()) return outcome;
            at.pair = grid.Pair(i);
            Point_outcome result = source.Take(i);
            search.Take(at.pair, std::move(result));
        }
        if (hooks.density_done) hooks.density_done(d + 1, grid.Densities());
    }
    if (cancelled()) return outcome;
    at.part = Scan_position::Part::Report;
    Write_final_report(out, search.Best(), grid.Rp, grid.model);
    outcome.finished = true;
    outcome.best = search.Best();
    outcome.best_pair = search.Best_pair();
    return outcome;
}

std::string Position_text(const Scan_position& p) {
    if (p.part == Scan_position::Part::Start) return "the start of the run";
    if (p.part == Scan_position::Part::Report) return "the final report";
    char digits[32];
    // to_chars writes no terminating zero, so the string below is built from the two ends.
    const auto end = std::to_chars(digits, digits + sizeof digits, p.pair.nD).ptr;  // shortest, whatever the locale
    const std::string nD(digits, end);
    if (p.part == Scan_position::Part::Density) return "n " + std::to_string(p.pair.n) + " (nD " + nD + " m^-3)";
    return "n " + std::to_string(p.pair.n) + ", e " + std::to_string(p.pair.e) + " (nD " + nD + " m^-3, E_inj " +
           std::to_string(static_cast<long long>(p.pair.e) * 10) + " keV)";
}

}  // namespace zantroc
