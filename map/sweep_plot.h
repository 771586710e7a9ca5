// The picture of a design study: one panel per drawn column against a swept
// setting, one curve per combination of the other swept settings, told apart
// by colour, marker and dash and listed in a legend above the panels (curves
// that coincide are drawn interleaved, and the legend says so). Combinations
// without a value (no solution, or an error) are marked on the setting's
// axis. An axis whose values span more than three decades is logarithmic, or
// symmetric-logarithmic when they are not all positive. The study's data,
// without Qt, is map/sweep_plot_data.h.
#pragma once

#include <string>
#include <vector>

#include "map/q_map.h"
#include "map/sweep_plot_data.h"

class QCPAxis;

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

// An entry of a drawn legend: its text and, for a curve, its style.
struct Sweep_plot_legend_entry {
    std::string text;
    bool curve = false;
    unsigned colour = 0;  // 0xRRGGBB
    int marker = 0;       // a QCPScatterStyle::ScatterShape
    int dash = 0;         // a Qt::PenStyle
    // Where the layout put it and the room its text and icon need, in pixels.
    int width = 0, needed_width = 0, left = 0, right = 0;
};

// The legend of a plot drawn by Draw_sweep_plot, in order (after a replot).
std::vector<Sweep_plot_legend_entry> Sweep_plot_legend(QCustomPlot& plot);

// Writes it to a file in the given format (PNG or PDF), offscreen unless
// QT_QPA_PLATFORM names a platform. On failure returns false with the reason.
bool Write_sweep_plot_file(const Sweep_plot& study, const std::string& path, Q_map_format format,
                           std::string& error);

}  // namespace zantroc
