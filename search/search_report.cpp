// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/search_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "io/c_format.h"
#include "scan/model_parameters.h"
#include "scan/straight_pipes_notes.h"
#include "study/column_units.h"

namespace zantroc {

// A limit of the whole reactor has no number of its own: its bound is read from the model settings
// built for this very point, so varying that parameter moves the bound from point to point. Miss
// and No_point_lines both take the bound from here, which keeps their verdicts on a point the
// same.
double Requirement_bound(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& p,
                         const Requirement& q) {
    if (!q.limit) return q.bound;
    return static_cast<double>(Parameter_value(Build_run_settings(Point_values(problem, domain, p)).model, *q.limit));
}

// Measures how far a point is from meeting the requirements, as a count of those failed and a
// summed shortfall. A result that is no Solution returns with `admitted` still false, which Offer
// takes as nothing to keep. Each requirement's name must be one Report_quantity knows, since its
// value is dereferenced unchecked.
Lattice_miss Miss(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& p,
                  const Combination_result& r) {
    Lattice_miss m;
    if (r.outcome != Combination_outcome::Solution) return m;
    m.admitted = true;
    for (const Requirement& q : problem.requirements) {
        const double v = *Report_quantity(r, q.name), bound = Requirement_bound(problem, domain, p, q);
        // Both comparisons are false for a NaN, so a quantity that is not a number falls through
        // and is counted as failed.
        if (q.at_least ? v >= bound : v <= bound) continue;
        ++m.failed;
        const double by = std::abs(v - bound);
        // The miss is relative to the bound so that quantities in different units can be added:
        // 2.5e6 against "<=2e6" adds 0.25. A bound of zero cannot be divided by, so there the
        // plain difference is added.
        m.shortfall += bound != 0 ? by / std::abs(bound) : by;
        // A quantity that is not a number misses by more than any other.
        if (std::isnan(v)) m.shortfall = INFINITY;
    }
    return m;
}

// Keeps two records as scored points come in: the best of those that count, and the closest of
// those admitted that fail a requirement. The point, its score or miss and its result are replaced
// together, so that what is reported later belongs to one point.
void Search_findings::Offer(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& p,
                            const Lattice_score& score, const Combination_result& r) {
    if (score.counts) {
        if (!best_ || Better(p, score, *best_, best_score_)) best_ = p, best_score_ = score, best_result_ = r;
        return;
    }
    const Lattice_miss m = Miss(problem, domain, p, r);
    // Since a point that is not admitted is turned away here, the closest result is a Solution
    // whenever there is one, and No_point_lines can read its quantities.
    if (!m.admitted) return;
    if (closest_ && !Closer(p, m, *closest_, miss_)) return;
    closest_ = p, miss_ = m, closest_result_ = r;
}


namespace {

// A name without a row gives the empty unit, which Value_text prints as a bare number.
std::string_view Unit_of(std::string_view name) {
    for (const Column_units_row& r : Column_units_rows())
        if (r.name == name) return r.unit;
    return "";
}

// Seventeen significant digits tell any two different doubles apart.
std::string Number(double v) {
    return C_format("%.17g", v);
}

// The best of the other local optima: a power (or a power density) as
// every report shows it, in MW to six figures; any other quantity to 17
// digits, so that a second hill as high as the first shows where they part.
std::string Other_value_text(std::string_view name, double v) {
    const std::string_view unit = Unit_of(name);
    if (unit == "W" || unit == "W/m^2" || unit == "W/m^3") return Value_text(name, v);
    return Number(v);
}

}  // namespace

std::string Quantity_text(std::string_view name, double value) {
    return std::string(name) + " = " + Value_text(name, value);
}

// Powers and power densities are divided by 1e6 and their unit gets the prefix M: 1e8 in W reads
// "100 MW". The units "-" and "ratio" mark plain numbers and are not printed.
std::string Value_text(std::string_view name, double value) {
    const std::string_view unit = Unit_of(name);
    std::string shown;
    if (unit == "W" || unit == "W/m^2" || unit == "W/m^3") {
        shown = C_format("%.6g", value / 1e6) + " M" + std::string(unit);
    } else {
        shown = C_format("%.6g", value);
        if (!unit.empty() && unit != "-" && unit != "ratio") shown += " " + std::string(unit);
    }
    return shown;
}

// Empty until some point has counted. The value goes through Objective_value because a minimised
// quantity is held negated in the score. Only the four lattice coordinates are shown, not the
// combination's words or varied parameters.
std::string Best_so_far(const Optimize_problem& problem, const Search_findings& findings) {
    if (!findings.Any_best()) return "";
    const Lattice_point& p = findings.Best();
    return "best " + problem.objective.name + " " +
           Value_text(problem.objective.name, problem.Objective_value(findings.Best_score())) +
           " at rp-dm=" + std::to_string(p.x[0]) + " he3=" + std::to_string(p.x[1]) + " nd=" + std::to_string(p.x[2]) +
           " einj=" + std::to_string(p.x[3]);
}

// Needs a search that found a best point: `found.best` is dereferenced without a test.
std::string Search_line(const Optimize_problem& problem, const Optimize_domain& domain,
                        const Lattice_search_result& found) {
    const std::string edges = Domain_edges(problem, domain, *found.best);
    // The hills of a quantity minimised are its hollows.
    const std::string one = problem.objective.maximize ? "maximum" : "minimum",
                      many = problem.objective.maximize ? "maxima" : "minima";
    std::string s = "Search: ";
    if (found.exhaustive)
        s += "exhaustive, every one of the " + std::to_string(found.size) +
             " points of the domain evaluated: the optimum of the domain";
    else
        s += std::to_string(found.evaluated) + " points evaluated of " + std::to_string(found.size) +
             " in the domain, " + std::to_string(found.starts) + " starts" +
             (found.columns_walked ? "" : ", sampled and climbed only (more than " +
                                              std::to_string(Lattice_walked_columns) + " columns)") +
             "; local " + one + ": " + (found.local_maximum ? "yes" : "no") +
             // A search that did not evaluate every point proves no more
             // than the local optimum: the line says so, and how to be sure.
             "; not proved the optimum of the domain (--exhaustive evaluates every point)";
    // Unless the search was exhaustive the count covers only the optima it came across, hence
    // "met".
    s += "; " + std::to_string(found.local_maxima) + " local " + (found.local_maxima == 1 ? one : many) +
         (found.exhaustive ? "" : " met");
    if (found.other_maximum)
        s += ", the best of the others " + problem.objective.name + " = " +
             Other_value_text(problem.objective.name, problem.Objective_value(found.other_maximum_score)) + " at " +
             Point_text(problem, domain, *found.other_maximum);
    s += "; on the domain's edge: " + (edges.empty() ? std::string("none") : edges);
    return s;
}

// Gives one line when no point was admitted, otherwise two, the second naming each requirement the
// closest point fails with the value it reached.
std::vector<std::string> No_point_lines(const Optimize_problem& problem, const Optimize_domain& domain,
                                        const Search_findings& findings) {
    if (!findings.Any_closest()) return {"No admitted point in the domain"};
    std::string missed;
    for (const Requirement& q : problem.requirements) {
        const double v = *Report_quantity(findings.Closest_result(), q.name),
                     bound = Requirement_bound(problem, domain, findings.Closest(), q);
        // The same test as in Miss, so a NaN is listed as missed here too.
        if (q.at_least ? v >= bound : v <= bound) continue;
        missed += (missed.empty() ? "" : ", ") + Quantity_text(q.name, v);
    }
    return {"No point meets the requirements", "closest: " + missed + " at " + Point_text(problem, domain, findings.Closest())};
}

std::string Every_point_error(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& first,
                              const std::string& text) {
    return "every point evaluated ended in an error; the first, at " + Point_text(problem, domain, first) + ": " + text +
           ".";
}

// Speaks only when Pe_plant is maximised, where a negative greatest value means a loss at best.
// Zero or NaN gives no note.
std::optional<std::string> Loss_note(const Optimize_problem& problem, const Combination_result& optimum) {
    if (problem.objective.name != "Pe_plant" || !problem.objective.maximize) return std::nullopt;
    const double v = *Report_quantity(optimum, "Pe_plant");
    if (!(v < 0)) return std::nullopt;
    return "no plant of the domain pays: the best Pe_plant is " + Value_text("Pe_plant", v);
}

std::optional<std::string> Ties_note(const Optimize_problem& problem, const Lattice_search_result& found) {
    // The count includes the optimum itself, so 1 means that nothing shares its value.
    if (!found.best || found.ties < 2) return std::nullopt;
    return "the optimum's " + problem.objective.name + " is shared by " +
           std::to_string(found.ties) +
           " points evaluated: the one given is the first in the domain's order (a requirement, or a second"
           " objective for a front, chooses among them)";
}

namespace {

// A rough amount: one decimal below 10, none above.
std::string Rough(double v) {
    // The choice is made before rounding, so 9.96 prints as "10.0" while 12.4 prints as "12".
    return v < 10 ? C_format("%.1f", v) : C_format("%.0f", v);
}

std::string Duration_text(double seconds) {
    constexpr double Hour = 3600, Day = 24 * Hour, Year = 365.25 * Day;
    if (seconds < Hour) return Rough(seconds / 60) + " minutes";
    if (seconds < 2 * Day) return Rough(seconds / Hour) + " hours";
    if (seconds < 2 * Year) return Rough(seconds / Day) + " days";
    return Rough(seconds / Year) + " years";
}

// Decimal units, with GB as the smallest: 3e8 bytes reads "0.3 GB".
std::string Bytes_text(double bytes) {
    if (bytes >= 1e15) return Rough(bytes / 1e15) + " PB";
    if (bytes >= 1e12) return Rough(bytes / 1e12) + " TB";
    return Rough(bytes / 1e9) + " GB";
}

}  // namespace

// Scales the measured round linearly to the whole domain. With 1000 points in 2 s and 9000000 in
// the domain, the share is 9000, giving 18000 s or "5.0 hours"; 100000 bytes of CSV would become
// "0.9 GB".
std::optional<std::string> Long_search_note(std::uint64_t size, bool every_point, const Round_pace& pace,
                                            std::string_view how_to_stop) {
    // With no points there is no pace, and the division below would be by zero.
    if (pace.points == 0) return std::nullopt;
    const double share = static_cast<double>(size) / static_cast<double>(pace.points);
    const double seconds = pace.seconds * share;
    // The CSV's bytes as a plain number beside whether there is one: GCC
    // takes an optional<double> made in a conditional for uninitialised.
    const bool writes_csv = pace.csv_bytes.has_value();
    const double bytes = writes_csv ? *pace.csv_bytes * share : 0;
    // Either the time or the CSV's size is enough for a note; without a CSV the time alone
    // decides.
    if (seconds <= Long_search_seconds && (!writes_csv || bytes <= Large_csv_bytes)) return std::nullopt;
    // Two decimals below a second, so that a round of 0.04 s does not read "0.0 s".
    const std::string took = pace.seconds < 1 ? C_format("%.2f s", pace.seconds) : C_format("%.1f s", pace.seconds);
    std::string text = "the domain holds " + std::to_string(size) + " points: at the first round's pace (" +
                       std::to_string(pace.points) + " points in " + took + ") every one would take about " +
                       Duration_text(seconds);
    if (writes_csv) text += " and write about " + Bytes_text(bytes) + " of CSV";
    text += every_point ? ", and the search evaluates every one"
                        : "; the search evaluates as many as the landscape asks, up to every one";
    return text + " (" + std::string(how_to_stop) + ")";
}

std::optional<std::string> Long_study_note(std::uint64_t pairs, const Round_pace& pace, std::string_view how_to_stop) {
    if (pace.points == 0) return std::nullopt;
    const double seconds = pace.seconds * (static_cast<double>(pairs) / static_cast<double>(pace.points));
    if (seconds <= Long_search_seconds) return std::nullopt;
    const std::string took = pace.seconds < 1 ? C_format("%.2f s", pace.seconds) : C_format("%.1f s", pace.seconds);
    return "the study has " + std::to_string(pairs) + " pairs to solve: at the pace of the first " +
           std::to_string(pace.points) + " (in " + took + ") they would take about " + Duration_text(seconds) + " (" +
           std::string(how_to_stop) + ")";
}

// Must come before the End it is paired with. Once a round has been measured both do nothing, so
// they can be called around every round and only the first is timed.
void Long_search_watch::Begin(std::optional<std::uint64_t> csv_bytes) {
    if (measured_) return;
    start_ = std::chrono::steady_clock::now();
    csv_start_ = csv_bytes.value_or(0);
}

std::optional<std::string> Long_search_watch::End(std::uint64_t points, std::optional<std::uint64_t> csv_bytes) {
    if (measured_) return std::nullopt;
    // Set before the pace is judged, so a first round of zero points also uses up the one
    // measurement and no note follows.
    measured_ = true;
    Round_pace pace;
    pace.points = points;
    pace.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // Only what the round itself added to the CSV counts. The subtraction is unsigned, so the size
    // given here must not be below the one given to Begin.
    if (csv_bytes) pace.csv_bytes = static_cast<double>(*csv_bytes - csv_start_);
    return Long_search_note(size_, every_point_, pace, how_to_stop_);
}

// The configuration and the scaling may each be fixed or varied: it is enough that SP is among the
// configurations and that some scaling was given.
std::optional<std::string> Search_scaling_note(const Optimize_problem& problem) {
    const bool sp = problem.fixed.configuration == "SP" ||
                    std::find(problem.configurations.begin(), problem.configurations.end(), "SP") !=
                        problem.configurations.end();
    if (sp && (problem.fixed.scaling || !problem.scalings.empty())) return std::string(Straight_pipes_scaling_note);
    return std::nullopt;
}

}  // namespace zantroc
