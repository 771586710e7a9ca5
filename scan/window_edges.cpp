// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/window_edges.h"

#include <limits>

namespace zantroc {

Range_edges Edges_in_range(long long value, long long lo, long long hi, long long field_max) {
    // A range of one value was fixed, not searched: it has no edge.
    Range_edges r;
    if (lo >= hi) return r;
    // A value of 40 in 40..200 is a low edge, but 0 in 0..200 is not, since no field goes below 0.
    // Both flags cannot be set at once, because lo < hi here.
    r.low = value == lo && lo > 0;
    r.high = value == hi && hi < field_max;
    return r;
}

std::string_view Window_edge_name(Window_edge e) {
    switch (e) {
        case Window_edge::nd_min: return "nd-min";
        case Window_edge::nd_max: return "nd-max";
        case Window_edge::einj_min: return "einj-min";
        // Leaves the switch for the return below, so that every path through the function returns
        // a name.
        case Window_edge::einj_max: break;
    }
    return "einj-max";
}

Window_edges Edges_of(const Scan_grid& g, const Scan_pair& pair) {
    // Each edge is a bit of its own, so a pair in a corner keeps two: nd_max and einj_max give 2 |
    // 8 = 10.
    Window_edges w;
    auto set = [&w](bool on, Window_edge e) {
        if (on) w.bits |= static_cast<std::uint8_t>(e);
    };
    // The fields' limits are those of the settings the grid is made from.
    const Range_edges n =
        Edges_in_range(pair.n, g.min_nD, g.max_nD, std::numeric_limits<decltype(Run_settings::max_nD)>::max());
    const Range_edges e =
        Edges_in_range(pair.e, g.min_E_inj, g.max_E_inj, std::numeric_limits<decltype(Run_settings::max_E_inj)>::max());
    set(n.low, Window_edge::nd_min);
    set(n.high, Window_edge::nd_max);
    set(e.low, Window_edge::einj_min);
    set(e.high, Window_edge::einj_max);
    return w;
}

std::string Edges_text(Window_edges edges, std::string_view separator) {
    std::string s;
    // The fixed order makes the text independent of how the bits were set: 10 gives
    // "nd-max+einj-max".
    for (Window_edge e : Window_edge_order) {
        if (!edges.Has(e)) continue;
        if (!s.empty()) s += separator;
        s += Window_edge_name(e);
    }
    return s;
}

}  // namespace zantroc
