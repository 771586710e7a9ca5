// The CSV of zantroc-optimize (RFC 4180, CR LF line ends, reals with 17
// significant digits): one row per evaluated point, in the order of
// evaluation: its round, the varied settings, the pair, and what its one-pair
// Calculation found, as a study's row writes it; then whether it counted.
#pragma once

#include <string>
#include <vector>

#include "optimize/optimize_problem.h"

namespace zantroc {

// A CSV write that failed. `text` is "cannot write NAME: reason".
struct Csv_error {
    std::string text;
};

class Optimize_csv {
public:
    // Writes to `fd` (named `what` in an error), the header first, about 64
    // KiB at a time.
    Optimize_csv(const Optimize_problem& problem, const Optimize_domain& domain, int fd, std::string what);

    // The column names.
    static std::vector<std::string> Columns(const Optimize_problem& problem);

    void Row(unsigned round, const Lattice_point& p, const Combination_result& result, const Lattice_score& score);
    void Flush();  // raises Csv_error

private:
    void Put(const std::string& line);

    const Optimize_problem& problem_;
    const Optimize_domain& domain_;
    int fd_;
    std::string what_, buffer_;
};

}  // namespace zantroc
