// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/optimize_problem.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "io/argument_text.h"
#include "scan/box_number.h"
#include "scan/decimal_text.h"
#include "scan/report.h"
#include "scan/window_edges.h"

namespace zantroc {

// The order is a contract: ranges, the x of a Lattice_point and the lo and hi of a box are indexed
// by it, and Point_values, Make_domain and Conflict spell out the same order by hand. The radius
// and He3 must stay the first two, since Domain_edges and the CSV treat indices below 2 apart from
// the steps of the pair.
const std::array<Coordinate, Lattice_dimensions> Coordinates = {{
    {"rp-dm", "rp-dm-min", "rp-dm-max", 255},
    {"he3", "he3-min", "he3-max", 255},
    {"nd", "nd-min", "nd-max", 255},
    {"einj", "einj-min", "einj-max", 65535},
}};

namespace {

// Empty parts are kept: "a,,b" gives three parts and an empty text gives one empty part. Callers
// rely on this to count the ends of a range and to refuse an empty value.
std::vector<std::string> Split(std::string_view text, char at) {
    std::vector<std::string> parts;
    for (;;) {
        const std::size_t k = text.find(at);
        parts.emplace_back(text.substr(0, k));
        if (k == std::string_view::npos) return parts;
        text.remove_prefix(k + 1);
    }
}

// A number as a box reads it, within the coordinate's field.
std::optional<int> Whole(std::string_view text, int field_max) {
    const auto v = Read_box_number(text);
    if (!v || *v < 0 || *v > field_max) return std::nullopt;
    // The check against field_max above comes first, so the value fits an int.
    return static_cast<int>(*v);
}

std::string Words(const std::vector<std::string>& list, std::string_view separator) {
    std::string text;
    for (const std::string& w : list) (text += text.empty() ? "" : separator) += w;
    return text;
}

// Without a precision, to_chars writes the fewest digits that read back as the same double, so a
// bound shown in a title loses nothing.
std::string Shortest(double v) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

}  // namespace

// Gives the units a bound may be typed in, each with the power of ten that leads to the quantity's
// own unit. For "W/m2" these are W/m2, kW/m2, MW/m2 and GW/m2 with 0, 3, 6 and 9. An empty list
// means that the bound must be a bare number.
std::vector<Bound_unit> Bound_units(std::string_view unit) {
    if (unit == "W" || unit.starts_with("W/")) {
        std::vector<Bound_unit> units;
        const std::pair<const char*, int> prefixes[] = {{"", 0}, {"k", 3}, {"M", 6}, {"G", 9}};
        for (const auto& [prefix, power] : prefixes) units.push_back({prefix + std::string(unit), power});
        return units;
    }
    if (unit.empty() || unit == "ratio" || unit == Combination_count_unit || unit.find(' ') != std::string_view::npos)
        return {};
    return {{std::string(unit), 0}};
}

// Tries the name as a coordinate, then as a configuration or scaling, then as a model parameter.
// The problem is changed only once the whole text has passed its checks, so a refused option
// leaves it as it was.
Expected<> Optimize_problem::Take_vary(std::string_view text) {
    const std::string shown = "option --vary: '" + Shown_argument(text) + "'";
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) return Fail(shown + " is not NAME=VALUES");
    const std::string_view name = text.substr(0, eq), values = text.substr(eq + 1);
    for (std::size_t d = 0; d < Coordinates.size(); ++d) {
        if (name != Coordinates[d].name) continue;
        if (ranges[d]) return Fail("option --vary: " + std::string(name) + " is varied twice");
        const std::vector<std::string> ends = Split(values, ':');
        const int max = Coordinates[d].field_max;
        std::optional<int> a, b;
        // One part ("5") or three ("1:2:3") leave a and b empty, so they are refused below
        // together with bad numbers.
        if (ends.size() == 2) a = Whole(ends[0], max), b = Whole(ends[1], max);
        if (!a || !b || *a > *b)
            return Fail(shown + " is not A:B, whole numbers from 0 to " + std::to_string(max) + " with A at most B");
        ranges[d] = std::array<int, 2>{*a, *b};
        return {};
    }
    for (const char* word_setting : {"configuration", "scaling"}) {
        if (name != word_setting) continue;
        std::vector<std::string>& list = name == "configuration" ? configurations : scalings;
        if (!list.empty()) return Fail("option --vary: " + std::string(name) + " is varied twice");
        const Settings_option& option = *Find_settings_option(name);
        // Each word is taken into a throwaway set of values, which applies the option's own checks
        // without touching the fixed settings.
        Settings_values scratch;
        const std::vector<std::string> words = Split(values, ',');
        for (const std::string& w : words)
            if (auto taken = Take_option_value(option, w, scratch); !taken) return Fail("option --vary: " + taken.error());
        if (const auto repeat = Repeated_value(option, words)) return Fail(shown + " " + *repeat);
        list = words;
        return {};
    }
    if (const Settings_option* option = Find_settings_option(name); option && option->parameter) {
        // The colon decides the form: with one the text is a range to be expanded, without one it
        // is a comma list, and a single value is a list of one.
        const std::string what = "option --vary " + std::string(name) + ": ";
        for (const Parameter_axis& a : parameter_axes)
            if (a.option == option) return Fail("option --vary: " + std::string(name) + " is varied twice");
        Parameter_axis axis{option, std::string(values), {}};
        if (values.find(':') != std::string_view::npos) {
            auto range = Decimal_range(values, 65536);
            if (!range) return Fail(what + Shown_argument(range.error()));
            axis.values = std::move(*range);
        } else {
            axis.values = Split(values, ',');
        }
        // Every value is tried on a throwaway model here, so a refused one is reported while the
        // option is read and not in the middle of a search.
        Model_parameters scratch;
        for (const std::string& v : axis.values) {
            if (v.empty()) return Fail(what + "'" + Shown_argument(values) + "' holds an empty value");
            if (!Set_parameter(scratch, *option->parameter, v)) {
                // The user never typed the single values of a range, so the message names the
                // range first and then the value it came to.
                const std::string typed = values.find(':') != std::string_view::npos
                                              ? "'" + Shown_argument(values) + "' takes " + v + ", which"
                                              : "'" + Shown_argument(v) + "'";
                return Fail(what + typed + " " + Parameter_refusal(*option->parameter, v));
            }
        }
        // A range's values rise; a list may name one number twice, in any form.
        if (const auto repeat = Repeated_value(*option, axis.values))
            return Fail(what + "'" + Shown_argument(values) + "' " + *repeat);
        // Finds the positions of the smallest and the greatest number, as a list keeps the order
        // it was typed in. For 5,2,9 least becomes 1 and greatest 2, which Domain_edges later
        // compares with a combination's index.
        for (std::size_t k = 0; k < axis.values.size(); ++k) {
            const long double v = *Read_extended_decimal(axis.values[k]);
            if (v < *Read_extended_decimal(axis.values[axis.least])) axis.least = k;
            if (v > *Read_extended_decimal(axis.values[axis.greatest])) axis.greatest = k;
        }
        // In the order of the parameters' table, whatever the command line's.
        auto at = parameter_axes.begin();
        while (at != parameter_axes.end() && at->option < option) ++at;
        // A combination stores its parameter values by the position of the axis, so an insertion
        // shifts the meaning of those positions. All axes must be in before Make_domain is called.
        parameter_axes.insert(at, std::move(axis));
        return {};
    }
    return Fail("option --vary: '" + Shown_argument(name) +
                "' is not rp-dm, he3, nd, einj, configuration, scaling or a model parameter");
}

