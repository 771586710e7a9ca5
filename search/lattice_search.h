// SPDX-License-Identifier: GPL-3.0-or-later
// The search of zantroc-optimize over a lattice of points: a few boxes of
// whole-number coordinates (one per combination of the categorical
// settings), every point scored by an evaluation that the caller makes in
// rounds. First a stratified coarse sampling of every box, refined until it
// meets a point that counts; then the edge of the region that counts traced
// at cells spread over the box, with the points just past it; then every
// column of every plane (one energy step at one radius and He3 value, along
// the density) walked to the top and the foot of its run of points that
// count, with the two points past each unless the next is over a limit;
// then a pattern search from the best few with step halving, ending with
// the points one step away (diagonals and the other boxes too), or, from an
// island, with those a few steps along the pair's longer coordinate. A root
// met alone along the density among points that do not count (where the
// iteration settles only here and there, and nothing around such a root
// leads to it) makes the search evaluate every point left: the domain's
// maximum is then known. Every evaluated point is noted (a number, and the
// objective of one that counts): none is evaluated twice. A round holds at
// most Lattice_round_points points, and the first sampling of a box at most
// about Lattice_coarse_points, so that a huge domain's rounds stay bounded.
// The search depends only on the scores, so it makes the same rounds, in
// the same order, however the evaluation is spread over threads or ranks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zantroc {

inline constexpr int Lattice_dimensions = 4;
// The most points a round holds: more points wanted at once (a fine level of
// the coarse sampling of a huge domain, several huge boxes) are evaluated in
// several rounds. Twice a box's first sampling, so that its strata, rounded,
// still fit in one.
inline constexpr std::size_t Lattice_round_points = 131072;
// The most points a box's first coarse sampling aims at (it may take a few
// more, its strata rounded): a domain of up to 60 times as many points is
// sampled one point in 60.
inline constexpr double Lattice_coarse_points = 65536;

// The most columns (points of one box, radius, He3 and energy step) whose
// runs of points that count the search walks: a domain of more is searched
// by its sampling and its climbs alone, and never completed.
inline constexpr std::uint64_t Lattice_walked_columns = 262144;

struct Lattice_point {
    int box = 0;                               // which box
    std::array<int, Lattice_dimensions> x{};   // its coordinates
    auto operator<=>(const Lattice_point&) const = default;
};

struct Lattice_box {
    std::array<int, Lattice_dimensions> lo{}, hi{};  // both included; lo > hi makes the box empty
    std::uint64_t Size() const;
    bool Holds(const std::array<int, Lattice_dimensions>& x) const;
};

// What an evaluated point is worth: only a point that counts has an objective.
struct Lattice_score {
    bool counts = false;
    double objective = 0;
    // Solved but over a limit of the wall or the plasma: a point that does
    // not count and, along the density, none past it will (the loads grow
    // with the density).
    bool over_limit = false;
};

// How near a point that does not count came to counting: solved and
// admitted (a point the Calculation reports), and then how badly it misses
// the requirements (the closer first).
struct Lattice_miss {
    bool admitted = false;
    unsigned failed = 0;  // requirements missed
    double shortfall = 0;  // the misses, each relative to its bound
};
// Closer: admitted over not, then fewer requirements missed, then the
// smaller shortfall, then the point first in the lattice's order.
bool Closer(const Lattice_point& a, const Lattice_miss& ma, const Lattice_point& b, const Lattice_miss& mb);

// Better: a point that counts over one that does not, then the greater
// objective, then (equal objectives) the point first in the lattice's order
// (box, then coordinates), so that the choice never depends on the order of
// evaluation.
bool Better(const Lattice_point& a, const Lattice_score& sa, const Lattice_point& b, const Lattice_score& sb);

