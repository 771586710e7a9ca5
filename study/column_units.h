// SPDX-License-Identifier: GPL-3.0-or-later
// Every column of the files the programs write, with its unit, as one table:
// the columns of zantroc-cli's CSV and of the study's CSV, drawn from the
// field tables, in markdown (docs/studies.md) and in roff (the man pages).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zantroc {

struct Column_units_row {
    std::string_view name;
    std::string_view unit;  // "" for a text column
    bool in_pairs_csv;      // zantroc-cli --csv
    bool in_study_csv;      // zantroc-sweep
};

// zantroc-cli's columns in their order, then those only the study has, in
// its order.
std::vector<Column_units_row> Column_units_rows();

// The table, each line ending in "\n".
std::string Column_units_markdown();
std::string Column_units_roff();

}  // namespace zantroc
