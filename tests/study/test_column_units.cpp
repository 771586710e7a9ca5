// SPDX-License-Identifier: GPL-3.0-or-later
// The table of every column with its unit: docs/studies.md and the man pages hold
// exactly what the field tables give, and it lists every column of both CSV
// files with the unit of its table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "scan/report.h"
#include "scan/scan_record.h"
#include "study/column_units.h"
#include "study/sweep_csv.h"
#include "file_support.h"

namespace zantroc {
namespace {

// The text between the line holding `begin` and the line holding `end`.
std::string Between(const std::string& text, const std::string& begin, const std::string& end) {
    const std::size_t b = text.find(begin);
    if (b == std::string::npos) return "<no line holding '" + begin + "'>";
    const std::size_t from = text.find('\n', b) + 1;
    const std::size_t e = text.find(end, from);
    if (e == std::string::npos) return "<no line holding '" + end + "'>";
    return text.substr(from, text.rfind('\n', e) + 1 - from);
}

TEST(ColumnUnits, TheStudiesAndTheManPagesHoldTheTableOfTheFieldTables) {
    const std::string studies = zantroc_test::Read_file(ZANTROC_SOURCE_DIR "/docs/studies.md");
    EXPECT_EQ(Between(studies, "<!-- The table of columns and units", "<!-- End of the table of columns and units"),
              Column_units_markdown())
        << "paste the output of build/sweep/zantroc-column-units --markdown";
    for (const char* page : {"/cli/zantroc-cli.1.in", "/sweep/zantroc-sweep.1.in"}) {
        const std::string text = zantroc_test::Read_file(std::string(ZANTROC_SOURCE_DIR) + page);
        EXPECT_EQ(Between(text, ".\\\" The table of columns and units", ".\\\" End of the table of columns and units"),
                  Column_units_roff())
            << page << ": paste the output of build/sweep/zantroc-column-units --roff";
        // tbl reads the page only when its first line asks for it.
        EXPECT_EQ(text.rfind("'\\\" t\n", 0), 0u) << page;
    }
}

// A solution at pair (n, e) of radius Rp (m), every number of its point
// distinct and growing with `scale` (not in proportion), its plant sized as a Calculation sizes
// it.
Combination_result Solution_at(int n, int e, double scale, double Rp) {
    Combination_result r;
    r.outcome = Combination_outcome::Solution;
    r.pair = Scan_pair{n, e, n * 1e19, e * 1000.0};
    r.best.Q = 1.5 * scale, r.best.nD = r.pair.nD, r.best.E_inj = r.pair.E_inj;
    for (int k = 0; k < Operating_point_field_count; ++k)
        r.best.point.*Operating_point_fields[k].member = (k + scale) * 1e5;
    r.sizing = Size_plant(r.best, Rp);
    r.pairs = static_cast<std::uint64_t>(10 * scale), r.admitted = static_cast<std::uint64_t>(7 * scale);
    r.over_limit = static_cast<std::uint64_t>(2 * scale), r.not_solved = static_cast<std::uint64_t>(scale);
    return r;
}

// The quantities marked as the reactor's geometry are exactly those that
// two different pairs of one radius share, and that another radius changes.
TEST(ResultQuantities, TheGeometryIsWhatThePairsOfARadiusShare) {
    const Combination_result a = Solution_at(14, 50, 1, 4.5), b = Solution_at(20, 61, 2, 4.5),
                             other_radius = Solution_at(14, 50, 1, 3.0);
    std::vector<std::string> geometry;
    for (const Result_quantity& q : Result_quantities()) {
        EXPECT_EQ(q.value(a) == q.value(b), q.geometry) << q.name;
        if (q.geometry) {
            EXPECT_NE(q.value(a), q.value(other_radius)) << q.name;
            geometry.emplace_back(q.name);
        }
    }
    EXPECT_EQ(geometry, (std::vector<std::string>{"r", "W", "L", "H", "Vreactor"}));
}

TEST(ColumnUnits, EveryColumnOfBothFilesOnceWithItsUnit) {
    const auto rows = Column_units_rows();
    const auto find = [&rows](std::string_view name) {
        return std::find_if(rows.begin(), rows.end(), [name](const Column_units_row& r) { return r.name == name; });
    };
    std::size_t in_pairs = 0, in_study = 0;
    for (const Column& c : Scan_csv_columns()) {
        const auto r = find(c.name);
        ASSERT_NE(r, rows.end()) << c.name;
        EXPECT_EQ(r->unit, c.unit) << c.name;
        EXPECT_TRUE(r->in_pairs_csv) << c.name;
    }
    for (const Column& c : Sweep_result_column_table()) {
        const auto r = find(c.name);
        ASSERT_NE(r, rows.end()) << c.name;
        EXPECT_EQ(r->unit, c.unit) << c.name;
        EXPECT_TRUE(r->in_study_csv) << c.name;
    }
    for (const Column_units_row& r : rows) {
        EXPECT_EQ(find(r.name), rows.begin() + (&r - rows.data())) << r.name << " is listed twice";
        in_pairs += r.in_pairs_csv;
        in_study += r.in_study_csv;
    }
    EXPECT_EQ(in_pairs, Scan_csv_columns().size());
    EXPECT_EQ(in_study, Sweep_result_column_table().size());
    // Spot checks against the report's units: the sizing's powers per unit
    // volume but the plant's, the lengths in metres.
    EXPECT_EQ(find("Poutput")->unit, "W/m^3");
    EXPECT_EQ(find("Pe_plant")->unit, "W");
    EXPECT_EQ(find("Vreactor")->unit, "m^3");
    EXPECT_EQ(find("E_inj_keV")->unit, "keV");
}

}  // namespace
}  // namespace zantroc
