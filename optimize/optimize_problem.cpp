/*
 * Reads the --vary and --require options into a problem, expands the problem into boxes to search,
 * and judges the results. Take_vary and Take_require run once per option, and Conflict makes sense
 * only after them and after the fixed settings are filled in. Make_domain then builds one box per
 * pair of configuration and scaling, and Point_values turns a point of a box back into full
 * settings. Score and Domain_edges work on single points and change nothing. A coordinate is known
 * throughout by its index in Coordinates.
 */
#include "optimize/optimize_problem.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>

#include "io/argument_text.h"
#include "scan/box_number.h"
#include "scan/report.h"
#include "scan/window_edges.h"

namespace zantroc {

// The order is a contract: ranges, the tables in Conflict, the bounds in Make_domain and p.x in
// Point_values all use the same index, with 0 for rp-dm and 3 for einj.
const std::array<Coordinate, Lattice_dimensions> Coordinates = {{
    {"rp-dm", "rp-dm-min", "rp-dm-max", 255},
    {"he3", "he3-min", "he3-max", 255},
    {"nd", "nd-min", "nd-max", 255},
    {"einj", "einj-min", "einj-max", 65535},
}};

namespace {

// Returns at least one part, and keeps empty ones: "5:" gives "5" and "", and an empty text gives
// one empty part.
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
    return static_cast<int>(*v);
}

}  // namespace

// For example, "nd=10:40" sets ranges[2] to {10, 40}. A categorical name fills its list instead,
// word by word, so a failure at a later word leaves the earlier ones in the list.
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
        // With one end or three, a and b stay empty, so "nd=5" and "nd=1:2:3" get the same message
        // as a bad number. A equal to B is accepted and still counts as varied.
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
        // Each word is tried on a scratch copy, which checks it without touching `fixed`; only the
        // word itself is kept.
        Settings_values scratch;
        for (const std::string& w : Split(values, ',')) {
            if (auto taken = Take_option_value(option, w, scratch); !taken) return Fail("option --vary: " + taken.error());
            for (const std::string& seen : list)
                if (seen == w) return Fail(shown + " names " + w + " twice");
            list.push_back(w);
        }
        return {};
    }
    return Fail("option --vary: '" + Shown_argument(name) +
                "' is not rp-dm, he3, nd, einj, configuration or scaling");
}

