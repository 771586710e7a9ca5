// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a picture drawn with QCustomPlot to a file, from a headless program:
// the offscreen platform unless the user names one, the C locale kept, and
// only Qt's critical messages shown.
#pragma once

#include <functional>
#include <string>

#include "map/q_map.h"

class QCustomPlot;

namespace zantroc {

// Draws `draw` on a plot of width x height pixels and writes it to `path` as
// PNG or PDF; false, with `error` set, when it cannot be written.
bool Write_plot_file(int width, int height, const std::function<void(QCustomPlot&)>& draw, const std::string& path,
                     Q_map_format format, std::string& error);

}  // namespace zantroc
