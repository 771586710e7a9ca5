// The picture of a design study: the best Q against one swept setting, one
// curve per combination of the other swept settings, and a second panel with
// the plant's net electric power Pe_plant in MW. Combinations without a
// solution, or that ended in an error, are marked on the setting's axis. The
// study's data, without Qt, is map/sweep_plot_data.h.
#pragma once

#include <string>

#include "map/q_map.h"
#include "map/sweep_plot_data.h"

namespace zantroc {

// Draws the study on `plot`, replacing whatever it showed.
void Draw_sweep_plot(QCustomPlot& plot, const Sweep_plot& study);

// Writes it to a file in the given format (PNG or PDF), offscreen unless
// QT_QPA_PLATFORM names a platform. On failure returns false with the reason.
bool Write_sweep_plot_file(const Sweep_plot& study, const std::string& path, Q_map_format format,
                           std::string& error);

}  // namespace zantroc
