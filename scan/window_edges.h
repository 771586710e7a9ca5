// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a best point lies on the edge of the window it was searched in: a
// best point on the window's lowest or highest density step, or on its lowest
// or highest energy step, may only be the edge of the box, with higher gains
// beyond it. A bound at its field's limit (0 or 255 for n, 0 or 65535 for e)
// is no edge: there is nothing beyond it to search; nor is a range of one
// step, which the user fixed rather than searched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scan/scan_grid.h"

namespace zantroc {

// Where a value lies in the range lo..hi of a field whose values run from 0
// to field_max: at a bound that could be moved outwards.
struct Range_edges {
    bool low = false, high = false;
};
Range_edges Edges_in_range(long long value, long long lo, long long hi, long long field_max);

// The edges of a scan window, in the order they are named.
enum class Window_edge : std::uint8_t { nd_min = 1, nd_max = 2, einj_min = 4, einj_max = 8 };

// A set of Window_edge; empty for an interior point.
struct Window_edges {
    std::uint8_t bits = 0;
    bool Empty() const { return bits == 0; }
    bool Has(Window_edge e) const { return (bits & static_cast<std::uint8_t>(e)) != 0; }
    bool operator==(const Window_edges&) const = default;
};

// The name of an edge as the option that moves it is named: "nd-min",
// "nd-max", "einj-min", "einj-max".
std::string_view Window_edge_name(Window_edge e);
inline constexpr Window_edge Window_edge_order[] = {Window_edge::nd_min, Window_edge::nd_max, Window_edge::einj_min,
                                                    Window_edge::einj_max};

// The edges of the window of `grid` that `pair` lies on.
Window_edges Edges_of(const Scan_grid& grid, const Scan_pair& pair);

// The names of the edges joined by `separator` ("nd-max+einj-max"); "" for none.
std::string Edges_text(Window_edges edges, std::string_view separator = "+");

}  // namespace zantroc
