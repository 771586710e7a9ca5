// SPDX-License-Identifier: GPL-3.0-or-later
// The evaluation of a search's rounds on one farm of threads for the whole
// search: each point a one-pair Calculation. A round's points go first; as
// each score comes in (in any order) the search's lookahead hears it, and
// the points it names go to the threads the round leaves idle, asked ahead.
// What is solved ahead is held, unseen, until a round asks for it (at most
// a bound of them, the oldest dropped beyond it); those still queued when a
// new round begins are dropped, as the lookahead asks again. Whatever a
// round's point leads to (its row, its offer, its progress) is handed to the
// caller in the round's order, once the round asks for it, so that nothing
// depends on what was solved ahead, nor on the threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

#include "search/lattice_search.h"
#include "study/calculation_farm.h"

namespace zantroc {

// A point as a Calculation's key, and back: its box, then its coordinates.
Calculation_key Key_of(const Lattice_point& p);
// False when the key is not a point's.
bool Point_of_key(const Calculation_key& key, Lattice_point& p);

class Round_farm {
public:
    // The Calculation of a point, and its score.
    using Settings_of = std::function<Run_settings(const Lattice_point& p)>;
    using Score_of = std::function<Lattice_score(const Lattice_point& p, const Combination_result& r)>;
    // Point k of the round, its result and score: in the round's order.
    using Take = std::function<void(std::size_t k, const Combination_result& r, const Lattice_score& s)>;

    // `held`: the most points solved ahead that are kept (0: a default for
    // the threads).
    Round_farm(unsigned jobs, Settings_of settings_of, Score_of score_of, const Batch_solver* solver = nullptr,
               std::size_t held = 0);

    // Scores one round (as Lattice_evaluate), each point handed to `take`.
    void Evaluate(const std::vector<Lattice_point>& points, std::vector<Lattice_score>& scores,
                  Lattice_lookahead* lookahead, const Take& take);

    unsigned Threads() const { return farm_.Threads(); }
    // The farm, for workers outside it (Calculation_farm::Lend): each
    // Calculation's key is its point's (Key_of).
    Calculation_farm& Farm() { return farm_; }
    // Threads outside the farm that solve what it lends (the other ranks'):
    // what is asked ahead and held, and a round's points given at once,
    // count them as the farm's own.
    void Add_workers(unsigned threads);
    // What the points asked ahead came to, for the tests and the benchmarks.
    struct Counters {
        std::uint64_t asked = 0;    // queued ahead
        std::uint64_t solved = 0;   // solved ahead (before a round asked for them)
        std::uint64_t used = 0;     // taken by a round: held, or promoted while queued or solved
        std::uint64_t dropped = 0;  // dropped queued, or held beyond the bound
        std::size_t most_held = 0;
    };
    const Counters& Ahead() const { return counters_; }
    std::size_t Held_bound() const { return held_bound_; }

private:
    struct Pending {
        Lattice_point p;
        bool in_round = false;
        std::size_t k = 0;
    };
    struct Held {
        Combination_result r;
        Lattice_score s;
        std::uint64_t age = 0;
    };
    // An ahead point's Calculation complete: held, and told to the lookahead.
    void Hold(const Lattice_point& p, Combination_result&& r, Lattice_lookahead* lookahead);
    // Queues the points the lookahead names that are not held, queued, being
    // solved or in this round.
    void Ask_ahead(Lattice_lookahead* lookahead, const Lattice_point& p, const Lattice_score& s);
    bool In_round(const Lattice_point& p) const;
    // The cost of solving p foreseen from the kinds of its lattice
    // neighbours solved before (eighths of a point's kind's cost); and a
    // point's kind noted.
    int Foreseen_cost(const Lattice_point& p) const;
    void Note(const Lattice_point& p, const Lattice_score& s);

    Score_of score_of_;
    Settings_of settings_of_;
    Calculation_farm farm_;
    const bool held_given_;
    unsigned workers_ = 0;  // the farm's threads and those outside it
    std::size_t held_bound_, ahead_bound_;
    std::unordered_map<std::uint64_t, Pending> pending_;  // by the farm's number
    std::map<Lattice_point, std::uint64_t> ahead_;        // asked ahead, queued or being solved
    std::map<Lattice_point, Held> held_;
    std::map<Lattice_point, std::uint8_t> kinds_;  // every point solved: over a limit, counting, neither
    std::deque<std::pair<std::uint64_t, Lattice_point>> held_order_;  // oldest first; stale entries passed over
    std::uint64_t age_ = 0;
    std::vector<Lattice_point> round_sorted_;  // the points of the round under way
    std::vector<Lattice_point> likely_;
    Counters counters_;
};

}  // namespace zantroc
