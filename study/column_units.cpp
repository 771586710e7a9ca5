// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/column_units.h"

#include <algorithm>

#include "scan/scan_record.h"
#include "study/sweep_csv.h"

namespace zantroc {

namespace {

// Merges two column tables into one list of rows and renders it as a markdown or a roff table.
// Both renderers call Column_units_rows and keep its order, so their rows match. Units pass
// through Unit_text in both, but only the roff one escapes dashes.
std::string Unit_text(std::string_view unit) { return unit.empty() ? "text" : std::string(unit); }

// In roff a dash that must stay one is written \-.
std::string Roff(std::string_view text) {
    std::string s;
    for (char c : text) s += c == '-' ? std::string("\\-") : std::string(1, c);
    return s;
}

}  // namespace

std::vector<Column_units_row> Column_units_rows() {
    std::vector<Column_units_row> rows;
    const std::vector<Column>& study = Sweep_result_column_table();
    const auto in_study = [&study](std::string_view name) {
        return std::any_of(study.begin(), study.end(), [name](const Column& c) { return c.name == name; });
    };
    // A column in both tables takes its unit from this one.
    for (const Column& c : Scan_csv_columns()) rows.push_back({c.name, c.unit, true, in_study(c.name)});
    for (const Column& c : study) {
        // Also sees the rows this loop added, so a name repeated in the study gets one row.
        const bool listed =
            std::any_of(rows.begin(), rows.end(), [&c](const Column_units_row& r) { return r.name == c.name; });
        if (!listed) rows.push_back({c.name, c.unit, false, true});
    }
    return rows;
}

std::string Column_units_markdown() {
    std::string s = "| Column | Unit | `zantroc-cli --csv` | `zantroc-sweep` |\n|---|---|---|---|\n";
    for (const Column_units_row& r : Column_units_rows())
        s += "| `" + std::string(r.name) + "` | " + Unit_text(r.unit) + " | " + (r.in_pairs_csv ? "yes" : "") +
             " | " + (r.in_study_csv ? "yes" : "") + " |\n";
    return s;
}

std::string Column_units_roff() {
    // This text does not pass through Roff, so its dashes are escaped by hand.
    std::string s = ".TS\nl l c c.\nColumn\tUnit\tzantroc\\-cli\tzantroc\\-sweep\n_\n";
    // A false flag leaves its cell empty, but the tabs stay, so later cells keep their column.
    for (const Column_units_row& r : Column_units_rows())
        s += Roff(r.name) + "\t" + Roff(Unit_text(r.unit)) + "\t" + (r.in_pairs_csv ? "yes" : "") + "\t" +
             (r.in_study_csv ? "yes" : "") + "\n";
    s += ".TE\n";
    return s;
}

}  // namespace zantroc
