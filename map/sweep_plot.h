// The picture of a design study: the best Q against one swept setting, one
// curve per combination of the other swept settings, and a second panel with
// the plant's net electric power Pe_plant in MW. Combinations without a
// solution, or that ended in an error, are marked on the setting's axis.
#pragma once

#include <string>
#include <vector>

#include "map/q_map.h"

namespace zantroc {

struct Sweep_plot_point {
    double x = 0;            // the swept setting's value
    bool solution = false;   // else no solution, or an error
    bool error = false;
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

// Draws the study on `plot`, replacing whatever it showed.
void Draw_sweep_plot(QCustomPlot& plot, const Sweep_plot& study);

// Writes it to a file in the given format (PNG or PDF), offscreen unless
// QT_QPA_PLATFORM names a platform. On failure returns false with the reason.
bool Write_sweep_plot_file(const Sweep_plot& study, const std::string& path, Q_map_format format,
                           std::string& error);

}  // namespace zantroc
