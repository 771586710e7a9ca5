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

#include "sweep/axes.h"
#include "sweep/sweep_engine.h"

namespace zantroc {

// "solution", "no_solution", "error".
std::string_view Combination_outcome_name(Combination_outcome o);

// The columns after the swept settings' ones, with their units: the outcome,
// the error, the best pair, its Q and point, the plant built on it, the counts.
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
// written; a torn last row is dropped). `rows` receives the count, `bytes` the
// length kept. Returns the reason when the file is not one of this study (its
// header, or the values of a row, differ from this study's).
std::optional<std::string> Kept_rows(std::string_view content, const std::vector<Sweep_axis>& axes,
                                     std::uint64_t combinations, std::uint64_t& rows, std::size_t& bytes);

}  // namespace zantroc
