// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/run_outputs.h"

#include <unistd.h>

#include <cstdint>

#include "frame/csv_stream.h"
#include "frame/progress_line.h"
#include "map/map_module.h"
#include "scan/q_map_cells.h"
#include "scan/scan_grid.h"

namespace zantroc {

// Collects what one scan yields beside its console lines. Open builds the sinks that were asked
// for, Pair_handled feeds each pair to them and keeps the best point, and Finish draws the map and
// hands it to the output bundle. End_of_run comes before the caller closes the lines, on failed
// runs too.
struct Run_outputs::Parts {
    std::unique_ptr<Output_bundle> files;
    std::optional<std::string> map_name;
    std::optional<Csv_stream> csv;
    Q_map_cells cells;
    std::optional<Q_map_cells_keeper> cells_keeper;
    Progress_state progress;  // pairs done of the scan, the best Q so far
    std::optional<Scan_pair> best;
    std::optional<Operating_point> best_point;
};

// Defined here because unique_ptr can delete Parts only where the type is complete.
Run_outputs::~Run_outputs() = default;

Expected<std::unique_ptr<Run_outputs>> Run_outputs::Open(const Asked& asked, const Run_settings& settings) {
    std::unique_ptr<Run_outputs> out(new Run_outputs);
    out->parts_ = std::make_unique<Parts>();
    Parts& p = *out->parts_;
    // A map of no pair is refused before anything is loaded.
    if (asked.picture) {
        if (!Map_module_built())
            return Fail("--map is not available: this zantroc-cli was built without Qt (ZANTROC_BUILD_GUI off)");
        p.map_name = asked.picture;
        // The keeper refers to cells in the heap-held Parts, whose address stays the same when the
        // returned pointer moves.
        p.cells_keeper.emplace(p.cells, Scan_grid(settings));
        if (p.cells.grid.Count() == 0) {
            // The drawable check gives the more exact reason; the general text below covers an
            // empty grid that it accepts.
            if (auto drawable = Q_map_drawable(p.cells); !drawable) return Failure{drawable.failure()};
            return Fail("no Q map: the scan has no pair");
        }
    }
    auto files = Output_bundle::Open(asked, "zantroc-cli", "--map");
    if (!files) return Failure{files.failure()};
    p.files = std::move(*files);
    if (Csv_writer* csv = p.files->Csv()) p.csv.emplace(*csv);
    if (Progress_line* line = p.files->Progress()) {
        p.progress.total = Scan_grid(settings).Count();
        line->Show(p.progress, true);
        // On the terminal of the lines too: erased before each of them is
        // written, drawn again after.
        if (!p.files->Csv_to_stdout() && isatty(1) == 1) Console().Before_write = [line] { line->Clear(); };
    }
    return out;
}

Text_writer& Run_outputs::Lines() { return parts_->files->Lines(); }

const std::optional<Scan_pair>& Run_outputs::Best() const { return parts_->best; }

const std::optional<Operating_point>& Run_outputs::Best_point() const { return parts_->best_point; }

void Run_outputs::Pair_handled(const Scan_pair& pair, const Solver_result& result, const Pair_verdict& verdict) {
    Parts& p = *parts_;
    if (p.csv) p.csv->Pair_handled(pair, result, verdict);
    if (p.cells_keeper) p.cells_keeper->Pair_handled(pair, result, verdict);
    // Pair, operating point and Q change together, so the notes and the progress line speak of the
    // same point.
    if (verdict.improved) p.best = pair, p.best_point = result.point, p.progress.best = verdict.Q;
    // Counted before the line is shown: the first pair already reads as 1 done.
    ++p.progress.done;
    if (Progress_line* line = p.files->Progress()) line->Show(p.progress);
}

void Run_outputs::Flush() {
    // Throws Csv_write_error on failure, so the caller runs it inside its try block.
    if (parts_->csv) parts_->csv->Flush();
}

void Run_outputs::End_of_run() {
    if (Progress_line* line = parts_->files->Progress()) line->Clear();
    Lines().Before_write = nullptr;
}

Expected<> Run_outputs::Finish() {
    Parts& p = *parts_;
    std::optional<std::string> map;
    if (p.map_name) {
        p.cells_keeper->Finish();
        auto drawn = p.files->Drawing()->render_q_map(p.cells, Q_map_format_for(*p.map_name));
        // Returning here leaves the bundle unfinished, so a failed drawing replaces no target, not
        // even the CSV.
        if (!drawn) return Failure{drawn.failure()};
        map = std::move(*drawn);
    }
    // Without a map asked for, map is still empty here.
    return p.files->Finish(map);
}

}  // namespace zantroc
