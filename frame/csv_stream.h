// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV of a run, streamed: each pair's row goes to the file as the scan
// handles it, about 64 KiB at a time (Csv_writer), so that its memory does
// not grow with the scan.
#pragma once

#include <optional>
#include <string>

#include "io/csv_writer.h"
#include "scan/best_point_search.h"
#include "scan/scan_record.h"

namespace zantroc {

class Csv_stream : public Scan_observer {
public:
    // Writes to `fd`; `what` names it in the error. The header row comes first.
    Csv_stream(int fd, std::string what);
    // Writes to `out` (an output bundle's), the header row first.
    explicit Csv_stream(Csv_writer& out);

    void Pair_handled(const Scan_pair& pair, const Solver_result& result, const Pair_verdict& verdict) override;

    // Writes what is still buffered. Raises Csv_write_error.
    void Flush();

    static constexpr std::size_t Chunk = Csv_writer::Chunk;

private:
    std::optional<Csv_writer> own_;
    Csv_writer& out_;
};

}  // namespace zantroc
