// SPDX-License-Identifier: GPL-3.0-or-later
// The map module: the drawing of the headless programs, a shared object that
// they load at run time (dlopen) only when a map or a plot is asked for, so
// that a run that draws nothing loads no Qt library at all. The programs keep
// what a map shows without Qt (scan/q_map_cells.h, map/sweep_plot_data.h) and
// reach the drawing only through the table of entries below.
//
// The module, zantroc-map.so, is looked for in one place relative to the
// running program's own file (/proc/self/exe): ../lib/zantroc/map/ from its
// folder, as installed (bin/ and lib/zantroc/map/ under the prefix) and in the
// build folder (cli/ and sweep/ beside lib/zantroc/map/).
#pragma once

#include <cstddef>
#include <string>

#include "io/expected.h"
#include "map/front_plot_data.h"
#include "map/optimize_plot_data.h"
#include "map/sweep_plot_data.h"
#include "map/uncertainty_plot_data.h"
#include "scan/q_map_cells.h"

namespace zantroc {

// Changed with every change of the table or of the types it passes.
inline constexpr unsigned Map_module_version = 7;

// Each drawing entry gives the file's bytes, drawn in memory, or the failure:
// the program writes them to its file itself, so that a file that cannot be
// written is told as its own error and a FIFO is written through the one
// descriptor opened for it.
struct Map_module_entries {
    std::size_t size;  // sizeof(Map_module_entries) in the module's build
    unsigned version;  // Map_module_version of the module's build
    // A Q_map_application (map/q_map.h) started for `program`, and its end.
    void* (*start_application)(const char* program, void (*on_fatal)() noexcept);
    void (*stop_application)(void* application);
    // Render_q_map (map/q_map.h).
    Expected<std::string> (*render_q_map)(const Q_map_cells& cells, Q_map_format format);
    // Write_sweep_plot_file (map/sweep_plot.h) and Write_optimize_plot_file
    // (map/optimize_plot.h), into memory.
    Expected<std::string> (*draw_sweep_plot)(const Sweep_plot& study, Q_map_format format);
    Expected<std::string> (*draw_optimize_plot)(const Optimize_plot& search, Q_map_format format);
    // Write_front_plot_file (map/front_plot.h), into memory.
    Expected<std::string> (*draw_front_plot)(const Front_plot& front, Q_map_format format);
    // Write_uncertainty_plot_file (map/uncertainty_plot.h), into memory.
    Expected<std::string> (*draw_uncertainty_plot)(const Uncertainty_plot& picture, Q_map_format format);
};

// The one symbol the module exports: a function of C linkage, taking nothing
// and returning its entries (const Map_module_entries*).
inline constexpr const char* Map_module_symbol = "zantroc_map_module_entries";

// False in a build without Qt (ZANTROC_BUILD_GUI off): it has no module.
bool Map_module_built();

// Where this program looks for the module; fails when its own file cannot be
// found.
Expected<std::string> Map_module_path();

// Loads the module, once in a process (it is never unloaded: Qt is not made
// to be). Fails with the file that cannot be loaded and why, or a module of
// another build.
Expected<const Map_module_entries*> Load_map_module();

// A Q_map_application of the module, for as long as this object lives.
class Map_application {
public:
    Map_application(const Map_module_entries& module, const char* program, void (*on_fatal)() noexcept)
        : module_(module), application_(module.start_application(program, on_fatal)) {}
    ~Map_application() { module_.stop_application(application_); }
    Map_application(const Map_application&) = delete;
    Map_application& operator=(const Map_application&) = delete;

private:
    const Map_module_entries& module_;
    void* application_;
};

}  // namespace zantroc
