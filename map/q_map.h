// The Q map of a scan: a heat map of Q = Pfusion / Pinput over nD (x, in
// 1e19 m^-3) and E_inj (y, in keV), drawn with QCustomPlot. Admitted points
// are coloured by Q on a colour scale; points over a limit and points not
// solved take two neutral greys; the best point is marked and labelled with
// its Q; the run's settings make the title.
//
// The same drawing serves a file (the headless program) and a window (the
// plot widget can be shown as it is, with hover tooltips attached).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "scan/scan_record.h"

class QCustomPlot;

namespace zantroc {

// The size of a map file: pixels of a PNG, points of a PDF page.
inline constexpr int Q_map_width = 1000;
inline constexpr int Q_map_height = 750;

enum class Q_map_format { Png, Pdf };

// PDF when the name ends in ".pdf" (any case), PNG otherwise.
Q_map_format Q_map_format_for(std::string_view file_name);

// The text of the reason a record cannot be drawn (it holds no pair), or
// nothing when it can.
std::optional<std::string> Q_map_refusal(const Scan_record& record);

// Draws the map of `record` on `plot`, replacing whatever it showed. A record
// without any pair is refused (Q_map_refusal) and leaves the plot unchanged;
// returns false then.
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

// Writes the map of `record` to a file in the given format, Q_map_width x
// Q_map_height. Creates the Qt application if the program has none (on the
// offscreen platform unless QT_QPA_PLATFORM names another), and leaves the C
// locale for numbers. On failure returns false with the
// reason in `error`.
bool Write_q_map_file(const Scan_record& record, const std::string& path, Q_map_format format,
                      std::string& error);

}  // namespace zantroc
