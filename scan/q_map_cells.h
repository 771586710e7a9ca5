// SPDX-License-Identifier: GPL-3.0-or-later
// What the Q map of a scan shows, without the drawing: the settings of its
// title and what became of each pair, kept as the scan goes; whether a scan
// can be drawn at all; the map file's format and size. A headless program
// keeps these during its run and hands them to the map only at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/expected.h"
#include "scan/best_point_search.h"
#include "scan/scan_grid.h"
#include "scan/scan_record.h"

namespace zantroc {

// What a map shows of a scan, and nothing more: the settings of its title and
// five bytes a pair (what became of it, and the Q of an admitted one).
struct Q_map_cells {
    enum Kind : std::uint8_t { Admitted, Over_limit, Not_solved };

    Scan_grid grid;  // of the run
    std::vector<std::uint8_t> kind;  // per pair handled, in scan order
    std::vector<float> Q;            // per pair: an admitted one's Q, else 0
    std::optional<std::size_t> best;  // index of the best point
    double best_Q = 0;                // its Q, exactly
    bool finished = false;

    // Pairs handled.
    std::size_t Count() const { return kind.size(); }
};

// The cells of a record.
Q_map_cells Q_map_cells_of(const Scan_record& record);

// Fills cells while the scan goes, as Record_keeper fills a record.
class Q_map_cells_keeper : public Scan_observer {
public:
    Q_map_cells_keeper(Q_map_cells& cells, const Scan_grid& grid);
    void Pair_handled(const Scan_pair& pair, const Solver_result& result, const Pair_verdict& verdict) override;
    void Finish() { cells_.finished = true; }

private:
    Q_map_cells& cells_;
};

// The size of a map file: pixels of a PNG, points of a PDF page.
inline constexpr int Q_map_width = 1000;
inline constexpr int Q_map_height = 750;

enum class Q_map_format { Png, Pdf };

// PDF when the name ends in ".pdf" (any case), PNG otherwise.
Q_map_format Q_map_format_for(std::string_view file_name);

// Whether a record can be drawn: it fails with the reason when it holds no
// pair.
Expected<> Q_map_drawable(const Scan_record& record);
Expected<> Q_map_drawable(const Q_map_cells& cells);

}  // namespace zantroc
