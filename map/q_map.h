// SPDX-License-Identifier: GPL-3.0-or-later
// The Q map of a scan: a heat map of Q = Pfusion / Pinput over nD (x, in
// 1e19 m^-3) and E_inj (y, in keV), drawn with QCustomPlot. Admitted points
// are coloured by Q on a colour scale; points over a limit and points not
// solved take two neutral greys; the best point is marked and labelled with
// its Q; the run's settings make the title.
//
// The same drawing serves a file (the headless program, through the map
// module: map/map_module.h) and a window (the plot widget can be shown as it
// is, with hover tooltips attached). What a map shows of a scan, kept without
// Qt, is scan/q_map_cells.h.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "scan/q_map_cells.h"
#include "scan/scan_record.h"

class QCustomPlot;

namespace zantroc {

// Draws the map of `record` on `plot`, replacing whatever it showed. A record
// without any pair is refused (Q_map_drawable) and leaves the plot unchanged;
// returns false then.
bool Draw_q_map(QCustomPlot& plot, const Q_map_cells& cells);
bool Draw_q_map(QCustomPlot& plot, const Scan_record& record);

// The entry of the cell under plot coordinates (x in 1e19 m^-3, y in keV), if
// the record holds one there.
std::optional<std::size_t> Q_map_entry_at(const Scan_record& record, double x, double y);

// The text shown when hovering an entry's cell: nD, E_inj, outcome, Q and
// E_equi.
std::string Q_map_entry_text(const Scan_record& record, std::size_t index);

// Shows the entry text as a tooltip while the mouse moves over a cell of a
// plot drawn by Draw_q_map. `record` must outlive the plot.
void Attach_q_map_tooltips(QCustomPlot& plot, const Scan_record& record);

// The Qt application that drawing a map file needs, for a program without a
// window: on the offscreen platform unless QT_QPA_PLATFORM names another, with
// the C locale kept for numbers and Qt's notices (not its critical messages)
// kept off standard error. Start it before any long work: a platform that
// cannot start (a display that cannot be reached, a platform that does not
// exist) is then found at once. Qt would abort the process there, and on any
// later fatal error of its own; instead `on_fatal` runs (it must be
// async-signal-safe, e.g. Remove_temporaries), the message "<program>: ..."
// naming the platform goes to standard error, and the process exits with
// status 1.
class Q_map_application {
public:
    Q_map_application(const char* program, void (*on_fatal)() noexcept);
    ~Q_map_application();
    Q_map_application(const Q_map_application&) = delete;
    Q_map_application& operator=(const Q_map_application&) = delete;

    // The platform Qt runs on.
    std::string Platform() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The bytes of the map file of `cells` in the given format, Q_map_width x
// Q_map_height, drawn in memory (the program writes them where it wants).
// Needs a Qt application (Q_map_application). On failure returns false with
// the reason in `error`.
bool Render_q_map(const Q_map_cells& cells, Q_map_format format, std::string& bytes, std::string& error);

// Writes the map of `record` to a file in the given format, as Output_file
// writes a file. Starts a Q_map_application if the program has no Qt
// application. On failure returns false with the reason in `error`.
bool Write_q_map_file(const Scan_record& record, const std::string& path, Q_map_format format,
                      std::string& error);

}  // namespace zantroc
