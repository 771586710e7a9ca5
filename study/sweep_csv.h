// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV of a design study (RFC 4180, CR LF line ends, reals with 17
// significant digits): one column per swept setting, then the outcome, the
// edges of the window that the best pair lies on, the error, the best pair and point, the plant built on it, and the counts of
// pairs; one row per combination, in combination order.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/expected.h"
#include "study/axes.h"
#include "study/sweep_engine.h"

namespace zantroc {

// "solution", "no_solution", "error".
std::string_view Combination_outcome_name(Combination_outcome o);

// A number of a combination's result, by its column's name: a field of the
// best pair, Q, a field of the point, a quantity of the plant, a count of
// pairs. The names that can be required, searched for and plotted, in every
// program: the study's number columns.
struct Result_quantity {
    std::string_view name;
    std::string_view unit;  // "W", "W/m^2", "m^3", "ratio", "pairs" ...
    double (*value)(const Combination_result&);
    // Of the reactor's geometry: formed from the radius and the model's
    // parameters alone, one value over all the pairs of a radius.
    bool geometry = false;
};
// All of them, in the order of the columns; nullptr for no such name.
const std::vector<Result_quantity>& Result_quantities();
const Result_quantity* Find_result_quantity(std::string_view name);

// The columns after the swept settings' ones, with their units: the outcome,
// the edge, the error, then the result quantities.
const std::vector<Column>& Sweep_result_column_table();
// Their names.
const std::vector<std::string_view>& Sweep_result_columns();

// The header line (with its CR LF).
std::string Sweep_csv_header(const std::vector<Sweep_axis>& axes);

// The row of one combination (with its CR LF): its values as given, then its
// result.
std::string Sweep_csv_row(const std::vector<std::string>& values, const Combination_result& result);

// The fields of one CSV line (without its line end), quotes undone; nullopt
// when the line is not well formed.
std::optional<std::vector<std::string>> Split_csv_line(std::string_view line);

// The part of an earlier file of the same study that can be kept: the header
// and the complete rows that follow it (a row counts once its CR LF is
// written; a torn last row is dropped). The file is taken piece by piece, so
// that a long study is never held whole in memory.
class Kept_rows {
public:
    Kept_rows(const std::vector<Sweep_axis>& axes, std::uint64_t combinations);

    // The next bytes of the file. Fails with the reason when the file is not
    // one of this study (its header, or the values of a row, differ from this
    // study's), after which nothing more is taken.
    Expected<> Take(std::string_view bytes);

    std::uint64_t rows() const { return rows_; }    // complete rows so far
    std::uint64_t bytes() const { return bytes_; }  // the length that can be kept

    // The longest row the file may hold.
    static constexpr std::size_t Longest_row = 1 << 20;

private:
    Expected<> Take_line(std::string_view line);

    const std::vector<Sweep_axis>& axes_;
    std::uint64_t combinations_;
    std::string header_, line_;
    bool header_done_ = false;
    std::uint64_t rows_ = 0, bytes_ = 0;
    std::size_t columns_;
};

// The kept part of a whole content at once.
struct Kept_part {
    std::uint64_t rows = 0, bytes = 0;
};
Expected<Kept_part> Kept_part_of(std::string_view content, const std::vector<Sweep_axis>& axes,
                                 std::uint64_t combinations);

}  // namespace zantroc
