// The search of zantroc-optimize for the front of two objectives: the
// domain's points evaluated (every one of them), the ones that count with
// the values of both objectives, and the lines that give the front.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "optimize/front.h"
#include "optimize/lattice_search.h"
#include "optimize/optimize_problem.h"

namespace zantroc {

// Evaluates every point of the boxes in the lattice's order (box, then
// coordinates), in rounds of at most Lattice_round_points; returns how many.
std::uint64_t Evaluate_every_point(const std::vector<Lattice_box>& boxes, const Lattice_evaluate& evaluate);

// The directions of a problem's two objectives (it has a second).
Front_directions Directions(const Optimize_problem& problem);

// The two objectives' values of a point that counts, in their quantities'
// units; nullopt for a point that does not.
std::optional<std::array<double, 2>> Front_values(const Optimize_problem& problem, const Combination_result& result,
                                                  const Lattice_score& score);

// A point that counts, its two values and its place among the points
// evaluated (its CSV row, from 0).
struct Front_candidate {
    Lattice_point p;
    std::array<double, 2> values;
    std::uint64_t row = 0;
};

// The points evaluated, one by one in the CSV's order: those that count
// kept as candidates.
struct Front_collect {
    const Optimize_problem& problem;
    std::vector<Front_candidate> candidates;
    std::uint64_t rows = 0;
    void Offer(const Lattice_point& p, const Combination_result& result, const Lattice_score& score) {
        if (const auto v = Front_values(problem, result, score)) candidates.push_back({p, *v, rows});
        ++rows;
    }
};

// The front of the candidates, as Front_of orders it.
std::vector<Front_candidate> Front_of(const Optimize_problem& problem, const std::vector<Front_candidate>& candidates);

// A quantity as a column heads it, with its unit: "Q", "Vreactor (m^3)",
// "Pe_plant (W)".
std::string Quantity_heading(std::string_view name);

// Standard output of a front: "Front: K points, of N evaluated of M in the
// domain", then a table of one row per front point: both objectives (17
// significant digits), the varied settings and the pair's steps, the
// columns aligned, a heading first.
std::vector<std::string> Front_lines(const Optimize_problem& problem, const Optimize_domain& domain,
                                     const std::vector<Front_candidate>& front, std::uint64_t evaluated,
                                     std::uint64_t size);

}  // namespace zantroc
