// The picture of a search of zantroc-optimize (its data, without Qt, is
// map/optimize_plot_data.h): on the left the evaluated points over the
// (nD, E_inj) plane at the optimum's other settings, coloured by the
// objective with a colour scale, those that do not count in grey, the
// optimum ringed; on the right the best objective against the points
// evaluated.
#pragma once

#include <string>

#include "map/optimize_plot_data.h"
#include "map/q_map.h"

namespace zantroc {

void Draw_optimize_plot(QCustomPlot& plot, const Optimize_plot& search);

// Draws the picture into `path`, PNG or PDF, Optimize_plot_width x
// Optimize_plot_height; false with the reason in `error`.
bool Write_optimize_plot_file(const Optimize_plot& search, const std::string& path, Q_map_format format,
                              std::string& error);

}  // namespace zantroc
