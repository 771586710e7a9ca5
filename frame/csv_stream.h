// The CSV of a run, streamed: each pair's row goes to the file as the scan
// handles it, about 64 KiB at a time, so that its memory does not grow with
// the scan.
#pragma once

#include <string>

#include "scan/best_point_search.h"
#include "scan/scan_record.h"

namespace zantroc {

// A CSV write that failed: ends the run. `text` is "cannot write NAME: reason".
struct Csv_write_error {
    std::string text;
};

class Csv_stream : public Scan_observer {
public:
    // Writes to `fd`; `what` names it in the error. The header row comes first.
    Csv_stream(int fd, std::string what);

    void Pair_handled(const Scan_pair& pair, const Solver_result& result, const Pair_verdict& verdict) override;

    // Writes what is still buffered. Raises Csv_write_error.
    void Flush();

    static constexpr std::size_t Chunk = 65536;

private:
    int fd_;
    std::string what_, buffer_;
};

}  // namespace zantroc