// Splits the text at the comparison, looks up the quantity, then cuts the rest into number and
// unit. For a quantity in W, ">=500MW" gives the number 500, the unit MW and the power 6, and the
// bound is kept in W.
Expected<> Optimize_problem::Take_require(std::string_view text) {
    const std::string shown = "option --require: '" + Shown_argument(text) + "'";
    std::size_t at = text.find(">=");
    const bool at_least = at != std::string_view::npos;
    // The search for "<=" runs only when the text has no ">=" at all.
    if (!at_least) at = text.find("<=");
    if (at == std::string_view::npos) return Fail(shown + " is not NAME>=X or NAME<=X");
    Requirement r;
    r.name = std::string(text.substr(0, at));
    r.at_least = at_least;
    const Result_quantity* q = Find_result_quantity(r.name);
    if (!q) return Fail(shown + ": '" + Shown_argument(r.name) + "' is no report quantity");
    // The number, then its unit: the longest decimal the text starts with.
    const std::string_view bound = text.substr(at + 2);
    // Shortens from the end till a decimal is left: "500MW" is tried as 500MW, 500M and then 500.
    // If nothing fits, end reaches 0 and the empty number is refused below.
    std::size_t end = bound.size();
    while (end > 0 && !Is_decimal_text(bound.substr(0, end))) --end;
    const std::string_view number = bound.substr(0, end), unit = bound.substr(end);
    const std::vector<Bound_unit> units = Bound_units(q->unit);
    // A rest that starts with a letter is taken for a unit, so it can be answered with the units
    // allowed. Any other rest makes the whole bound a malformed number.
    const bool unit_like = !unit.empty() && ((unit[0] >= 'a' && unit[0] <= 'z') || (unit[0] >= 'A' && unit[0] <= 'Z'));
    if (number.empty() || (!unit.empty() && (units.empty() || !unit_like)))
        return Fail(shown + ": '" + Shown_argument(bound) + "' is not a decimal number" +
                    (units.empty() && unit_like && !number.empty() ? " (" + r.name + " takes no unit)" : ""));
    int power = 0;
    // Without a unit the power stays 0, and the number is taken in the quantity's own unit.
    if (!unit.empty()) {
        const auto u = std::find_if(units.begin(), units.end(), [&](const Bound_unit& b) { return b.name == unit; });
        if (u == units.end()) {
            std::vector<std::string> names;
            for (const Bound_unit& b : units) names.push_back(b.name);
            return Fail(shown + ": '" + Shown_argument(unit) + "' is not a unit of " + r.name + " (" +
                        Words(names, ", ") + ", or none: " + std::string(q->unit) + ")");
        }
        power = u->power;
    }
    // The prefix's power is applied to the decimal text before it becomes a double, so the value
    // is not first read and then multiplied.
    const auto v = Read_decimal(Shifted_decimal(number, power));
    if (!v) return Fail(shown + ": '" + Shown_argument(bound) + "' " + Decimal_refusal(Shifted_decimal(number, power)));
    r.bound = *v;
    requirements.push_back(r);
    return {};
}

