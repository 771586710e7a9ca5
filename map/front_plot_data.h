// SPDX-License-Identifier: GPL-3.0-or-later
// What the picture of a front of two objectives shows (map/front_plot.h
// draws it): the first objective against the second, the front as a line of
// marked points over the other points that count, a few front points
// labelled with a varied setting, and the knee. Plain data, no Qt: the
// program gathers it from its search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zantroc {

// A point of the picture, each objective in the unit of its axis.
struct Front_plot_point {
    double x = 0;  // the second objective
    double y = 0;  // the first
    std::uint8_t series = 0;  // into Front_plot::series
    bool operator==(const Front_plot_point&) const = default;
};

// A rectangle of the picture, its bounds included, and the scales its axes
// are drawn on.
struct Front_plot_region {
    double x_lo = 0, x_hi = 1, y_lo = 0, y_hi = 1;
    bool log_x = false, log_y = false;
    bool Contains(const Front_plot_point& p) const {
        return x_lo <= p.x && p.x <= x_hi && y_lo <= p.y && p.y <= y_hi;
    }
    bool operator==(const Front_plot_region&) const = default;
};

struct Front_plot {
    std::string title;             // the search, as the command line gives it
    std::string x_name, y_name;    // the objectives' names, "Vreactor", "Q"
    std::string x_unit, y_unit;    // their axes' units, "m^3", "MW"; "" for a ratio
    std::string x_label, y_label;  // the axes' labels, "Vreactor (m^3)", "Q = Pfusion / Pinput"
    bool maximize_x = false, maximize_y = true;  // which way each objective is better
    // The combinations of the configuration and the scaling the points
    // belong to when either is varied, "WR, Bohm", "SP" (at most
    // Front_plot_series_limit; none when neither is varied): each drawn in
    // its own colour and marker.
    std::vector<std::string> series;
    // The front in its order (by the first objective), each point's value of
    // the setting `labelled` beside it ("" when no setting is varied).
    std::vector<Front_plot_point> front;
    std::string labelled;
    std::vector<std::string> front_labels;
    std::size_t knee = 0;  // into `front`
    // The other points that count, thinned for drawing (Thin_front_cloud):
    // `cloud_count` of them in all.
    std::vector<Front_plot_point> cloud;
    std::uint64_t cloud_count = 0;
    // Every point, and the part of the picture around the front: the front
    // and the points just worse than it (the whole when that part is not
    // markedly smaller).
    Front_plot_region whole, near;
};

inline constexpr std::size_t Front_plot_series_limit = 6;

inline constexpr int Front_plot_width = 1200;
inline constexpr int Front_plot_height = 650;

// Whether an axis over the values lo..hi is drawn on a logarithmic scale:
// when every value is above 0 and they span more than Front_plot_log_span.
inline constexpr double Front_plot_log_span = 30;
bool Front_plot_log_scale(double lo, double hi);

// The part around the front reaches beyond the front's extent on the worse
// side of each axis by this share of that extent (by this share of the
// whole's where the front's is a single value), within the whole; it is
// shown apart from the whole when it covers at most Front_plot_zoom_share
// of the whole's area, on the whole's scales.
inline constexpr double Front_plot_reach = 1.0, Front_plot_single_reach = 0.1, Front_plot_zoom_share = 0.5;

// The cells of the grids over the whole and over the part around the front,
// on their axes' scales, that the cloud is thinned on: about three pixels
// each, finer than a point's mark, so that the thinned cloud covers what the
// whole one does.
inline constexpr int Front_cloud_columns = 300, Front_cloud_rows = 200;

// Sets the regions from the extent of the front and of `cloud`, and keeps
// in plot.cloud the points of `cloud` that are the first of their series in
// a cell of the whole's grid or of the near part's (at most twice
// Front_cloud_columns x Front_cloud_rows points a series, in their order), so
// that no series hides another; cloud_count becomes the number given. Points
// whose values are not finite are left out.
void Thin_front_cloud(Front_plot& plot, const std::vector<Front_plot_point>& cloud);

}  // namespace zantroc
