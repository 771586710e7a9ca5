// SPDX-License-Identifier: GPL-3.0-or-later
// The picture of a front of two objectives of zantroc-optimize (its data,
// without Qt, is map/front_plot_data.h): the first objective against the
// second, the other points that count as a grey cloud, the front over them
// as a line of marked points, a few of its points labelled with the varied
// setting that moves most along it, and its knee ringed and named in the
// legend.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "map/front_plot_data.h"
#include "map/q_map.h"

namespace zantroc {

void Draw_front_plot(QCustomPlot& plot, const Front_plot& front);

// The front points that Draw_front_plot labelled on `plot` (indices into
// front.front, in the order the labels were placed), and the labels' boxes
// in pixels; after a replot.
struct Front_plot_label {
    std::size_t point;
    std::string text;
    int left, top, right, bottom;
};
std::vector<Front_plot_label> Front_plot_labels(QCustomPlot& plot);

// Draws the picture into `path`, PNG or PDF, Front_plot_width x
// Front_plot_height; false with the reason in `error`.
bool Write_front_plot_file(const Front_plot& front, const std::string& path, Q_map_format format,
                           std::string& error);

}  // namespace zantroc
