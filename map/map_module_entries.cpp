// SPDX-License-Identifier: GPL-3.0-or-later
// The entries of the map module (map/map_module.h), its one exported symbol.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "io/io_errors.h"
#include "map/front_plot.h"
#include "map/map_module.h"
#include "map/optimize_plot.h"
#include "map/q_map.h"
#include "map/sweep_plot.h"
#include "map/uncertainty_plot.h"

namespace {

// The caller owns the application through an untyped pointer and must hand it back to
// Stop_application, as Map_application does in its destructor.
void* Start_application(const char* program, void (*on_fatal)() noexcept) {
    return new zantroc::Q_map_application(program, on_fatal);
}

void Stop_application(void* application) { delete static_cast<zantroc::Q_map_application*>(application); }

// The qualified call reaches the drawing function, not this wrapper of the same name.
zantroc::Expected<std::string> Render_q_map(const zantroc::Q_map_cells& cells, zantroc::Q_map_format format) {
    std::string bytes, error;
    if (!zantroc::Render_q_map(cells, format, bytes, error)) return zantroc::Fail(error, zantroc::Failure_kind::Internal);
    return bytes;
}

// A plot drawn by `draw` into a file of memory, whose bytes are read back.
// The drawing's own reason would name that file, not the user's: its failure
// says what could not be drawn.
zantroc::Expected<std::string> Drawn_in_memory(const std::function<bool(const std::string& path)>& draw) {
    // The file has no name on disk, and its memory is freed once its last descriptor is closed.
    const int memory = memfd_create("zantroc-plot", MFD_CLOEXEC);
    if (memory < 0) return zantroc::Fail(std::string("the plot could not be drawn: ") + zantroc::System_error_text(errno));
    // The drawing functions take a path, and this one opens the same memory file again while
    // `memory` stays open for reading back.
    const bool drawn = draw("/proc/self/fd/" + std::to_string(memory));
    std::string bytes;
    char buf[65536];
    while (drawn) {
        // Reading at the count of bytes already held needs no seek. With full reads, a file of
        // 150000 bytes is read at 0, 65536 and 131072 (18928 bytes); the read at 150000 gives 0
        // and ends the loop.
        const ssize_t n = pread(memory, buf, sizeof buf, static_cast<off_t>(bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    close(memory);
    // An empty file counts as a failure even when the drawing reported success.
    if (!drawn || bytes.empty()) return zantroc::Fail("the plot could not be drawn", zantroc::Failure_kind::Internal);
    return bytes;
}

// Capturing by reference holds because Drawn_in_memory calls the lambda before it returns.
zantroc::Expected<std::string> Draw_sweep_plot(const zantroc::Sweep_plot& study, zantroc::Q_map_format format) {
    return Drawn_in_memory([&](const std::string& path) {
        std::string ignored;
        return zantroc::Write_sweep_plot_file(study, path, format, ignored);
    });
}

zantroc::Expected<std::string> Draw_optimize_plot(const zantroc::Optimize_plot& search, zantroc::Q_map_format format) {
    return Drawn_in_memory([&](const std::string& path) {
        std::string ignored;
        return zantroc::Write_optimize_plot_file(search, path, format, ignored);
    });
}

zantroc::Expected<std::string> Draw_front_plot(const zantroc::Front_plot& front, zantroc::Q_map_format format) {
    return Drawn_in_memory([&](const std::string& path) {
        std::string ignored;
        return zantroc::Write_front_plot_file(front, path, format, ignored);
    });
}

zantroc::Expected<std::string> Draw_uncertainty_plot(const zantroc::Uncertainty_plot& picture,
                                                     zantroc::Q_map_format format) {
    return Drawn_in_memory([&](const std::string& path) {
        std::string ignored;
        return zantroc::Write_uncertainty_plot_file(picture, path, format, ignored);
    });
}

// The values are matched to the fields of Map_module_entries by position, so a new field needs its
// value at the same place here; one left off the end would be a null pointer.
constexpr zantroc::Map_module_entries Entries = {
    sizeof(zantroc::Map_module_entries), zantroc::Map_module_version, &Start_application, &Stop_application,
    &Render_q_map, &Draw_sweep_plot, &Draw_optimize_plot, &Draw_front_plot, &Draw_uncertainty_plot};

}  // namespace

// C linkage keeps the name unmangled, as dlsym looks it up by Map_module_symbol, and default
// visibility exports it even where the build hides symbols. The table is static, so the pointer
// holds as long as the module stays loaded.
extern "C" __attribute__((visibility("default"))) const zantroc::Map_module_entries* zantroc_map_module_entries() {
    return &Entries;
}