Expected<> Optimize_problem::Take_objective(std::string_view name, bool maximize) {
    if (!Find_result_quantity(name))
        return Fail(std::string("option --") + (maximize ? "maximize" : "minimize") + ": '" + Shown_argument(name) +
                    "' is no report quantity (Q, Pe_plant, Vreactor, SHP, SNP, Beta, E_equi, L ...: a number column of "
                    "zantroc-sweep)");
    objective = {std::string(name), maximize};
    return {};
}

// Take_objective writes into objective, so the first one is saved, the new one moved to second and
// the first put back. If Take_objective fails it has changed nothing, and the early return leaves
// the first objective in place.
Expected<> Optimize_problem::Take_second_objective(std::string_view name, bool maximize) {
    const Objective first = objective;
    if (auto taken = Take_objective(name, maximize); !taken) return taken;
    second = objective;
    objective = first;
    if (second->name == objective.name)
        return Fail(std::string("option --") + (maximize ? "maximize" : "minimize") + ": " + second->name +
                    " is the first objective already (a front is of two quantities)");
    return {};
}

// Adds three upper limits whose bound is a model parameter and not a number. The 0 is not used for
// them: Score reads the limit from the model of the point at hand, since the parameter may itself
// be varied. The flag keeps a second call from adding them again.
void Optimize_problem::Take_whole_reactor_limits() {
    if (whole_reactor_limits) return;
    whole_reactor_limits = true;
    const std::pair<const char*, const char*> limits[] = {
        {"SHP", "heat-load-max"}, {"SNP", "neutron-load-max"}, {"Beta", "beta-max"}};
    for (const auto& [quantity, parameter] : limits)
        requirements.push_back({quantity, false, 0, Find_model_parameter(parameter)});
}

// Undoes the sign Score gives a minimized objective, so the value is again the one a report shows.
double Optimize_problem::Objective_value(const Lattice_score& score) const {
    return objective.maximize ? score.objective : -score.objective;
}

