// SPDX-License-Identifier: GPL-3.0-or-later
// What zantroc-optimize searches: the domain (the varied settings and the
// pair's steps, over the fixed settings as zantroc-cli takes them), the
// objective and the requirements, and the settings of each of its points.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/expected.h"
#include "scan/model_parameters.h"
#include "scan/run_settings.h"
#include "scan/settings_table.h"
#include "search/lattice_search.h"
#include "study/sweep_csv.h"
#include "study/sweep_engine.h"

namespace zantroc {

// The lattice's coordinates: the pipe radius, the He3 addition, the density
// step n and the energy step e, each as the option that sets it names it.
struct Coordinate {
    std::string_view name;        // "rp-dm", "he3", "nd", "einj"
    std::string_view low, high;   // its edges' names: "nd-min", "nd-max"
    int field_max;                // 255, or 65535 for einj
};
extern const std::array<Coordinate, Lattice_dimensions> Coordinates;

// The units a bound on a quantity of unit `unit` may carry, each with its
// power of ten: W, kW, MW, GW for "W" (and the same per m^2 or per m^3);
// the unit itself for another written unit ("m", "m^3", "eV"); none for a
// ratio or a count.
struct Bound_unit {
    std::string name;
    int power = 0;
};
std::vector<Bound_unit> Bound_units(std::string_view unit);

// A report quantity and a bound on it, "SHP<=2e6", "Pe_plant>=100MW".
struct Requirement {
    std::string name;
    bool at_least = true;  // >= X, else <= X
    double bound = 0;      // in the quantity's unit
    // A limit of the whole reactor (--whole-reactor-limits): the bound is the
    // point's own value of this parameter, not `bound`.
    const Model_parameter* limit = nullptr;
};

// What the search looks for: the greatest or the least value of a quantity.
struct Objective {
    std::string name = "Q";
    bool maximize = true;
};

// A model parameter varied: its values as typed or as its range formed them.
struct Parameter_axis {
    const Settings_option* option = nullptr;
    std::string text;                 // VALUES as typed
    std::vector<std::string> values;  // in order
    std::size_t least = 0, greatest = 0;  // the values' indices of the least and the greatest number
};

// The most combinations of the categorical settings and the model
// parameters' values a domain may hold (each is a box of the lattice).
inline constexpr std::uint64_t Most_combinations = 65536;

struct Optimize_problem {
    Settings_values fixed;
    // --vary: a range for each coordinate varied, the words of a categorical
    // setting varied.
    std::array<std::optional<std::array<int, 2>>, Lattice_dimensions> ranges;
    std::vector<std::string> configurations, scalings;
    // The model parameters varied, in the order of the parameters' table.
    std::vector<Parameter_axis> parameter_axes;
    Objective objective;
    // A second objective: the search is for the front of the two (the
    // points no other point beats on both), ordered by the first.
    std::optional<Objective> second;
    std::vector<Requirement> requirements;
    bool whole_reactor_limits = false;

    // Reads one --vary NAME=VALUES, one --require, one --maximize NAME or
    // --minimize NAME; fails with the usage error's text when it is no such
    // option value.
    Expected<> Take_vary(std::string_view text);
    Expected<> Take_require(std::string_view text);
    Expected<> Take_objective(std::string_view name, bool maximize);
    // The second of two objectives (--maximize A --minimize B).
    Expected<> Take_second_objective(std::string_view name, bool maximize);
    // --whole-reactor-limits: SHP, SNP and Beta at most the point's
    // heat-load-max, neutron-load-max and beta-max.
    void Take_whole_reactor_limits();
    // Fails with the usage error's text when a setting is both fixed and
    // varied.
    Expected<> Conflict() const;

    // The objective's value of a score that counts, in the quantity's unit
    // (the search maximises a score: a minimised quantity is held negated).
    double Objective_value(const Lattice_score& score) const;
    // The objective as a plot's axis names it, and its value in that axis's
    // unit: "Q = Pfusion / Pinput"; "Pe_plant (MW)" in MW; "Vreactor (m^3)".
    std::string Objective_axis() const;
    double Objective_on_axis(const Lattice_score& score) const;
};

// A report quantity on a plot's axis, as the reports show it: its name and
// unit ("Vreactor (m^3)"), powers in MW ("Pe_plant (MW)"), Q as its
// definition ("Q = Pfusion / Pinput"); the unit alone ("MW", "" for a
// ratio), and a value in the quantity's unit converted to the axis's.
struct Quantity_axis {
    std::string label, unit;
    double scale = 1;  // the axis's value of 1 in the quantity's unit
    double On_axis(double value) const { return value * scale; }
};
Quantity_axis Quantity_axis_of(std::string_view name);

// What the search is, as its options give it: the fixed settings, the
// domain, the objective and the requirements (not where its output goes nor
// its threads), as options.
std::string Search_text(const Optimize_problem& problem);

// The domain of a problem: one box per combination of the categorical
// settings (configuration, then scaling), with the words of each. Building
// the settings of the boxes' corners checks every bound as zantroc-cli does
// (a number that does not fit raises the range error, Run_error).
struct Optimize_domain {
    struct Combination {
        std::optional<std::string> configuration, scaling;
        std::vector<std::size_t> parameters;  // the value of each parameter axis, by its index
    };
    std::vector<Combination> combinations;
    std::vector<Lattice_box> boxes;
};
Optimize_domain Make_domain(const Optimize_problem& problem);

// The settings of one point: the fixed ones, its combination's words, its
// radius and He3, and a window of its one pair.
Settings_values Point_values(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& p);

// The settings of a point as options take them, the varied model
// parameters last: "configuration=WR scaling=Kovrizhnikh rp-dm=40 he3=0
// nd=17 einj=50 field=5.5".
std::string Point_text(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& p);

// What a point is worth: it counts when its one-pair Calculation finds a
// solution (solved, admitted, Q > 0) that meets every requirement.
Lattice_score Score(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& p,
                    const Combination_result& result);
// The value of a report quantity of a solution, by its name; nullopt for no
// such name.
std::optional<double> Report_quantity(const Combination_result& result, std::string_view name);

// The edges of the domain that `p` lies on, joined by "+"; "" for none. A
// coordinate that is not varied (the radius, He3) has none; a varied model
// parameter's are NAME-min and NAME-max, at its least and greatest values.
std::string Domain_edges(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& p);

}  // namespace zantroc
