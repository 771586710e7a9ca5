// SPDX-License-Identifier: GPL-3.0-or-later
#include "uq/uncertainty_study.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>

#include "io/c_format.h"
#include "scan/report.h"
#include "scan/scan_grid.h"
#include "study/sweep_csv.h"

namespace zantroc {

namespace {

// Turns a plan of uncertain parameters into model runs, and their results into statistics and
// text. The design draws its points once, in its constructor, and builds the settings of any row
// from them on demand; Sweep offers those rows to the runner. An outcome sized to the design's
// rows takes each result under its row number, and only when it is filled does
// Summarize_uncertainty reduce it. Summary_lines and Sensitivity_notes then word the summary,
// which must come from the same design, since the plan tells them whether indices are present. Row
// numbers tie it all together.
constexpr unsigned Bootstrap_resamples = 1000;

// Takes the position from the pointer itself, so d.parameter must point into
// Model_parameter_table; a copy of an entry would not do. The same position selects the slot in
// Settings_values' parameters.
std::size_t Parameter_index(const Distribution& d) {
    return static_cast<std::size_t>(d.parameter - Model_parameter_table);
}

// A number as the summary shows it: six significant digits.
std::string Shown(double v) {
    return C_format("%.6g", v);
}

// Never cuts: a text as long as the column or longer comes back whole, with no space after it.
std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// "above 0", "above 0 and at most 1": the range without its "a decimal
// number ".
std::string Range_words(Parameter_range range) {
    const std::string text = Range_text(range);
    const std::string lead = "a decimal number ";
    // A range text that does not begin with the lead is kept whole, so a change of wording there
    // costs a longer line and loses nothing.
    return text.compare(0, lead.size(), lead) == 0 ? text.substr(lead.size()) : text;
}

}  // namespace

Uncertainty_design::Uncertainty_design(Uncertainty_plan plan) : plan_(std::move(plan)) {
    // Counted from plan_, since the argument has been moved from by now.
    k_ = static_cast<unsigned>(plan_.uncertain.size());
    if (plan_.sensitivity) {
        // The design draws 2k coordinates per sample and asks for n (k + 2) runs: 3 parameters and
        // 1024 samples make 5120 rows. Whether design_ is set is what Values and Matrix later go
        // by.
        design_ = Make_saltelli_design(plan_.sampling, plan_.seed, k_, plan_.samples);
        rows_ = design_->Rows();
    } else {
        // Without the sensitivity each sample is one row of k_ coordinates, and a row number is a
        // sample number.
        points_ = Unit_points(plan_.sampling, plan_.seed, k_, plan_.samples);
        rows_ = plan_.samples;
    }
}

std::vector<std::string> Uncertainty_design::Values(std::size_t r) const {
    // Both sources store a row as k_ adjacent coordinates in the order of plan_.uncertain, so u[i]
    // belongs to parameter i. The row r must be below rows_.
    const double* u = design_ ? design_->Row(r) : points_.data() + r * k_;
    std::vector<std::string> values;
    // Each coordinate is strictly between 0 and 1, as Quantile requires. The value goes on as text
    // that reads back to the same double, so nothing is lost on the way into the settings.
    for (unsigned i = 0; i < k_; ++i) values.push_back(Shortest_text(plan_.uncertain[i].Quantile(u[i])));
    return values;
}

Settings_values Uncertainty_design::Settings_values_of(std::size_t r) const {
    Settings_values v = plan_.fixed;
    const std::vector<std::string> values = Values(r);
    // Written after the copy of the fixed settings, so a drawn value replaces a fixed one of the
    // same parameter.
    for (unsigned i = 0; i < k_; ++i) v.parameters[Parameter_index(plan_.uncertain[i])] = values[i];
    if (plan_.at_pair) {
        // Equal ends shrink the window to the one pair, whatever window the fixed settings gave.
        v.nd_min = v.nd_max = (*plan_.at_pair)[0];
        v.einj_min = v.einj_max = (*plan_.at_pair)[1];
    }
    return v;
}

std::string Uncertainty_design::Matrix(std::size_t r) const {
    if (!design_) return "";
    // Rows run in blocks of plan_.samples, in the order of Saltelli_design::Row. With 4 samples,
    // row 9 gives m = 2, the block in which the first uncertain parameter's column comes from B.
    const std::size_t m = r / plan_.samples;
    if (m == 0) return "A";
    if (m == 1) return "B";
    return std::string("AB:") + plan_.uncertain[m - 2].parameter->name;
}

Sweep_settings Uncertainty_design::Sweep() const {
    // The settings are built when a row is asked for, not held for all rows. The function keeps a
    // pointer to this design, which must therefore outlive the sweep and stay where it is.
    return Sweep_settings{rows_, [this](std::size_t c) { return Build_run_settings(Settings_values_of(c)); }};
}

const std::vector<Output_quantity>& Output_quantities() {
    // Built once and not changed afterwards: the summaries keep pointers to its entries. The order
    // matters too, as Pe_plant is found by its position 1, both below and in
    // Summarize_uncertainty.
    static const std::vector<Output_quantity> quantities = [] {
        std::vector<Output_quantity> q;
        auto unit_of = [](std::string_view name) {
            for (const Column& c : Sweep_result_column_table())
                if (c.name == name) return std::string(c.unit);
            return std::string();
        };
        for (std::string_view name : {"Q", "Pe_plant", "nD", "E_inj_keV", "SHP", "SNP", "Beta", "Vreactor", "Ye", "Gpa"})
            q.push_back({name, unit_of(name), 1});
        // Replaces the table's unit together with the scale, so the two must change together: a
        // raw value of 2.5e8 becomes 250 MW. Mean, sd and quantiles are then in MW as well.
        q[1].unit = "MW";
        q[1].scale = 1e-6;
        return q;
    }();
    return quantities;
}

double Output_value(const Output_quantity& q, const Combination_result& r) {
    // NaN marks a row without a value; the summaries leave it out and the index estimator drops
    // its design row.
    if (r.outcome != Combination_outcome::Solution) return std::numeric_limits<double>::quiet_NaN();
    double v = std::numeric_limits<double>::quiet_NaN();
    // The name is looked up in each table of fields in turn. A name found in none of them leaves
    // NaN, which reads like a row without a solution.
    if (q.name == Q_column.name) v = r.best.Q;
    for (const Pair_field& f : Pair_fields)
        if (q.name == f.name) v = f.value(r.pair);
    for (const Operating_point_field& f : Operating_point_fields)
        if (q.name == f.name) v = r.best.point.*f.member;
    for (const Plant_sizing_field& f : Plant_sizing_fields)
        if (q.name == f.name) v = r.sizing.*f.member;
    // A scale of 1 returns the model's value bit for bit; any other product is formed in extended
    // and rounded once to double.
    return q.scale == 1 ? v : static_cast<double>(static_cast<long double>(v) * static_cast<long double>(q.scale));
}

// One column per quantity, indexed by row, so that a column can go to the index estimator as it
// stands. A row that is never taken counts as having no solution.
Uncertainty_outcome::Uncertainty_outcome(std::size_t rows)
    : values(Output_quantities().size(), std::vector<double>(rows, std::numeric_limits<double>::quiet_NaN())),
      outcomes(rows, Combination_outcome::No_solution) {}

void Uncertainty_outcome::Take(std::size_t r, const Combination_result& result) {
    // The columns have their full size from the start, so results may come in any order, and those
    // of different rows write to different elements.
    outcomes[r] = result.outcome;
    for (std::size_t q = 0; q < values.size(); ++q) values[q][r] = Output_value(Output_quantities()[q], result);
}

Uncertainty_summary Summarize_uncertainty(const Uncertainty_design& design, const Uncertainty_outcome& outcome) {
    const Uncertainty_plan& plan = design.Plan();
    Uncertainty_summary s;
    // With the sensitivity, only rows 0 to samples - 1 are summarised here. The rows of B and AB_i
    // serve the indices alone, since an AB_i row shares most of its inputs with a row of A.
    s.samples = plan.samples;  // with the sensitivity, the rows of A
    std::size_t pays = 0;
    const std::size_t pe = 1;  // Pe_plant in Output_quantities
    for (std::size_t r = 0; r < s.samples; ++r) {
        if (outcome.outcomes[r] == Combination_outcome::No_solution) ++s.no_solution;
        if (outcome.outcomes[r] == Combination_outcome::Error) ++s.errors;
        // A sample without a solution holds NaN, which an ordered comparison
        // would flag as an invalid operation.
        if (!std::isnan(outcome.values[pe][r]) && outcome.values[pe][r] > 0) ++pays;
    }
    // Taken over all samples, solved or not: of 1000 samples with 900 solved and 450 above 0, p is
    // 0.45 and not 0.5.
    s.pays = Wilson_interval(pays, s.samples);
    const auto& quantities = Output_quantities();
    for (std::size_t q = 0; q < quantities.size(); ++q) {
        // Summarize sorts its values and must get no NaN, so they are filtered for each quantity;
        // its count tells how many were left.
        std::vector<double> solved;
        for (std::size_t r = 0; r < s.samples; ++r)
            if (!std::isnan(outcome.values[q][r])) solved.push_back(outcome.values[q][r]);
        // The indices need the unfiltered column instead, as the estimator finds A, B and AB_i by
        // position. Every quantity passes the same seed, so those with the same number of usable
        // rows redraw the same positions.
        Quantity_summary qs{&quantities[q], Summarize(std::move(solved)), std::nullopt};
        if (plan.sensitivity)
            qs.indices = Estimate_sobol_indices(outcome.values[q], static_cast<unsigned>(plan.uncertain.size()),
                                                plan.samples, plan.seed, Bootstrap_resamples);
        s.quantities.push_back(std::move(qs));
    }
    return s;
}

std::string Evaluations_note(const Uncertainty_design& design) {
    const Uncertainty_plan& plan = design.Plan();
    std::string text = std::to_string(design.Rows()) + " evaluations";
    if (plan.sensitivity)
        text += ": a Saltelli design of " + std::to_string(plan.samples) + " x (" +
                std::to_string(plan.uncertain.size()) + " + 2)";
    // With 1024 samples of 3 parameters at a pair: "5120 evaluations: a Saltelli design of 1024 x
    // (3 + 2), one pair each".
    text += plan.at_pair ? ", one pair each" : ", a Calculation of the window each";
    return text;
}

std::string Distribution_words(const Distribution& d) {
    // The unit before the distribution, whose numbers it is of: "(T)" after
    // it would read as the total index.
    std::string words = d.parameter->name;
    // Tests for an empty unit, in which case the text is just NAME ~ uniform(0.3,0.45). The unit
    // must not be null.
    if (*d.parameter->unit) words += std::string(" in ") + d.parameter->unit;
    return words + " ~ " + d.text;
}

std::vector<std::string> Summary_lines(const Uncertainty_design& design, const Uncertainty_summary& s) {
    const Uncertainty_plan& plan = design.Plan();
    std::vector<std::string> lines;
    lines.push_back("Samples: " + std::to_string(plan.samples) + ", sampling " + std::string(Sampling_name(plan.sampling)) +
                    (plan.sampling == Sampling::Sobol ? " (Sobol' points, random digital shift)" : " (Mersenne twister)") +
                    ", seed " + std::to_string(plan.seed));
    for (const Distribution& d : plan.uncertain) {
        std::string line = "Uncertain: " + Distribution_words(d);
        // Only these two are cut to the range; the other kinds must lie within it already.
        if (d.kind == Distribution_kind::Normal || d.kind == Distribution_kind::Lognormal)
            line += ", truncated to " + Range_words(d.parameter->range);
        lines.push_back(line);
    }
    if (plan.at_pair) {
        // The pair holds grid indices, not physical values: an energy index of 12 is shown as 120
        // keV.
        lines.push_back("Each sample: the one pair n=" + std::to_string((*plan.at_pair)[0]) +
                        " e=" + std::to_string((*plan.at_pair)[1]) + " (nD " + Shown(Scan_grid::nD_of((*plan.at_pair)[0])) +
                        " m^-3, E_inj " + std::to_string(10 * (*plan.at_pair)[1]) + " keV)");
    } else {
        lines.push_back("Each sample: the point of the best Q in its window (a Calculation per sample)");
    }
    if (plan.sensitivity)
        lines.push_back("Design: " + Evaluations_note(design) + "; the quantities below are over its " +
                        std::to_string(plan.samples) + " samples of matrix A");
    // Errors are counted apart but leave no value either. Of 1000 samples, 40 without a solution
    // and 2 errors leave the quantities 958.
    const std::size_t without = s.no_solution + s.errors;
    std::string none = "No admitted point: " + std::to_string(s.no_solution) + " of " + std::to_string(s.samples) +
                       " samples";
    if (s.errors) none += ", and " + std::to_string(s.errors) + " ended in an error";
    if (without) none += "; the quantities are over the other " + std::to_string(s.samples - without);
    lines.push_back(none);
    // The widths 12, 10 and 14 must match those of the rows below, or the columns drift apart.
    std::string head = Padded("Quantity", 12) + Padded("Unit", 10);
    for (const char* c : {"mean", "sd", "5 %", "50 %", "95 %"}) head += Padded(c, 14);
    while (!head.empty() && head.back() == ' ') head.pop_back();
    lines.push_back(head);
    for (const Quantity_summary& q : s.quantities) {
        std::string line = Padded(std::string(q.quantity->name), 12) + Padded(q.quantity->unit, 10);
        // An empty summary is all zeros, which would read as measured values, so words take their
        // place.
        if (q.summary.count == 0) {
            lines.push_back(line + "no sample with an admitted point");
            continue;
        }
        for (double v : {q.summary.mean, q.summary.sd, q.summary.q05, q.summary.q50, q.summary.q95})
            line += Padded(Shown(v), 14);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    lines.push_back(C_format("P(Pe_plant > 0) = %.4f, 95 %% interval %.4f to %.4f (Wilson), over all %zu samples",
                             s.pays.p, s.pays.low, s.pays.high, s.samples) +
                    (without ? " (one with no admitted point does not pay)" : ""));
    // Everything below dereferences q.indices, which is set only with the sensitivity.
    if (!plan.sensitivity) return lines;
    // The bootstrap takes the rows as independent draws: Sobol' points'
    // estimates are surer than that, often by far.
    lines.push_back("Sensitivity: Sobol' indices, first order S (Saltelli 2010) and total T (Jansen), 95 % intervals from " +
                    std::to_string(Bootstrap_resamples) + " bootstrap resamples" +
                    (plan.sampling == Sampling::Sobol ? " (as of independent draws: wider than the error of Sobol' points)"
                                                      : "") +
                    "; ranked by T");
    std::string still, unused;  // the outputs that do not spread; those without two usable rows
    for (const Quantity_summary& q : s.quantities) {
        const Sobol_indices& x = *q.indices;
        std::string title = std::string(q.quantity->name) + ":";
        if (!x.Shares_out()) {
            // Fewer than two rows also leave the variance 0, so the row count is tested first to
            // tell missing values from an output that stays the same.
            std::string& list = x.rows < 2 ? unused : still;
            list += (list.empty() ? "" : ", ") + std::string(q.quantity->name);
            continue;
        }
        // Says on how many rows the indices rest, since one evaluation without an admitted point,
        // even in a B or AB_i row, drops the whole row.
        if (x.rows < plan.samples)
            title += " over the " + std::to_string(x.rows) + " design rows whose every evaluation has an admitted point";
        lines.push_back(title);
        const std::vector<std::size_t> order = Ranked_by_total(x);
        for (std::size_t rank = 0; rank < order.size(); ++rank) {
            // The rank is only the place in the list; the input number finds both the index and
            // the parameter's name, as inputs follow the order of plan.uncertain.
            const std::size_t input = order[rank];
            const Sobol_index& i = x.inputs[input];
            lines.push_back(C_format("  %zu %-22s S %7.4f (%7.4f to %7.4f)  T %7.4f (%7.4f to %7.4f)", rank + 1,
                                     plan.uncertain[input].parameter->name, i.S, i.S_low, i.S_high, i.T, i.T_low,
                                     i.T_high));
        }
    }
    if (!still.empty()) lines.push_back("No spread to share out: " + still);
    if (!unused.empty())
        lines.push_back("No indices, fewer than 2 design rows whose every evaluation has an admitted point: " + unused);
    return lines;
}

// Gathers cautions in three passes, so the notes come in a fixed order: indices from few rows,
// indices outside 0 to 1 beyond their interval, and first places not settled. Outputs with nothing
// to share out are passed over in each.
std::vector<std::string> Sensitivity_notes(const Uncertainty_design& design, const Uncertainty_summary& s) {
    const Uncertainty_plan& plan = design.Plan();
    std::vector<std::string> notes;
    if (!plan.sensitivity) return notes;
    // The outputs of too few rows, those of the same rows in one note.
    std::vector<std::pair<std::size_t, std::vector<std::string_view>>> few;
    for (const Quantity_summary& q : s.quantities) {
        const Sobol_indices& x = *q.indices;
        if (!x.Shares_out() || x.rows >= Sobol_rows_enough) continue;
        // Grouped by the row count: two outputs of 40 rows each share one note, and the groups
        // keep the order in which their first output came.
        auto same = std::find_if(few.begin(), few.end(), [&x](const auto& f) { return f.first == x.rows; });
        if (same == few.end()) same = few.insert(few.end(), {x.rows, {}});
        same->second.push_back(q.quantity->name);
    }
    for (const auto& [rows, names] : few) {
        std::string list;
        // Joins the names as "Q", "Q and SHP" or "Q, SHP and Ye".
        for (std::size_t i = 0; i < names.size(); ++i)
            list += std::string(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + std::string(names[i]);
        notes.push_back("the indices of " + list + " rest on " + std::to_string(rows) + " design row" +
                        (rows == 1 ? "" : "s") + ", fewer than " + std::to_string(Sobol_rows_enough) +
                        ": their intervals are rough and an index may fall outside 0 to 1; more samples make them surer");
    }
    // An index lies within 0 and 1: one outside beyond its interval has an
    // error greater than the interval says.
    for (const Quantity_summary& q : s.quantities) {
        const Sobol_indices& x = *q.indices;
        if (!x.Shares_out()) continue;
        for (std::size_t input : Ranked_by_total(x)) {
            const Sobol_index& i = x.inputs[input];
            const char* name = plan.uncertain[input].parameter->name;
            for (const auto& [which, value, low, high] :
                 {std::tuple{"S", i.S, i.S_low, i.S_high}, std::tuple{"T", i.T, i.T_low, i.T_high}}) {
                // The whole interval must lie outside. An S of -0.08 with -0.12 to -0.02 is noted,
                // while one with -0.12 to 0.03 is not. T is a mean of squares over the variance,
                // so it can only be found above 1.
                const char* side = high < 0 ? "below 0" : low > 1 ? "above 1" : nullptr;
                if (!side) continue;
                notes.push_back(C_format("%s of %s for %s is %.4f, %s beyond its 95 %% interval (%.4f to %.4f): an index "
                                         "lies within 0 and 1, so its error is greater than the interval says",
                                         which, name, std::string(q.quantity->name).c_str(), value, side, low, high));
            }
        }
    }
    // Which matters most is settled only when the first's interval of T is
    // apart from the second's.
    for (const Quantity_summary& q : s.quantities) {
        const Sobol_indices& x = *q.indices;
        // With a single input there is no order[1] to compare.
        if (!x.Shares_out() || x.inputs.size() < 2) continue;
        const std::vector<std::size_t> order = Ranked_by_total(x);
        const Sobol_index &first = x.inputs[order[0]], &second = x.inputs[order[1]];
        // Intervals that just touch count as overlapping. A first T from 0.50 and a second up to
        // 0.48 are settled; a second up to 0.55 brings the note. Only the first two ranks are
        // compared.
        if (first.T_low > second.T_high) continue;
        notes.push_back(C_format("which of %s and %s matters more for %s is not settled: their intervals of T overlap "
                                 "(%.4f to %.4f, %.4f to %.4f)",
                                 plan.uncertain[order[0]].parameter->name, plan.uncertain[order[1]].parameter->name,
                                 std::string(q.quantity->name).c_str(), first.T_low, first.T_high, second.T_low,
                                 second.T_high));
    }
    return notes;
}

}  // namespace zantroc
