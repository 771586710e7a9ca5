// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV of zantroc-optimize (RFC 4180, CR LF line ends, reals with 17
// significant digits): one row per evaluated point, in the order of
// evaluation: its round, the varied settings, the pair, and what its one-pair
// Calculation found, as a study's row writes it; then whether it counted,
// and for a front of two objectives whether it is on the front. That is
// known only once every point is evaluated: the rows are held in a
// temporary file till then, so that memory does not grow with them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "io/csv_writer.h"
#include "search/optimize_problem.h"

namespace zantroc {

class Optimize_csv {
public:
    // Writes to `out`, the header first. Raises Csv_write_error.
    Optimize_csv(const Optimize_problem& problem, const Optimize_domain& domain, Csv_writer& out);

    // The column names.
    static std::vector<std::string> Columns(const Optimize_problem& problem);

    void Row(unsigned round, const Lattice_point& p, const Combination_result& result, const Lattice_score& score);
    // For a front: writes the rows held, each with its `front` column
    // (on_front[k] for the k-th row). Raises Csv_write_error.
    void Finish_front(const std::vector<bool>& on_front);

private:
    struct File_closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, File_closer> held_;  // the rows of a front, till it is known
    const Optimize_problem& problem_;
    const Optimize_domain& domain_;
    Csv_writer& out_;
};

}  // namespace zantroc