// The name must be Q or a known quantity, as the result of the lookup is used unchecked. Only a
// plain W is rescaled, so 5e8 W is drawn as 500 MW, while a unit such as W/m2 keeps its own scale.
Quantity_axis Quantity_axis_of(std::string_view name) {
    if (name == Q_column.name) return {"Q = Pfusion / Pinput", "", 1};
    const std::string_view unit = Find_result_quantity(name)->unit;
    if (unit == "ratio") return {std::string(name), "", 1};
    if (unit == "W") return {std::string(name) + " (MW)", "MW", 1e-6};
    return {std::string(name) + " (" + std::string(unit) + ")", std::string(unit), 1};
}

std::string Optimize_problem::Objective_axis() const { return Quantity_axis_of(objective.name).label; }

double Optimize_problem::Objective_on_axis(const Lattice_score& score) const {
    return Quantity_axis_of(objective.name).On_axis(Objective_value(score));
}

// Writes the search back as command-line options: the fixed settings first, then what is varied,
// the objectives and the requirements. The order does not follow the command line.
std::string Search_text(const Optimize_problem& problem) {
    std::string title;
    auto add = [&title](const std::string& item) { title += (title.empty() ? "" : " ") + item; };
    for (const Settings_option& s : Settings_options())
        if (const auto v = Given_text(problem.fixed, s)) add("--" + std::string(s.name) + "=" + Shown_argument(*v));
    if (!problem.configurations.empty()) add("--vary configuration=" + Words(problem.configurations, ","));
    if (!problem.scalings.empty()) add("--vary scaling=" + Words(problem.scalings, ","));
    for (std::size_t k = 0; k < Coordinates.size(); ++k)
        if (const auto& r = problem.ranges[k])
            add("--vary " + std::string(Coordinates[k].name) + "=" + std::to_string((*r)[0]) + ":" +
                std::to_string((*r)[1]));
    for (const Parameter_axis& a : problem.parameter_axes)
        add("--vary " + std::string(a.option->name) + "=" + Shown_argument(a.text));
    // Maximizing Q alone is left unsaid. With a second objective the first is named even if it is
    // Q, so that both appear.
    if (problem.objective.name != "Q" || !problem.objective.maximize || problem.second)
        add((problem.objective.maximize ? "--maximize " : "--minimize ") + problem.objective.name);
    if (problem.second) add((problem.second->maximize ? "--maximize " : "--minimize ") + problem.second->name);
    // Limits taken from the model are covered by the one option written below. A bound is shown in
    // the quantity's own unit, so 500MW appears as 5e+08.
    for (const Requirement& r : problem.requirements)
        if (!r.limit) add("--require " + r.name + (r.at_least ? ">=" : "<=") + Shortest(r.bound));
    if (problem.whole_reactor_limits) add("--whole-reactor-limits");
    return title;
}

// Compares the varied settings with the fixed ones, so it is to be called when both are complete,
// and before Make_domain, whose size it bounds.
Expected<> Optimize_problem::Conflict() const {
    // The rows follow Coordinates. The radius and He3 are one setting each, so their second entry
    // is null and skipped, while nd and einj have two ends, and fixing either one conflicts with
    // varying the coordinate.
    const std::optional<std::int32_t> Settings_values::*fixed_of[][2] = {
        {&Settings_values::rp_dm, nullptr},
        {&Settings_values::he3, nullptr},
        {&Settings_values::nd_min, &Settings_values::nd_max},
        {&Settings_values::einj_min, &Settings_values::einj_max}};
    const char* option_of[][2] = {{"rp-dm", nullptr}, {"he3", nullptr}, {"nd-min", "nd-max"}, {"einj-min", "einj-max"}};
    for (std::size_t d = 0; d < Coordinates.size(); ++d) {
        if (!ranges[d]) continue;
        for (int k = 0; k < 2; ++k)
            if (fixed_of[d][k] && (fixed.*fixed_of[d][k]))
                return Fail("option --" + std::string(option_of[d][k]) + " is also varied (--vary " +
                            std::string(Coordinates[d].name) + ")");
    }
    for (const Parameter_axis& a : parameter_axes)
        if (Is_given(fixed, *a.option))
            return Fail("option --" + std::string(a.option->name) + " is also varied (--vary " +
                        std::string(a.option->name) + ")");
    if (!configurations.empty() && fixed.configuration) return Fail("option --configuration is also varied");
    // One box per combination: their count bounds what the domain holds
    // before any point is evaluated.
    std::uint64_t boxes = std::max<std::size_t>(configurations.size(), 1) * std::max<std::size_t>(scalings.size(), 1);
    // A setting that is not varied counts as one choice: two configurations, no scaling and an
    // axis of five values make 2 * 1 * 5 = 10 boxes. The loop stops as soon as the limit is
    // passed, so further axes cannot wrap the product round to a small number.
    for (const Parameter_axis& a : parameter_axes)
        if ((boxes *= a.values.size()) > Most_combinations) break;
    if (boxes > Most_combinations)
        return Fail("too many combinations of the configuration, the scaling and the model parameters varied (at most " +
                    std::to_string(Most_combinations) + ")");
    if (!scalings.empty() && fixed.scaling) return Fail("option --scaling is also varied");
    return {};
}

