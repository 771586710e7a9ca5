// SPDX-License-Identifier: GPL-3.0-or-later
// What the picture of zantroc-uncertainty shows (map/uncertainty_plot.h
// draws it): a histogram of each chosen output over the samples with an
// admitted point, its 5, 50 and 95 % quantiles marked and, for Pe_plant, the
// zero line and the probability that the plant pays; with the sensitivity,
// the first-order and total indices of one output with their intervals.
// Plain data, no Qt.
#pragma once

#include <string>
#include <vector>

namespace zantroc {

struct Uncertainty_histogram {
    std::string label;           // the quantity and its unit: "Pe_plant (MW)"
    std::vector<double> values;  // the samples with an admitted point
    double q05 = 0, q50 = 0, q95 = 0;
    bool zero_line = false;      // Pe_plant: where the plant starts to pay
    std::string note;            // in the legend: "P(Pe_plant > 0) = 0.75 (0.72 to 0.78)"
};

struct Uncertainty_index_bar {
    std::string parameter;
    double S = 0, S_low = 0, S_high = 0, T = 0, T_low = 0, T_high = 0;
};

struct Uncertainty_plot {
    std::string title;  // the sample: its count, sampling, seed and distributions
    std::vector<Uncertainty_histogram> histograms;
    std::string indices_of;  // the output the bars are of; "" for none
    std::vector<Uncertainty_index_bar> indices;  // ranked
};

inline constexpr int Uncertainty_plot_panel_width = 520;
inline constexpr int Uncertainty_plot_height = 560;
inline int Uncertainty_plot_width(const Uncertainty_plot& p) {
    const int panels = static_cast<int>(p.histograms.size()) + (p.indices.empty() ? 0 : 1);
    return Uncertainty_plot_panel_width * (panels > 0 ? panels : 1);
}

}  // namespace zantroc
