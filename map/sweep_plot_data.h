// What the picture of a design study shows (map/sweep_plot.h draws it): for
// each combination of the other swept settings a curve of the best Q and of
// the plant's net electric power against one swept setting. Plain data, no
// Qt: the sweep program gathers it during its run.
#pragma once

#include <string>
#include <vector>

namespace zantroc {

struct Sweep_plot_point {
    double x = 0;            // the swept setting's value
    bool solution = false;   // else no solution, or an error
    bool error = false;
    bool edge = false;       // solution: its best pair lies on the edge of its window
    double Q = 0;            // solution only
    double Pe_plant_MW = 0;  // solution only
};

struct Sweep_plot_curve {
    std::string label;  // the other swept settings, "scaling=Bohm"; "" for none
    std::vector<Sweep_plot_point> points;
};

struct Sweep_plot {
    std::string title;   // the study, as the command line gives it
    std::string x_name;  // the swept setting, "rp-dm"
    std::vector<Sweep_plot_curve> curves;
};

inline constexpr int Sweep_plot_width = 1000;
inline constexpr int Sweep_plot_height = 900;

}  // namespace zantroc
