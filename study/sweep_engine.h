// SPDX-License-Identifier: GPL-3.0-or-later
// A design study: one Calculation per combination of settings, each exactly
// as CalculationClick runs it (its limits, its Q rule, its ties, its report),
// with the points of all the combinations in one stream over the pool: no
// barrier between combinations, memory bounded by the pool's window, and each
// combination's result handed over, in combination order, as soon as its last
// point is in.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "engine/batch_solver.h"
#include "engine/point_pool.h"
#include "scan/report.h"
#include "scan/run_points.h"
#include "scan/run_settings.h"
#include "scan/window_edges.h"

namespace zantroc {

class Segment_solvers;

enum class Combination_outcome { Solution, No_solution, Error };

// What the Calculation of one combination found.
struct Combination_result {
    Combination_outcome outcome = Combination_outcome::No_solution;
    // Error: the error's text as the Calculation reports it, without the full stop.
    std::string error;
    // Solution: the best pair, the best point and the plant built on it.
    Scan_pair pair;
    Best_solution best;
    Plant_sizing sizing{};
    // Solution: the edges of the combination's window that the best pair lies on.
    Window_edges edges;
    // Pairs handled (all of the run's pairs, unless an error ended it), and
    // what became of them.
    std::uint64_t pairs = 0, admitted = 0, over_limit = 0, not_solved = 0;
};

// The counts of a combination's pairs, in the order the study writes them.
struct Combination_count_field {
    const char* name;
    std::uint64_t Combination_result::*member;
};
inline constexpr int Combination_count_field_count = 4;
inline constexpr Combination_count_field Combination_count_fields[Combination_count_field_count] = {
    {"pairs", &Combination_result::pairs},
    {"admitted", &Combination_result::admitted},
    {"over_limit", &Combination_result::over_limit},
    {"not_solved", &Combination_result::not_solved},
};
// The unit of every count.
inline constexpr const char* Combination_count_unit = "pairs";

// The settings of a study's combinations, made when the stream reaches them
// (c counted from 0 over the whole study), so that a study's memory does not
// grow with its combinations.
struct Sweep_settings {
    std::size_t count = 0;
    std::function<Run_settings(std::size_t c)> of;
};

// The points of combinations first .. end-1 of a study, numbered in one
// stream: the pairs of each combination in scan order, the combinations in
// order. Only the combinations the stream has reached and not released are
// held.
class Sweep_points {
public:
    Sweep_points(const std::vector<Run_settings>& runs, std::size_t first);
    Sweep_points(Sweep_settings settings, std::size_t first);

    std::size_t Combinations() const { return combinations_; }
    // k counted from `first`, not yet released.
    const Run_points& Run(std::size_t k) const;
    std::uint64_t Count() const { return count_; }
    std::uint64_t Start(std::size_t k) const;
    // The combination (counted from `first`) that point i belongs to.
    std::size_t Combination_of(std::uint64_t i) const;
    void Request(std::uint64_t i, Point_request& r) const;
    // The combination of point i, a point given out of a combination not let
    // go: its points, and its first point in the stream at `start`. Found as
    // Request finds it, without the lock while the same thread asks about the
    // same combination.
    const Run_points& Points_of(std::uint64_t i, std::uint64_t& start) const;
    // The points whose cost predicts point i's (Neighbours_of): those beside
    // it in its scan, and the same pair in the combinations beside it when
    // they scan the same pairs.
    int Neighbours(std::uint64_t i, std::uint64_t* out) const;
    // The combinations before k will not be asked for again.
    void Release(std::size_t k) const;
    // No point before i will be asked for again: the combinations wholly
    // before it are let go, those not reached yet passed without being made.
    void Release_before(std::uint64_t i) const;
    // The most combinations held at once so far.
    std::size_t Most_held() const;

    // Point i ended its combination with an error: the combination's points
    // after it need not be solved. Ended(i): point i is one of those.
    void End_at(std::uint64_t i) const;
    bool Ended(std::uint64_t i) const;

private:
    struct Held {
        Held(Run_points p, std::uint64_t s) : points(std::move(p)), start(s), end(s + points.Count()) {}
        Run_points points;
        std::uint64_t start, end;  // its first point, and the one after its last
        // The first point known to end it: written under the whole lock,
        // read without it.
        std::atomic<std::uint64_t> first_error{UINT64_MAX};
    };
    // The combination of point i, a point given out: found under the lock
    // once, then read without it while the same thread asks about the points
    // of the same combination, as the pool's threads do on every point.
    // Null for a point of a combination let go (Released).
    const Held* Held_of(std::uint64_t i) const;
    // Under the lock, shared or not: whether point i lies before the
    // combinations held, in one let go.
    bool Released(std::uint64_t i) const;
    // Under the lock: combination k, made if the window has not reached it.
    const Held& Reach(std::size_t k) const;
    // Under the lock: Combination_of(i). Each call on a point takes the lock
    // once, as the pool's threads call them on every point.
    std::size_t Locate(std::uint64_t i) const;
    // Under the lock, shared or not: whether point i's combination (and the
    // next one with `next`) are made, so that Locate and Reach on them only
    // read.
    bool Held_for(std::uint64_t i, bool next) const;
    // f() under the shared lock if what it reads is made, or else under the
    // whole lock.
    template <typename F>
    auto Read(std::uint64_t i, bool next, const F& f) const;

    // Told apart from every other study of the process, for Held_of.
    const std::uint64_t id_;
    Sweep_settings settings_;
    std::size_t first_, combinations_;
    std::uint64_t count_ = 0;
    // Taken shared by the pool's threads on every point (Request, Ended,
    // Neighbours) while the combinations they need are made; whole to make
    // or let go of one, or to mark an error.
    mutable std::shared_mutex m_;
    mutable std::deque<std::shared_ptr<Held>> held_;  // combinations low_ .. low_ + size - 1
    mutable std::size_t low_ = 0;
    mutable std::uint64_t next_start_ = 0;  // the first point of the next one to be made
    mutable std::size_t most_held_ = 0;
};

struct Sweep_progress {
    std::uint64_t combinations_done = 0, combinations = 0;
    std::uint64_t pairs_done = 0, pairs = 0;
};

struct Sweep_control {
    unsigned jobs = 0;  // threads that solve points; 0: every core
    const Batch_solver* solver = nullptr;  // nullptr: the model's
    // Each combination's result, in order, as soon as it is complete
    // (combination numbers count from 0 over the whole study).
    std::function<void(std::size_t combination, const Combination_result& result)> row;
    // After each point taken and each combination done.
    std::function<void(const Sweep_progress& progress)> progress;
    // The processes that share the study (this one among them, with `jobs`
    // threads each): the points are solved there, and only what each run of
    // points gives the rows comes back (study/segments.h). Null: the points
    // are solved on this process's pool.
    const Segment_solvers* processes = nullptr;
};

// The result of the Calculation of `points` from the outcomes of all its
// points (in scan order; they are moved from), exactly as Run_sweep gives it.
Combination_result Combination_of_outcomes(const Run_points& points, std::vector<Point_outcome>& outcomes);

// Runs combinations first .. count-1. An arithmetic error ends its
// combination only; any other failure (a console or memory failure) ends the
// study with its exception.
void Run_sweep(const Sweep_settings& settings, std::size_t first, const Sweep_control& control);
void Run_sweep(const std::vector<Run_settings>& runs, std::size_t first, const Sweep_control& control);

}  // namespace zantroc
