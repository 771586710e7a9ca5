// SPDX-License-Identifier: GPL-3.0-or-later
// What zantroc-cli's run feeds besides its console lines: the CSV of every
// pair and the cells of the Q map, each pair as the scan handles it, and the
// progress line, over the frame's output bundle (which prepares the files
// before the first point and replaces them together at the end).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "frame/output_bundle.h"
#include "io/console_writer.h"
#include "io/expected.h"
#include "scan/run_settings.h"
#include "scan/scan_record.h"

namespace zantroc {

class Run_outputs : public Scan_observer {
public:
    using Asked = Output_bundle::Asked;  // picture: the Q map
    // Everything that could fail at the end is checked here: the files, a map
    // of no pair, the map module and its Qt platform.
    static Expected<std::unique_ptr<Run_outputs>> Open(const Asked& asked, const Run_settings& settings);
    ~Run_outputs() override;

    // Where the console lines go: the console, or nowhere when the CSV goes
    // to standard output.
    Text_writer& Lines();
    // The pair of the best point, for the note on the window's edges.
    const std::optional<Scan_pair>& Best() const;
    // The best point's operating point, for the note of the straight pipes.
    const std::optional<Operating_point>& Best_point() const;

    void Pair_handled(const Scan_pair& pair, const Solver_result& result, const Pair_verdict& verdict) override;
    // Writes what the CSV still buffers (Csv_write_error).
    void Flush();
    // The run has ended (the line erased).
    void End_of_run();
    // Completes the files and replaces their targets.
    Expected<> Finish();

private:
    Run_outputs() = default;
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace zantroc
