// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/front_plot_data.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zantroc {

bool Front_plot_log_scale(double lo, double hi) { return lo > 0 && hi > Front_plot_log_span * lo; }

void Thin_front_cloud(Front_plot& plot, const std::vector<Front_plot_point>& cloud) {
    const double inf = std::numeric_limits<double>::infinity();
    double x_lo = inf, x_hi = -inf, y_lo = inf, y_hi = -inf;
    auto finite = [](const Front_plot_point& p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    auto include = [&](const Front_plot_point& p) {
        if (!finite(p)) return;
        x_lo = std::min(x_lo, p.x), x_hi = std::max(x_hi, p.x);
        y_lo = std::min(y_lo, p.y), y_hi = std::max(y_hi, p.y);
    };
    for (const Front_plot_point& p : plot.front) include(p);
    for (const Front_plot_point& p : cloud) include(p);
    plot.log_x = Front_plot_log_scale(x_lo, x_hi);
    plot.log_y = Front_plot_log_scale(y_lo, y_hi);
    plot.cloud.clear();
    plot.cloud_count = cloud.size();
    if (!(x_lo <= x_hi)) return;
    // A value's cell along one axis: its share of the extent on the axis's
    // scale, the greatest value in the last cell.
    auto cell = [](double v, double lo, double hi, bool log, int cells) {
        const double a = log ? std::log(v) : v, l = log ? std::log(lo) : lo, h = log ? std::log(hi) : hi;
        if (!(h > l)) return 0;
        return std::clamp(static_cast<int>((a - l) / (h - l) * cells), 0, cells - 1);
    };
    std::vector<bool> taken(static_cast<std::size_t>(Front_cloud_columns) * Front_cloud_rows, false);
    for (const Front_plot_point& p : cloud) {
        if (!finite(p)) continue;
        const std::size_t k =
            static_cast<std::size_t>(cell(p.y, y_lo, y_hi, plot.log_y, Front_cloud_rows)) * Front_cloud_columns +
            static_cast<std::size_t>(cell(p.x, x_lo, x_hi, plot.log_x, Front_cloud_columns));
        if (taken[k]) continue;
        taken[k] = true;
        plot.cloud.push_back(p);
    }
}

}  // namespace zantroc
