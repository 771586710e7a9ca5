// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/front_plot_data.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zantroc {

namespace {

bool Finite(const Front_plot_point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The extent of the points, on the scales it calls for; nullopt-like (lo >
// hi) when none is finite.
Front_plot_region Extent(const std::vector<const std::vector<Front_plot_point>*>& sets) {
    const double inf = std::numeric_limits<double>::infinity();
    Front_plot_region r{inf, -inf, inf, -inf};
    for (const auto* points : sets)
        for (const Front_plot_point& p : *points) {
            if (!Finite(p)) continue;
            r.x_lo = std::min(r.x_lo, p.x), r.x_hi = std::max(r.x_hi, p.x);
            r.y_lo = std::min(r.y_lo, p.y), r.y_hi = std::max(r.y_hi, p.y);
        }
    r.log_x = Front_plot_log_scale(r.x_lo, r.x_hi);
    r.log_y = Front_plot_log_scale(r.y_lo, r.y_hi);
    return r;
}

// A value's place along an axis, on its scale.
double At(double v, bool log) { return log ? std::log(v) : v; }

// The share of [lo, hi] that [a, b] covers, on the scale; 1 over a single
// value.
double Share(double a, double b, double lo, double hi, bool log) {
    const double whole = At(hi, log) - At(lo, log);
    return whole > 0 ? (At(b, log) - At(a, log)) / whole : 1.0;
}

// The front's extent [a, b] on one axis reaching towards the worse values,
// within [lo, hi].
void Reach(double& a, double& b, double lo, double hi, bool maximize) {
    const double span = b > a ? (b - a) * Front_plot_reach : (hi - lo) * Front_plot_single_reach;
    if (maximize) a = std::max(lo, a - span);
    else b = std::min(hi, b + span);
}

// A point's cell in the grid over `r`, or -1 outside it.
long Cell(const Front_plot_point& p, const Front_plot_region& r) {
    if (!r.Contains(p)) return -1;
    auto along = [](double v, double lo, double hi, bool log, int cells) {
        const double l = At(lo, log), h = At(hi, log);
        if (!(h > l)) return 0L;
        return static_cast<long>(std::clamp(static_cast<int>((At(v, log) - l) / (h - l) * cells), 0, cells - 1));
    };
    return along(p.y, r.y_lo, r.y_hi, r.log_y, Front_cloud_rows) * Front_cloud_columns +
           along(p.x, r.x_lo, r.x_hi, r.log_x, Front_cloud_columns);
}

}  // namespace

bool Front_plot_log_scale(double lo, double hi) { return lo > 0 && hi > Front_plot_log_span * lo; }

void Thin_front_cloud(Front_plot& plot, const std::vector<Front_plot_point>& cloud) {
    plot.whole = Extent({&plot.front, &cloud});
    plot.cloud.clear();
    plot.cloud_count = cloud.size();
    if (!(plot.whole.x_lo <= plot.whole.x_hi)) {
        plot.whole = plot.near = Front_plot_region{};
        return;
    }
    const Front_plot_region& w = plot.whole;
    Front_plot_region n = Extent({&plot.front});
    if (!(n.x_lo <= n.x_hi)) n = w;
    Reach(n.x_lo, n.x_hi, w.x_lo, w.x_hi, plot.maximize_x);
    Reach(n.y_lo, n.y_hi, w.y_lo, w.y_hi, plot.maximize_y);
    n.log_x = Front_plot_log_scale(n.x_lo, n.x_hi), n.log_y = Front_plot_log_scale(n.y_lo, n.y_hi);
    const double area =
        Share(n.x_lo, n.x_hi, w.x_lo, w.x_hi, w.log_x) * Share(n.y_lo, n.y_hi, w.y_lo, w.y_hi, w.log_y);
    plot.near = area <= Front_plot_zoom_share ? n : w;
    const bool apart = !(plot.near == plot.whole);
    const std::size_t cells = static_cast<std::size_t>(Front_cloud_columns) * Front_cloud_rows;
    std::size_t series = 1;
    for (const Front_plot_point& p : cloud) series = std::max<std::size_t>(series, p.series + 1u);
    std::vector<bool> in_whole(series * cells, false), in_near(apart ? series * cells : 0, false);
    for (const Front_plot_point& p : cloud) {
        if (!Finite(p)) continue;
        bool kept = false;
        const std::size_t first = p.series * cells;
        if (const long c = Cell(p, plot.whole); !in_whole[first + static_cast<std::size_t>(c)])
            in_whole[first + static_cast<std::size_t>(c)] = kept = true;
        if (apart)
            if (const long c = Cell(p, plot.near); c >= 0 && !in_near[first + static_cast<std::size_t>(c)])
                in_near[first + static_cast<std::size_t>(c)] = kept = true;
        if (kept) plot.cloud.push_back(p);
    }
}

}  // namespace zantroc
