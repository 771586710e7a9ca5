// The CSV of zantroc-optimize (RFC 4180, CR LF line ends, reals with 17
// significant digits): one row per evaluated point, in the order of
// evaluation: its round, the varied settings, the pair, and what its one-pair
// Calculation found, as a study's row writes it; then whether it counted.
#pragma once

#include <string>
#include <vector>

#include "frame/csv_writer.h"
#include "optimize/optimize_problem.h"

namespace zantroc {

class Optimize_csv {
public:
    // Writes to `out`, the header first. Raises Csv_write_error.
    Optimize_csv(const Optimize_problem& problem, const Optimize_domain& domain, Csv_writer& out);

    // The column names.
    static std::vector<std::string> Columns(const Optimize_problem& problem);

    void Row(unsigned round, const Lattice_point& p, const Combination_result& result, const Lattice_score& score);

private:
    const Optimize_problem& problem_;
    const Optimize_domain& domain_;
    Csv_writer& out_;
};

}  // namespace zantroc
