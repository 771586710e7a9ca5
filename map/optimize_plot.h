// SPDX-License-Identifier: GPL-3.0-or-later
// The picture of a search of zantroc-optimize (its data, without Qt, is
// map/optimize_plot_data.h): on the left the evaluated points over the
// (nD, E_inj) plane at the optimum's other settings, coloured by the
// objective with a colour bar, those that do not count in grey, the optimum
// ringed; on the right the best objective against the points evaluated. A
// search evaluates many points where none counts: the left panel then shows
// the region where they count, and the whole plane, that region boxed, is a
// panel of its own on the right, over the best objective.
#pragma once

#include <string>

#include "map/optimize_plot_data.h"
#include "map/q_map.h"

namespace zantroc {

void Draw_optimize_plot(QCustomPlot& plot, const Optimize_plot& search);

// A rectangle of the plane, its bounds included: nD in m^-3, E_inj in keV.
struct Optimize_plot_region {
    double nD_lo, nD_hi, E_lo, E_hi;
    bool Contains(double nD, double E_inj_keV) const;
    bool operator==(const Optimize_plot_region&) const = default;
};

// The points' extent (the optimum's too).
Optimize_plot_region Optimize_plot_extent(const Optimize_plot& search);

// What the left panel shows: the points that count and the optimum, and a
// step of the lattice around them within the extent; the extent itself when
// none counts or that region covers more than half its area.
Optimize_plot_region Optimize_plot_zoom(const Optimize_plot& search);

// Draws the picture into `path`, PNG or PDF, Optimize_plot_width x
// Optimize_plot_height; false with the reason in `error`.
bool Write_optimize_plot_file(const Optimize_plot& search, const std::string& path, Q_map_format format,
                              std::string& error);

}  // namespace zantroc
