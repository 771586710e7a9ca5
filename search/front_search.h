// SPDX-License-Identifier: GPL-3.0-or-later
// The search of zantroc-optimize for the front of two objectives: the
// domain's points evaluated (every one of them), the ones that count with
// the values of both objectives, and the lines that give the front.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "search/front.h"
#include "search/lattice_search.h"
#include "search/optimize_problem.h"

namespace zantroc {

// Evaluates every point of the boxes in the lattice's order (box, then
// coordinates), in rounds of at most Lattice_round_points; returns how many.
std::uint64_t Evaluate_every_point(const std::vector<Lattice_box>& boxes, const Lattice_evaluate& evaluate);

// What a point is worth to the search for a front: whether it counts, and
// its two objectives' values each made to be maximised (a minimised one
// negated).
struct Front_score {
    bool counts = false;
    std::array<double, 2> up{};
};
// Scores `points` (one round) into `scores` (resized to match); `round`
// counts from 1 over the whole search; `lookahead` as Lattice_evaluate's.
using Front_evaluate = std::function<void(const std::vector<Lattice_point>& points, std::vector<Front_score>& scores,
                                          unsigned round, Lattice_lookahead* lookahead)>;

struct Front_search_result {
    std::uint64_t evaluated = 0, size = 0;
    unsigned searches = 0;  // of one objective, one a slice
};

// The search for a front when objective `slice_objective` depends only on
// the slice, the box and the radius and He3 (the reactor's geometry: its
// volume, length, height, bend): on each slice only the best point of the
// other objective can be on the front, and each slice's best is found by
// the lattice search over that slice's pair plane. Of equal values in a
// slice, the one first in the lattice's order.
Front_search_result Slice_front_search(const std::vector<Lattice_box>& boxes, const Front_evaluate& evaluate,
                                       int slice_objective);

// The objective of the problem that depends only on the slice (0 or 1), if
// one does.
std::optional<int> Slice_objective(const Optimize_problem& problem);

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
    std::map<Lattice_point, std::size_t> where{};  // a candidate's index, by its point
    void Offer(const Lattice_point& p, const Combination_result& result, const Lattice_score& score) {
        if (const auto v = Front_values(problem, result, score)) {
            where.emplace(p, candidates.size());
            candidates.push_back({p, *v, rows});
        }
        ++rows;
    }
};

// The search's evaluation of a round made of the lattice search's
// (`evaluate`, which offers each point to `collect`).
Front_evaluate Front_evaluate_of(const Lattice_evaluate& evaluate, const Front_collect& collect);

// The search for a front: by slices when one objective is the slice's
// alone (the reactor's geometry), else (and when `exhaustive`) every point.
// `evaluate` offers each point to `collect`.
void Search_front(const Optimize_problem& problem, bool exhaustive, const std::vector<Lattice_box>& boxes,
                  const Lattice_evaluate& evaluate, const Front_collect& collect);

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