// What a search can tell its evaluation while a round is being evaluated:
// as each point's score comes in, the points that the scores known so far
// suggest a round to come will ask for. An evaluation may solve those ahead
// on threads that the round leaves idle (a round waits for its slowest
// point), and then hands each one's score to Scored in turn, so that a walk
// can go on several steps ahead. What is solved ahead stays the
// evaluation's own until a round asks for it: it is not counted, written or
// shown before, and one never asked is dropped. The search decides only
// from the scores of the points its rounds ask for, so its decisions (and
// every byte it leads to) are the same whatever is solved ahead, or whether
// anything is.
class Lattice_lookahead {
public:
    virtual ~Lattice_lookahead() = default;
    // Point p's score, once each for every point of the round (at once for
    // one solved ahead) and for every point solved ahead as it is solved,
    // on one thread at a time. Appends to `likely` points not yet evaluated
    // that a round to come will probably ask for, the likeliest first.
    virtual void Scored(const Lattice_point& p, const Lattice_score& s, std::vector<Lattice_point>& likely) = 0;
};

// A round known before it is asked (the next one of points given in a fixed
// order), offered a few points at each score, after what `first` (if any)
// suggests: the certain points go after those of the scores just in, the
// ones an idle thread should take now.
class Known_round_lookahead final : public Lattice_lookahead {
public:
    Known_round_lookahead(const std::vector<Lattice_point>& next, Lattice_lookahead* first = nullptr)
        : first_(first), next_(next) {}
    void Scored(const Lattice_point& p, const Lattice_score& s, std::vector<Lattice_point>& likely) override;

private:
    static constexpr std::size_t Offered_at_once = 16;
    Lattice_lookahead* first_;
    const std::vector<Lattice_point>& next_;
    std::size_t given_ = 0;
};

// The points of the boxes in the lattice's order, one at a call: box by box,
// the coordinates counted like the digits of a number, the last fastest;
// false past the last.
class Lattice_order {
public:
    explicit Lattice_order(const std::vector<Lattice_box>& boxes) : boxes_(boxes) {}
    bool operator()(Lattice_point& p);

private:
    const std::vector<Lattice_box>& boxes_;
    int box_ = 0;
    std::array<int, Lattice_dimensions> x_{};
    bool started_ = false;
};

// Scores `points` (one round, in this order) into `scores` (resized by the
// caller to match). `round` counts from 1. `lookahead` (null: none) is the
// search's, valid during the call.
using Lattice_evaluate = std::function<void(const std::vector<Lattice_point>& points, std::vector<Lattice_score>& scores,
                                            unsigned round, Lattice_lookahead* lookahead)>;

struct Lattice_search_result {
    std::optional<Lattice_point> best;  // none when no evaluated point counts
    Lattice_score best_score;
    std::uint64_t evaluated = 0, size = 0;
    unsigned starts = 0, rounds = 0;
    // Every lattice neighbour of the best point inside the boxes (one step
    // along one coordinate, or the same coordinates in another box) was
    // evaluated and none is better.
    bool local_maximum = false;
    // Every point of the domain was evaluated: the best is the maximum.
    bool exhaustive = false;
    // Every column of every plane was walked (the domain held at most
    // Lattice_walked_columns); else the search sampled and climbed only.
    bool columns_walked = false;
    // The local maxima the search met: evaluated points that count whose
    // every lattice neighbour (as above) was evaluated and none is better;
    // and the best of them other than the best point, if any.
    std::uint64_t local_maxima = 0;
    std::optional<Lattice_point> other_maximum;
    Lattice_score other_maximum_score;
    // The evaluated points that count whose objective is the best's, the
    // best among them: more than one when the best's value is shared (a
    // quantity of the reactor's shape, equal at every pair of a radius).
    std::uint64_t ties = 0;
};

Lattice_search_result Lattice_search(const std::vector<Lattice_box>& boxes, const Lattice_evaluate& evaluate);

// Every point of the boxes, in the lattice's order, in rounds of at most
// Lattice_round_points: the ground truth a search is judged by.
Lattice_search_result Lattice_exhaustive(const std::vector<Lattice_box>& boxes, const Lattice_evaluate& evaluate);

}  // namespace zantroc
