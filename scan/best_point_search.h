// SPDX-License-Identifier: GPL-3.0-or-later
// The in-order step of a scan: each pair's outcome, taken in scan order, goes
// through the limit test and the Q rule; the search keeps the best point and
// prints the density lines, the solver's failure lines and the improvement
// lines. Whoever keeps a record of the pairs watches it as a Scan_observer.
#pragma once

#include "io/console_writer.h"
#include "engine/batch_solver.h"
#include "scan/model_parameters.h"
#include "scan/report.h"
#include "scan/run_points.h"

namespace zantroc {

// The limits in the order the scan tests them.
enum class Broken_limit : std::uint8_t { None, SHP, SNP, Beta };

// The first limit that a solved point breaks, in the order they are tested
// (a value equal to its limit passes): the model's heat-load, neutron-load and
// beta limits.
Broken_limit First_broken_limit(const Operating_point& p, const Model_parameters& model = {});

// What the scan made of one pair.
struct Pair_verdict {
    bool solved = false;
    Broken_limit limit = Broken_limit::None;  // solved: the limit it broke, None when admitted
    double Q = 0;                             // admitted: its gain
    bool improved = false;                    // admitted: it became the best point
    bool Admitted() const { return solved && limit == Broken_limit::None; }
};

class Scan_observer {
public:
    virtual ~Scan_observer() = default;
    // A pair handled without error, in scan order.
    virtual void Pair_handled(const Scan_pair& pair, const Solver_result& result, const Pair_verdict& verdict) = 0;
};

class Best_point_search {
public:
    // Straight pipes switch the limit test off; the limits are the model's.
    Best_point_search(bool straight_pipes, Text_writer& out, Scan_observer* observer = nullptr,
                      const Model_parameters& model = {})
        : straight_pipes_(straight_pipes), out_(out), observer_(observer), model_(model) {}

    // The density line of a density step.
    void Density(double nD);
    // The next pair in scan order. Its error, if it ended in one, is raised
    // here; the pair is then not handled.
    void Take(const Scan_pair& pair, Point_outcome&& outcome);

    // Q = 0 while there is no solution.
    const Best_solution& Best() const { return best_; }
    // The pair of the best point (meaningful once Q > 0).
    const Scan_pair& Best_pair() const { return best_pair_; }

private:
    const bool straight_pipes_;
    Text_writer& out_;
    Scan_observer* const observer_;
    const Model_parameters model_;
    Best_solution best_;
    Scan_pair best_pair_;
};

}  // namespace zantroc
