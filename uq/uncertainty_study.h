// SPDX-License-Identifier: GPL-3.0-or-later
// An uncertain design: the fixed settings, the model parameters drawn from
// their distributions, and what each sample evaluates (the best point of the
// window, or one fixed pair). Each sample is a Calculation exactly as
// zantroc-cli runs it with the sample's values as text, all of them in one
// stream over the pool (and the ranks); then the spread of the outputs, the
// probability that the plant pays and, from a Saltelli design, the
// parameters ranked by their Sobol' indices.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/settings_table.h"
#include "study/sweep_engine.h"
#include "uq/distribution.h"
#include "uq/sampling.h"
#include "uq/statistics.h"

namespace zantroc {

struct Uncertainty_plan {
    Settings_values fixed;
    std::vector<Distribution> uncertain;  // each parameter once
    std::size_t samples = 1024;
    std::uint64_t seed = 1;
    Sampling sampling = Sampling::Sobol;
    // The one pair every sample evaluates (density step n, energy step e,
    // as --nd-min and --einj-min take them); none: each sample's window.
    std::optional<std::array<std::int32_t, 2>> at_pair;
    bool sensitivity = false;
};

// The plan's rows: the samples, or with the sensitivity the Saltelli
// design's N (k + 2) evaluations (A, B, then A with each column from B).
class Uncertainty_design {
public:
    explicit Uncertainty_design(Uncertainty_plan plan);

    const Uncertainty_plan& Plan() const { return plan_; }
    std::size_t Rows() const { return rows_; }
    // The uncertain parameters' values of row r, as the shortest decimal
    // text that reads back to the sampled double.
    std::vector<std::string> Values(std::size_t r) const;
    // The settings values of row r: the fixed ones, the row's values, the
    // fixed pair.
    Settings_values Settings_values_of(std::size_t r) const;
    // "A", "B" or "AB:NAME" with the sensitivity, "" without.
    std::string Matrix(std::size_t r) const;
    // The rows as a study's combinations.
    Sweep_settings Sweep() const;

private:
    Uncertainty_plan plan_;
    std::size_t rows_ = 0;
    unsigned k_ = 0;
    std::vector<double> points_;               // without the sensitivity: Rows() x k
    std::optional<Saltelli_design> design_;    // with it
};

// The quantities of a sample's outputs, as the summary and the plot name
// them. Each is a column of the study's CSV (its unit from the same table),
// Pe_plant shown in MW.
struct Output_quantity {
    std::string_view name;  // the CSV's column
    std::string unit;
    double scale = 1;       // the shown value: the column's times this
};
const std::vector<Output_quantity>& Output_quantities();
// The shown value of quantity q of a result, NaN without a solution.
double Output_value(const Output_quantity& q, const Combination_result& r);

// What the samples gave, as the study hands them over.
struct Uncertainty_outcome {
    // values[q][r]: quantity q of row r (NaN: no solution).
    std::vector<std::vector<double>> values;
    std::vector<Combination_outcome> outcomes;
    void Take(std::size_t r, const Combination_result& result);
    explicit Uncertainty_outcome(std::size_t rows);
};

struct Quantity_summary {
    const Output_quantity* quantity;
    Summary summary;
    std::optional<Sobol_indices> indices;
};
struct Uncertainty_summary {
    std::size_t samples = 0;          // the rows summarised (A's with the sensitivity)
    std::size_t no_solution = 0, errors = 0;  // of those, without an admitted point, ended by an error
    Proportion pays;                  // P(Pe_plant > 0) over all samples summarised
    std::vector<Quantity_summary> quantities;
};
Uncertainty_summary Summarize_uncertainty(const Uncertainty_design& design, const Uncertainty_outcome& outcome);

// An uncertain parameter as the summary and the picture's title name it:
// "field in T ~ normal(5,0.25)".
std::string Distribution_words(const Distribution& d);

// The lines of standard output (without line ends).
std::vector<std::string> Summary_lines(const Uncertainty_design& design, const Uncertainty_summary& summary);

// What a reader of the indices should be told beside them, each a note of
// its own: the outputs whose indices rest on fewer than Sobol_rows_enough
// design rows, every index that lies outside 0 to 1 beyond its 95 %
// interval, and the outputs whose first two parameters by T have
// overlapping intervals (which matters most is not settled). None without
// the sensitivity.
std::vector<std::string> Sensitivity_notes(const Uncertainty_design& design, const Uncertainty_summary& summary);

// The evaluations the plan asks for, as said before it starts.
std::string Evaluations_note(const Uncertainty_design& design);

}  // namespace zantroc