// Builds one box per combination, with the configuration outermost, then the scaling, then the
// parameter values. combinations and boxes grow in step, and the box of a Lattice_point is an
// index into both.
Optimize_domain Make_domain(const Optimize_problem& problem) {
    Optimize_domain domain;
    // A setting that is not varied leaves a list of one, the fixed value or an empty optional, so
    // the loops below still run once.
    std::vector<std::optional<std::string>> configurations{problem.fixed.configuration}, scalings{problem.fixed.scaling};
    if (!problem.configurations.empty()) configurations.assign(problem.configurations.begin(), problem.configurations.end());
    if (!problem.scalings.empty()) scalings.assign(problem.scalings.begin(), problem.scalings.end());
    // The values of the parameter axes, the last varying fastest.
    std::vector<std::vector<std::size_t>> parameter_values{{}};
    // Each axis extends every list so far by each of its values. Axes of 2 and 3 values give 0,0
    // then 0,1 then 0,2 then 1,0 and so on, six in all. With no axes the single empty list stays
    // and stands for one combination.
    for (const Parameter_axis& a : problem.parameter_axes) {
        std::vector<std::vector<std::size_t>> longer;
        for (const auto& head : parameter_values)
            for (std::size_t k = 0; k < a.values.size(); ++k) {
                longer.push_back(head);
                longer.back().push_back(k);
            }
        parameter_values = std::move(longer);
    }
    for (const auto& c : configurations)
        for (const auto& s : scalings)
        for (const auto& parameters : parameter_values) {
            Settings_values v = problem.fixed;
            v.configuration = c;
            v.scaling = s;
            for (std::size_t k = 0; k < parameters.size(); ++k) {
                const Parameter_axis& a = problem.parameter_axes[k];
                // The values are indexed by the parameter's place in Model_parameter_table, which
                // the pointer difference gives.
                v.parameters[static_cast<std::size_t>(a.option->parameter - Model_parameter_table)] = a.values[parameters[k]];
            }
            const Run_settings base = Build_run_settings(v);
            // The radius and He3 have one value when they are not varied, so lo equals hi. The nd
            // and einj steps fall back to the window of the run settings, which is why they are
            // searched even when not named in a --vary.
            const int fixed_lo[] = {base.Rp_dm, base.He3, base.min_nD, base.min_E_inj};
            const int fixed_hi[] = {base.Rp_dm, base.He3, base.max_nD, base.max_E_inj};
            Lattice_box box;
            for (std::size_t d = 0; d < Coordinates.size(); ++d) {
                box.lo[d] = problem.ranges[d] ? (*problem.ranges[d])[0] : fixed_lo[d];
                box.hi[d] = problem.ranges[d] ? (*problem.ranges[d])[1] : fixed_hi[d];
            }
            domain.combinations.push_back({c, s, parameters});
            // Both lists must hold the new entry before the corners are checked, since
            // Point_values looks the combination up by the index of the last box.
            domain.boxes.push_back(box);
            // Every bound is checked as the boxes check it.
            if (box.Size() > 0)
                for (const auto& corner : {box.lo, box.hi})
                    Build_run_settings(Point_values(problem, domain, Lattice_point{static_cast<int>(domain.boxes.size()) - 1, corner}));
        }
    return domain;
}

