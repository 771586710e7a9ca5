// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/q_map_cells.h"

namespace zantroc {

namespace {

// Reduces a scan to the cells its Q map draws, either from a whole record at once or pair by pair
// as the scan reports them. Both routes append through Add_cell, which grows kind and Q together
// so that one index serves both, and stores 0 as the Q of a pair that was not admitted. The
// drawable check of a record goes through the same cells.
void Add_cell(Q_map_cells& c, Q_map_cells::Kind kind, double Q) {
    c.kind.push_back(kind);
    c.Q.push_back(kind == Q_map_cells::Admitted ? static_cast<float>(Q) : 0.0f);
}

}  // namespace

Q_map_format Q_map_format_for(std::string_view name) {
    // With a shorter name, size() - 4 would wrap round and substr would throw.
    if (name.size() >= 4) {
        const std::string_view ext = name.substr(name.size() - 4);
        std::string lower;
        for (char c : ext) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lower == ".pdf") return Q_map_format::Pdf;
    }
    return Q_map_format::Png;
}

Q_map_cells Q_map_cells_of(const Scan_record& r) {
    Q_map_cells c;
    c.grid = r.grid;
    c.kind.reserve(r.entries.size());
    c.Q.reserve(r.entries.size());
    for (const Scan_entry& x : r.entries)
        Add_cell(c,
                 x.outcome == Pair_outcome::Admitted && x.has_Q ? Q_map_cells::Admitted
                 : x.outcome == Pair_outcome::Over_limit        ? Q_map_cells::Over_limit
                                                                : Q_map_cells::Not_solved,
                 x.Q);
    if (r.best) {
        c.best = r.best;
        c.best_Q = r.entries[*r.best].Q;
    }
    c.finished = r.finished;
    return c;
}

Q_map_cells_keeper::Q_map_cells_keeper(Q_map_cells& cells, const Scan_grid& grid) : cells_(cells) {
    // Cells left from an earlier scan would shift every index. The keeper holds only a reference,
    // so the cells must outlive it.
    cells_ = Q_map_cells();
    cells_.grid = grid;
}

void Q_map_cells_keeper::Pair_handled(const Scan_pair&, const Solver_result&, const Pair_verdict& v) {
    // The best index is read before Add_cell appends this pair: with 7 cells held, Count() is 7,
    // the index this pair is about to get.
    if (v.Admitted() && v.improved) {
        cells_.best = cells_.Count();
        cells_.best_Q = v.Q;
    }
    Add_cell(cells_,
             !v.solved ? Q_map_cells::Not_solved : v.Admitted() ? Q_map_cells::Admitted : Q_map_cells::Over_limit,
             v.Q);
}

Expected<> Q_map_drawable(const Scan_record& record) { return Q_map_drawable(Q_map_cells_of(record)); }

Expected<> Q_map_drawable(const Q_map_cells& record) {
    if (record.Count() != 0) return {};
    const Scan_grid& g = record.grid;
    // An empty grid comes from a lower bound above its upper one, such as nD 20 to 10.
    if (g.Count() == 0)
        return Fail("no Q map: the ranges hold no (nD, E_inj) pair (nD " + std::to_string(g.min_nD) + " to " +
                    std::to_string(g.max_nD) + ", E_inj " + std::to_string(g.min_E_inj) + " to " +
                    std::to_string(g.max_E_inj) + ")");
    return Fail("no Q map: the run ended before its first pair");
}

}  // namespace zantroc
