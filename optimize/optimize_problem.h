// What zantroc-optimize searches: the domain (the varied settings and the
// pair's steps, over the fixed settings as zantroc-cli takes them), the
// objective and the requirements, and the settings of each of its points.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/expected.h"
#include "optimize/lattice_search.h"
#include "scan/run_settings.h"
#include "scan/settings_table.h"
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

// A report quantity and a bound on it, "SHP<=2e6".
struct Requirement {
    std::string name;
    bool at_least = true;  // >= X, else <= X
    double bound = 0;
};

struct Optimize_problem {
    Settings_values fixed;
    // --vary: a range for each coordinate varied, the words of a categorical
    // setting varied.
    std::array<std::optional<std::array<int, 2>>, Lattice_dimensions> ranges;
    std::vector<std::string> configurations, scalings;
    std::string objective = "Q";  // or "Pe_plant"
    std::vector<Requirement> requirements;

    // Reads one --vary NAME=VALUES, or one --require; fails with the usage
    // error's text when it is no such option value.
    Expected<> Take_vary(std::string_view text);
    Expected<> Take_require(std::string_view text);
    // Fails with the usage error's text when a setting is both fixed and
    // varied.
    Expected<> Conflict() const;
};

// The domain of a problem: one box per combination of the categorical
// settings (configuration, then scaling), with the words of each. Building
// the settings of the boxes' corners checks every bound as zantroc-cli does
// (a number that does not fit raises the range error, Run_error).
struct Optimize_domain {
    struct Combination {
        std::optional<std::string> configuration, scaling;
    };
    std::vector<Combination> combinations;
    std::vector<Lattice_box> boxes;
};
Optimize_domain Make_domain(const Optimize_problem& problem);

// The settings of one point: the fixed ones, its combination's words, its
// radius and He3, and a window of its one pair.
Settings_values Point_values(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& p);

// What a point is worth: it counts when its one-pair Calculation finds a
// solution (solved, admitted, Q > 0) that meets every requirement.
Lattice_score Score(const Optimize_problem& problem, const Combination_result& result);
// The value of a report quantity of a solution, by its name (Q, a field of
// the point, a quantity of the plant); nullopt for no such name.
std::optional<double> Report_quantity(const Combination_result& result, std::string_view name);

// The edges of the domain that `p` lies on, joined by "+"; "" for none. A
// coordinate that is not varied (the radius, He3) has none.
std::string Domain_edges(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& p);

}  // namespace zantroc