Expected<> Optimize_problem::Take_require(std::string_view text) {
    const std::string shown = "option --require: '" + Shown_argument(text) + "'";
    // ">=" is looked for first and wins wherever it stands. "SHP<=2e6" has none, so it splits at
    // index 3 into "SHP" and "2e6".
    std::size_t at = text.find(">=");
    const bool at_least = at != std::string_view::npos;
    if (!at_least) at = text.find("<=");
    if (at == std::string_view::npos) return Fail(shown + " is not NAME>=X or NAME<=X");
    Requirement r;
    r.name = std::string(text.substr(0, at));
    r.at_least = at_least;
    // An empty result is enough to test the name, since Report_quantity looks at the name and not
    // at the outcome. Score relies on this check when it dereferences the value.
    if (!Report_quantity(Combination_result{}, r.name)) return Fail(shown + ": '" + Shown_argument(r.name) + "' is no report quantity");
    const std::string number(text.substr(at + 2));
    // Read in the C locale, whatever the process's.
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    const double v = std::strtod(number.c_str(), &end);
    // The test for empty text is needed because strtod then stops at the terminator and returns 0,
    // which would pass as a bound. isfinite turns away "inf" and "nan", which strtod accepts.
    if (number.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return Fail(shown + ": '" + Shown_argument(number) + "' is not a finite number");
    r.bound = v;
    requirements.push_back(r);
    return {};
}

Expected<> Optimize_problem::Conflict() const {
    // One row per coordinate, in the order of Coordinates. The steps have two fixed options each,
    // and either one alone conflicts with a varied range; nullptr marks a missing second option.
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
    if (!configurations.empty() && fixed.configuration) return Fail("option --configuration is also varied");
    if (!scalings.empty() && fixed.scaling) return Fail("option --scaling is also varied");
    return {};
}

Optimize_domain Make_domain(const Optimize_problem& problem) {
    Optimize_domain domain;
    // A setting that is not varied gives a list of one entry, its fixed value, which may be empty.
    // Two configurations and three scalings make six boxes, with scaling changing fastest.
    std::vector<std::optional<std::string>> configurations{problem.fixed.configuration}, scalings{problem.fixed.scaling};
    if (!problem.configurations.empty()) configurations.assign(problem.configurations.begin(), problem.configurations.end());
    if (!problem.scalings.empty()) scalings.assign(problem.scalings.begin(), problem.scalings.end());
    for (const auto& c : configurations)
        for (const auto& s : scalings) {
            Settings_values v = problem.fixed;
            v.configuration = c;
            v.scaling = s;
            const Run_settings base = Build_run_settings(v);
            // Without a range, the radius and He3 shrink to a single value, while the steps still
            // span the window of the built settings.
            const int fixed_lo[] = {base.Rp_dm, base.He3, base.min_nD, base.min_E_inj};
            const int fixed_hi[] = {base.Rp_dm, base.He3, base.max_nD, base.max_E_inj};
            Lattice_box box;
            for (std::size_t d = 0; d < Coordinates.size(); ++d) {
                box.lo[d] = problem.ranges[d] ? (*problem.ranges[d])[0] : fixed_lo[d];
                box.hi[d] = problem.ranges[d] ? (*problem.ranges[d])[1] : fixed_hi[d];
            }
            // The combination goes in before the corners are checked, because Point_values looks
            // it up by the box's index. Both vectors must grow together.
            domain.combinations.push_back({c, s});
            domain.boxes.push_back(box);
            // Every bound is checked as the boxes check it.
            if (box.Size() > 0)
                for (const auto& corner : {box.lo, box.hi})
                    Build_run_settings(Point_values(problem, domain, Lattice_point{static_cast<int>(domain.boxes.size()) - 1, corner}));
        }
    return domain;
}

Settings_values Point_values(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& p) {
    Settings_values v = problem.fixed;
    v.configuration = domain.combinations[p.box].configuration;
    v.scaling = domain.combinations[p.box].scaling;
    v.rp_dm = p.x[0];
    v.he3 = p.x[1];
    // Equal ends make a window of exactly one pair.
    v.nd_min = v.nd_max = p.x[2];
    v.einj_min = v.einj_max = p.x[3];
    return v;
}

// Gives a value for any known name whatever the outcome, so the caller must check that there is a
// solution before using it.
std::optional<double> Report_quantity(const Combination_result& r, std::string_view name) {
    if (name == Q_column.name) return r.best.Q;
    for (const Operating_point_field& f : Operating_point_fields)
        if (name == f.name) return r.best.point.*f.member;
    for (const Plant_sizing_field& f : Plant_sizing_fields)
        if (name == f.name) return r.sizing.*f.member;
    return std::nullopt;
}

Lattice_score Score(const Optimize_problem& problem, const Combination_result& r) {
    Lattice_score s;
    if (r.outcome != Combination_outcome::Solution) return s;
    for (const Requirement& q : problem.requirements) {
        const double v = *Report_quantity(r, q.name);
        // The comparisons are negated so that a NaN fails either kind of requirement. A value
        // equal to the bound passes: 2e6 meets "SHP<=2e6".
        if (q.at_least ? !(v >= q.bound) : !(v <= q.bound)) return s;
    }
    s.counts = true;
    // The objective's name is not tested here, so it must be one that Report_quantity knows.
    s.objective = *Report_quantity(r, problem.objective);
    return s;
}

std::string Domain_edges(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& p) {
    std::string s;
    const Lattice_box& b = domain.boxes[p.box];
    for (std::size_t d = 0; d < Coordinates.size(); ++d) {
        // The radius and He3 are a domain's coordinates only when varied;
        // the pair's steps always are (their window is the domain's).
        if (d < 2 && !problem.ranges[d]) continue;
        const Range_edges e = Edges_in_range(p.x[d], b.lo[d], b.hi[d], Coordinates[d].field_max);
        // Names follow the order of the coordinates, low before high: a point on the lower nd edge
        // and the upper einj edge gives "nd-min+einj-max".
        for (const auto& [on, name] : {std::pair{e.low, Coordinates[d].low}, std::pair{e.high, Coordinates[d].high}})
            if (on) (s += s.empty() ? "" : "+") += name;
    }
    return s;
}

}  // namespace zantroc
