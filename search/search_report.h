// SPDX-License-Identifier: GPL-3.0-or-later
// What zantroc-optimize says of a search besides its optimum: the Search:
// line (how many points, whether every one, the local maxima met), the
// lines of a domain where no point counts (the admitted point that came
// closest to the requirements), and the note of a best plant that still
// loses power.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "search/lattice_search.h"
#include "search/optimize_problem.h"

namespace zantroc {

// How close a point that does not count came: admitted (the Calculation
// found a solution), the requirements it misses, and the sum of the misses,
// each relative to the magnitude of its bound (or in the quantity's unit
// for a bound of 0).
Lattice_miss Miss(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& p,
                  const Combination_result& result);

// What the points evaluated so far showed, offered in any order (ties go to
// the first in the lattice's order): the best point that counts, with its
// Calculation's result, and the admitted point that came closest to the
// requirements among those that do not count.
class Search_findings {
public:
    void Offer(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& p,
               const Lattice_score& score, const Combination_result& result);

    bool Any_best() const { return best_.has_value(); }
    const Lattice_point& Best() const { return *best_; }
    const Lattice_score& Best_score() const { return best_score_; }
    const Combination_result& Best_result() const { return best_result_; }

    bool Any_closest() const { return closest_.has_value(); }
    const Lattice_point& Closest() const { return *closest_; }
    const Combination_result& Closest_result() const { return closest_result_; }

private:
    std::optional<Lattice_point> best_, closest_;
    Lattice_score best_score_;
    Lattice_miss miss_;
    Combination_result best_result_, closest_result_;
};


// A report quantity's value as a person reads it: W as MW, W/m^2 as
// MW/m^2, others in their own unit ("Pe_plant = -140.2 MW").
std::string Quantity_text(std::string_view name, double value);
// The value alone: "-140.2 MW".
std::string Value_text(std::string_view name, double value);

// The best so far, for a progress line: "best Q 1.8281 at rp-dm=39 he3=0
// nd=17 einj=49"; "" while no point counts.
std::string Best_so_far(const Optimize_problem& problem, const Search_findings& findings);

// A requirement's bound at a point: its own, or for a limit of the whole
// reactor the point's value of that parameter.
double Requirement_bound(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& p,
                         const Requirement& q);

// The Search: line, without its line end.
std::string Search_line(const Optimize_problem& problem, const Optimize_domain& domain,
                        const Lattice_search_result& found);

// The lines of a search where no point counts: "No point meets the
// requirements" and the closest admitted point, or "No admitted point in
// the domain" when none was admitted.
std::vector<std::string> No_point_lines(const Optimize_problem& problem, const Optimize_domain& domain,
                                        const Search_findings& findings);

// The note for standard error when the optimum's plant still loses power
// under an objective that is the plant's power: "no plant of the domain
// pays: the best Pe_plant is -6 MW".
std::optional<std::string> Loss_note(const Optimize_problem& problem, const Combination_result& optimum);

}  // namespace zantroc
