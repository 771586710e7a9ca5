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
#include <memory>
#include <string>
#include <vector>

#include "engine/batch_solver.h"
#include "engine/point_pool.h"
#include "scan/report.h"
#include "scan/run_points.h"
#include "scan/run_settings.h"
#include "scan/window_edges.h"

namespace zantroc {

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

// The points of combinations first .. end-1 of a study, numbered in one
// stream: the pairs of each combination in scan order, the combinations in
// order.
class Sweep_points {
public:
    Sweep_points(const std::vector<Run_settings>& runs, std::size_t first);

    std::size_t Combinations() const { return runs_.size(); }
    const Run_points& Run(std::size_t k) const { return runs_[k]; }  // k counted from `first`
    std::uint64_t Count() const { return start_.back(); }
    std::uint64_t Start(std::size_t k) const { return start_[k]; }
    // The combination (counted from `first`) that point i belongs to.
    std::size_t Combination_of(std::uint64_t i) const;
    void Request(std::uint64_t i, Point_request& r) const;

private:
    std::vector<Run_points> runs_;
    std::vector<std::uint64_t> start_;  // first point of each combination, then the count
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
    // Workers that solve points elsewhere (other processes), each on a
    // thread of the pool next to the local ones, and the points they may
    // hold between them, added to the pool's window.
    std::function<std::vector<Point_pool::Worker>()> extra_workers;
    std::size_t extra_window = 0;
};

// Runs combinations first .. runs.size()-1. An arithmetic error ends its
// combination only; any other failure (a console or memory failure) ends the
// study with its exception.
void Run_sweep(const std::vector<Run_settings>& runs, std::size_t first, const Sweep_control& control);

}  // namespace zantroc
