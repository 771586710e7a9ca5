// SPDX-License-Identifier: GPL-3.0-or-later
// The picture of a design study: one panel per drawn column against a swept
// setting, one curve per combination of the other swept settings, told apart
// by colour, marker and dash and listed in a legend above the panels (curves
// that coincide are drawn interleaved, and the legend says so; the layout is
// map/plot_style.h's). Combinations without a value (no solution, or an
// error) are marked in a strip under their panel, outside its values. An
// axis whose values span more than three decades is logarithmic, or
// symmetric-logarithmic when they are not all positive. The study's data,
// without Qt, is map/sweep_plot_data.h.
#pragma once

#include <cstddef>
#include <string>

#include "map/q_map.h"
#include "map/sweep_plot_data.h"

class QCPAxis;
class QCPAxisRect;

namespace zantroc {

// Draws the study on `plot`, replacing whatever it showed. The plot draws
// from `study`, which must outlive what `plot` shows.
void Draw_sweep_plot(QCustomPlot& plot, const Sweep_plot& study);

// How an axis of the picture maps values: as they are, logarithmically, or
// symmetric-logarithmically (sign(v) log10(1 + |v| / linear), linear near 0).
struct Sweep_plot_scale {
    enum Kind { Linear, Logarithmic, Symmetric_log } kind = Linear;
    double linear = 1;  // Symmetric_log: the magnitude below which it is nearly linear
    double Position(double v) const;  // on the axis's own coordinate
};

// The scale a drawn axis uses (after Draw_sweep_plot).
Sweep_plot_scale Sweep_plot_axis_scale(const QCPAxis* axis);

// The axes of panel `panel` of a drawn plot, and the strip under them that
// holds its marks (none when it has none to show).
QCPAxisRect* Sweep_plot_panel_rect(QCustomPlot& plot, std::size_t panel);
QCPAxisRect* Sweep_plot_strip_rect(QCustomPlot& plot, std::size_t panel);

// The strip's name, at its left, and the legend's words for its marks.
inline constexpr const char* Sweep_plot_strip_label = "no value";
inline constexpr const char* Sweep_plot_no_solution_text = "no solution (in the strip \"no value\" under its panel)";
inline constexpr const char* Sweep_plot_error_text = "error (in the strip \"no value\" under its panel)";

// Writes it to a file in the given format (PNG or PDF), offscreen unless
// QT_QPA_PLATFORM names a platform. On failure returns false with the reason.
bool Write_sweep_plot_file(const Sweep_plot& study, const std::string& path, Q_map_format format,
                           std::string& error);

}  // namespace zantroc
