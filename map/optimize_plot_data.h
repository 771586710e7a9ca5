// SPDX-License-Identifier: GPL-3.0-or-later
// What the picture of a search of zantroc-optimize shows (map/optimize_plot.h
// draws it): the points it evaluated over the (nD, E_inj) plane at the
// optimum's other settings, coloured by the objective, with the optimum
// marked; and the best objective against the number of points evaluated.
// Plain data, no Qt: the program gathers it during its search.
#pragma once

#include <string>
#include <vector>

namespace zantroc {

struct Optimize_plot_point {
    double nD = 0;         // m^-3
    double E_inj_keV = 0;  // keV
    bool counts = false;   // else evaluated but not counted (not solved, over a limit, a requirement)
    double value = 0;      // counts: the objective, in the unit of the picture
};

struct Optimize_plot {
    std::string title;        // the search, as the command line gives it
    std::string plane;        // the optimum's other settings, "WR, Kovrizhnikh, rp-dm=39, he3=0"
    std::string objective;    // the objective's label with its unit, "Q = Pfusion / Pinput"
    std::string unit;         // the objective's unit on the plot, "MW"; "" for a ratio
    std::string note;         // said beside the optimum, "no plant of the domain pays"; or ""
    std::vector<Optimize_plot_point> points;  // in that plane (of a long search, every K-th)
    Optimize_plot_point optimum;
    // The best objective after each point evaluated, in the order of
    // evaluation (the first entries of a search that has found none yet are
    // missing: `first_counted` is the count before the first).
    std::vector<double> best;
    std::size_t first_counted = 0;
    // Empty: best[k] is the best after point first_counted + k + 1. Else
    // (a long search, its curve thinned) the point (from 1) after which
    // each best[k] holds, the last one the search's last point.
    std::vector<double> best_at;
};

inline constexpr int Optimize_plot_width = 1200;
inline constexpr int Optimize_plot_height = 600;

}  // namespace zantroc
