// SPDX-License-Identifier: GPL-3.0-or-later
// The scan loop: the one place where a Calculation walks its grid, density by
// density and energy by energy. The Calculation command, each combination of
// a design study and the optimiser all run their scans through Run_scan; they
// differ only in where the pairs' results come from and where the lines go.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/batch_solver.h"
#include "engine/point_pool.h"
#include "io/console_writer.h"
#include "scan/best_point_search.h"
#include "scan/report.h"
#include "scan/scan_grid.h"

namespace zantroc {

// Where the loop takes the result of each pair: Take(i) is called once for
// each i = 0, 1, ... in scan order, up to the grid's Count() (fewer when the
// scan ends early). The result may carry the error that ended its point.
class Pair_source {
public:
    virtual ~Pair_source() = default;
    virtual Point_outcome Take(std::uint64_t i) = 0;
};

// The pairs of a scan as points first, first + 1, ... of a stream.
class Stream_pairs : public Pair_source {
public:
    explicit Stream_pairs(Point_stream& stream, std::uint64_t first = 0) : stream_(stream), first_(first) {}
    Point_outcome Take(std::uint64_t i) override { return stream_.Take(first_ + i); }

private:
    Point_stream& stream_;
    std::uint64_t first_;
};

// Where a scan stands: before its first density, at a pair (its result
// being taken or its lines written; a density's line counts as its first
// pair's), at a density without pairs (an empty energy range), or at the
// final report.
struct Scan_position {
    enum class Part { Start, Pair, Density, Report };
    Part part = Part::Start;
    Scan_pair pair;  // Pair: the pair; Density: its n and nD
};

// "n 10, e 15 (nD 1e+20 m^-3, E_inj 150 keV)", "n 10 (nD 1e+20 m^-3)",
// "the final report" or "the start of the run".
std::string Position_text(const Scan_position& position);

// What a caller may follow or stop of a scan; all optional.
struct Scan_hooks {
    // Kept up to date as the scan goes: after an error, where it stopped.
    Scan_position* position = nullptr;
    // Told of each pair handled without error, in scan order.
    Scan_observer* observer = nullptr;
    // After each density's lines have been written: densities done out of all.
    std::function<void(unsigned done, unsigned total)> density_done;
    // Looked at before each density, each pair and the report: once it is
    // true the scan stops there, and writes nothing more.
    const std::atomic<bool>* cancel = nullptr;
};

// What a scan found.
struct Scan_outcome {
    bool finished = false;  // its report was written (false: it was cancelled)
    Best_solution best;     // Q = 0: no solution
    Scan_pair best_pair;    // the pair of the best point, when Q > 0
};

// Runs one Calculation over `grid`: clears the floating-point flags, writes
// each density's line, takes the pairs' results from `source` in scan order
// and puts each through the limit test and the Q rule (writing the solver's
// failure lines and the improvement lines), then writes the final report.
// An error (Run_error: a point's own, raised when its pair is reached, or
// one of writing) leaves the function where it arises: the lines written
// stay written, no further pair is taken. Anything `source` or a hook throws
// goes up the same way.
Scan_outcome Run_scan(const Scan_grid& grid, Pair_source& source, Text_writer& out, const Scan_hooks& hooks = {});

}  // namespace zantroc
