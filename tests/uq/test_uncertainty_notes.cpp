// SPDX-License-Identifier: GPL-3.0-or-later
// What is said beside the Sobol' indices: the outputs whose indices rest on
// too few design rows, an index outside 0 to 1 beyond its interval, a first
// rank that its interval does not settle, and the outputs without indices
// told apart from those that do not spread.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "uq/uncertainty_study.h"

namespace zantroc {
namespace {

Uncertainty_design Design(bool sensitivity) {
    Uncertainty_plan plan;
    for (const char* text : {"thermal-efficiency=uniform(0.3,0.45)", "field=normal(5,0.25)"}) {
        auto d = Parse_uncertain(text);
        EXPECT_TRUE(d) << text;
        plan.uncertain.push_back(*d);
    }
    plan.samples = 128;
    plan.sensitivity = sensitivity;
    return Uncertainty_design(plan);
}

// Every output's indices those of `x`, but for the outputs named in `other`,
// which have `y`.
Uncertainty_summary Summary_of(const Sobol_indices& x, const std::vector<std::string_view>& other = {},
                               const Sobol_indices& y = {}) {
    Uncertainty_summary s;
    s.samples = 128;
    for (const Output_quantity& q : Output_quantities()) {
        const bool is_other = std::find(other.begin(), other.end(), q.name) != other.end();
        s.quantities.push_back({&q, Summarize({1, 2, 3}), is_other ? y : x});
    }
    return s;
}

// Well-placed indices of two inputs over `rows` rows.
Sobol_indices Indices(std::size_t rows, double variance = 1) {
    Sobol_indices x;
    x.rows = rows;
    x.variance = variance;
    x.inputs = {{0.6, 0.5, 0.7, 0.62, 0.55, 0.7}, {0.3, 0.2, 0.4, 0.31, 0.25, 0.35}};
    return x;
}

std::string Few(const std::string& outputs, std::size_t rows) {
    return "the indices of " + outputs + " rest on " + std::to_string(rows) + " design rows, fewer than 64: their " +
           "intervals are rough and an index may fall outside 0 to 1; more samples make them surer";
}

TEST(SensitivityNotes, TooFewRowsIndicesOutsideZeroToOneAndUnsettledRanks) {
    const Uncertainty_design design = Design(true);
    const std::string all = "Q, Pe_plant, nD, E_inj_keV, SHP, SNP, Beta, Vreactor, Ye and Gpa";
    Sobol_indices beyond = Indices(200);
    beyond.inputs[1].S = -0.0312, beyond.inputs[1].S_low = -0.05, beyond.inputs[1].S_high = -0.002;
    beyond.inputs[0].T = 1.18, beyond.inputs[0].T_low = 1.05, beyond.inputs[0].T_high = 1.3;
    Sobol_indices within = Indices(200);  // outside 0 to 1, but not beyond the intervals
    within.inputs[1].S = -0.01, within.inputs[1].S_low = -0.05, within.inputs[1].S_high = 0.03;
    within.inputs[0].T = 1.02, within.inputs[0].T_low = 0.95, within.inputs[0].T_high = 1.1;
    Sobol_indices overlap = Indices(200);
    overlap.inputs[1].T = 0.63, overlap.inputs[1].T_low = 0.54, overlap.inputs[1].T_high = 0.7;
    struct Case {
        const char* what;
        Uncertainty_summary summary;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {"enough rows", Summary_of(Indices(64)), {}},
        {"one row too few", Summary_of(Indices(63)), {Few(all, 63)}},
        // The outputs of the same rows in one note, in the summary's order.
        {"two counts of rows", Summary_of(Indices(31), {"nD", "Gpa"}, Indices(40)),
         {Few("Q, Pe_plant, E_inj_keV, SHP, SNP, Beta, Vreactor and Ye", 31), Few("nD and Gpa", 40)}},
        {"one output of too few rows", Summary_of(Indices(500), {"Ye"}, Indices(2)), {Few("Ye", 2)}},
        // No indices to doubt: no spread, or fewer than two rows.
        {"no spread", Summary_of(Indices(10, 0)), {}},
        {"one row", Summary_of(Indices(1)), {}},
        {"beyond the intervals", Summary_of(Indices(200), {"Pe_plant"}, beyond),
         {"T of thermal-efficiency for Pe_plant is 1.1800, above 1 beyond its 95 % interval (1.0500 to 1.3000): an "
          "index lies within 0 and 1, so its error is greater than the interval says",
          "S of field for Pe_plant is -0.0312, below 0 beyond its 95 % interval (-0.0500 to -0.0020): an index lies "
          "within 0 and 1, so its error is greater than the interval says"}},
        {"outside within the intervals", Summary_of(Indices(200), {"Pe_plant"}, within), {}},
        // Ranked by T, field first: its interval reaches the other's.
        {"the first two ranks overlap", Summary_of(Indices(200), {"Ye"}, overlap),
         {"which of field and thermal-efficiency matters more for Ye is not settled: their intervals of T overlap "
          "(0.5400 to 0.7000, 0.5500 to 0.7000)"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Sensitivity_notes(design, c.summary), c.notes) << c.what;
    // Without the sensitivity there are no indices and nothing to say.
    Uncertainty_summary plain = Summary_of(Indices(3));
    for (Quantity_summary& q : plain.quantities) q.indices.reset();
    EXPECT_TRUE(Sensitivity_notes(Design(false), plain).empty());
}

// An output of fewer than two usable rows has no indices: it is not one
// that does not spread. The parameters' lines above them.
TEST(SensitivityNotes, NoIndicesToldApartFromNoSpread) {
    const Uncertainty_design design = Design(true);
    const std::vector<std::string> lines =
        Summary_lines(design, Summary_of(Indices(1), {"nD", "E_inj_keV"}, Indices(128, 0)));
    ASSERT_GE(lines.size(), 4u);
    // Each parameter's unit before its distribution, the truncation after.
    EXPECT_EQ(lines[1], "Uncertain: thermal-efficiency ~ uniform(0.3,0.45)");
    EXPECT_EQ(lines[2], "Uncertain: field in T ~ normal(5,0.25), truncated to above 0");
    // A window's Calculation keeps its point of the best Q, not of the best Pe_plant.
    EXPECT_EQ(lines[3], "Each sample: the point of the best Q in its window (a Calculation per sample)");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Sensitivity: Sobol' indices, first order S (Saltelli 2010) and total T (Jansen), 95 % intervals "
                        "from 1000 bootstrap resamples (as of independent draws: wider than the error of Sobol' points); "
                        "ranked by T"),
              lines.end());
    EXPECT_EQ(lines[lines.size() - 2], "No spread to share out: nD, E_inj_keV");
    EXPECT_EQ(lines.back(),
              "No indices, fewer than 2 design rows whose every evaluation has an admitted point: Q, Pe_plant, SHP, "
              "SNP, Beta, Vreactor, Ye, Gpa");
}

}  // namespace
}  // namespace zantroc
