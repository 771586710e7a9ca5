// SPDX-License-Identifier: GPL-3.0-or-later
// The picture of zantroc-uncertainty (its data, without Qt, is
// map/uncertainty_plot_data.h): side by side, a histogram of each chosen
// output with its quantiles (and for Pe_plant the zero line, and the
// probability that the plant pays in the legend), then with the sensitivity
// a bar chart of the first-order and total indices with their 95 %
// intervals.
#pragma once

#include <string>

#include "map/q_map.h"
#include "map/uncertainty_plot_data.h"

namespace zantroc {

void Draw_uncertainty_plot(QCustomPlot& plot, const Uncertainty_plot& picture);

// The bins of a histogram of `n` values: about the square root of n, from 5
// to 40.
int Uncertainty_bins(std::size_t n);

bool Write_uncertainty_plot_file(const Uncertainty_plot& picture, const std::string& path, Q_map_format format,
                                 std::string& error);

}  // namespace zantroc