// Turns a lattice point into the settings of a run with a single pair: the fixed settings, then
// the combination's choices, then the four coordinates. Minimum and maximum of nd and einj are set
// alike, so the window closes on one step each.
Settings_values Point_values(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& p) {
    Settings_values v = problem.fixed;
    v.configuration = domain.combinations[p.box].configuration;
    v.scaling = domain.combinations[p.box].scaling;
    const Optimize_domain::Combination& c = domain.combinations[p.box];
    for (std::size_t k = 0; k < c.parameters.size(); ++k) {
        const Parameter_axis& a = problem.parameter_axes[k];
        v.parameters[static_cast<std::size_t>(a.option->parameter - Model_parameter_table)] = a.values[c.parameters[k]];
    }
    v.rp_dm = p.x[0];
    v.he3 = p.x[1];
    v.nd_min = v.nd_max = p.x[2];
    v.einj_min = v.einj_max = p.x[3];
    return v;
}

std::string Point_text(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& p) {
    // The configuration and scaling are read from the built run settings and not from the
    // combination, whose optionals may be empty when neither was given.
    const Run_settings s = Build_run_settings(Point_values(problem, domain, p));
    std::string text = "configuration=" + s.Configuration + " scaling=" + s.Scaling + " rp-dm=" + std::to_string(p.x[0]) +
                       " he3=" + std::to_string(p.x[1]) + " nd=" + std::to_string(p.x[2]) +
                       " einj=" + std::to_string(p.x[3]);
    const Optimize_domain::Combination& c = domain.combinations[p.box];
    for (std::size_t k = 0; k < c.parameters.size(); ++k)
        text += " " + std::string(problem.parameter_axes[k].option->name) + "=" +
                problem.parameter_axes[k].values[c.parameters[k]];
    return text;
}

std::optional<double> Report_quantity(const Combination_result& r, std::string_view name) {
    const Result_quantity* q = Find_result_quantity(name);
    if (!q) return std::nullopt;
    return q->value(r);
}

// Says whether a result counts and how good it is. A result without a solution, or one that breaks
// any requirement, returns with counts unset and no objective taken from it.
Lattice_score Score(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& p,
                    const Combination_result& r) {
    Lattice_score s;
    // Set before the early returns, so it is known for points that do not count as well.
    s.over_limit = r.over_limit > 0;
    if (r.outcome != Combination_outcome::Solution) return s;
    std::optional<Model_parameters> model;  // the point's, for a limit of the whole reactor
    for (const Requirement& q : problem.requirements) {
        const double v = *Report_quantity(r, q.name);
        double bound = q.bound;
        if (q.limit) {
            // The model is built at the first limit that needs it and reused for the others of the
            // same point.
            if (!model) model = Build_run_settings(Point_values(problem, domain, p)).model;
            bound = static_cast<double>(Parameter_value(*model, *q.limit));
        }
        // The comparisons are negated so that a NaN, for which both are false, fails the
        // requirement.
        if (q.at_least ? !(v >= bound) : !(v <= bound)) return s;
    }
    s.counts = true;
    const double v = *Report_quantity(r, problem.objective.name);
    // The sign is turned for a minimized quantity, so a greater score is better in both cases: 3
    // becomes -3, which beats -5.
    s.objective = problem.objective.maximize ? v : -v;
    return s;
}

// Names the edges of the domain the point lies on, joined by "+", as in "rp-dm-max+nd-min". The
// text is empty for a point on none of them.
std::string Domain_edges(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& p) {
    std::string s;
    const Lattice_box& b = domain.boxes[p.box];
    for (std::size_t d = 0; d < Coordinates.size(); ++d) {
        // The radius and He3 are a domain's coordinates only when varied;
        // the pair's steps always are (their window is the domain's).
        if (d < 2 && !problem.ranges[d]) continue;
        const Range_edges e = Edges_in_range(p.x[d], b.lo[d], b.hi[d], Coordinates[d].field_max);
        for (const auto& [on, name] : {std::pair{e.low, Coordinates[d].low}, std::pair{e.high, Coordinates[d].high}})
            if (on) (s += s.empty() ? "" : "+") += name;
    }
    const Optimize_domain::Combination& c = domain.combinations[p.box];
    for (std::size_t k = 0; k < c.parameters.size(); ++k) {
        const Parameter_axis& a = problem.parameter_axes[k];
        // On an axis with one value least and greatest are the same, and the point would be
        // reported on both edges though nothing is varied.
        if (a.values.size() < 2) continue;
        const std::string name(a.option->name);
        if (c.parameters[k] == a.least) (s += s.empty() ? "" : "+") += name + "-min";
        if (c.parameters[k] == a.greatest) (s += s.empty() ? "" : "+") += name + "-max";
    }
    return s;
}

}  // namespace zantroc
