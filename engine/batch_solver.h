// SPDX-License-Identifier: GPL-3.0-or-later
// The solver that a scan hands its points to. Each worker thread of the point
// pool runs Solve once: it takes the points the pool gives it and hands back
// each outcome, in any order. The model's solver keeps several points in hand;
// a stand-in (the tests' solvers) takes one point at a time. Both are driven
// by the very same pool, window and ordering.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>

#include "engine/point_scheduler.h"
#include "model/solver.h"

namespace zantroc {

// What the threads that solve the points of one stream share while they do
// (for the model's solver: the points in hand they move between them once the
// stream has no more to give).
class Solver_team {
public:
    virtual ~Solver_team() = default;
};

class Batch_solver {
public:
    // Gives the next point to solve and its tag. Asked with `wait` true it may
    // wait for one, and false means there are no more; asked with `wait`
    // false it must not wait, and false only means none for now.
    using Next = std::function<bool(Point_request& request, std::uint64_t& tag, bool wait)>;
    using Done = std::function<void(std::uint64_t tag, Point_outcome&& outcome)>;

    virtual ~Batch_solver() = default;
    // Runs on one worker thread until `next` says there are no more points.
    virtual void Solve(const Next& next, const Done& done) const = 0;

    // A team for `threads` threads that will each run Solve_in_team on the
    // points of one stream; null (the default) when they need none.
    virtual std::unique_ptr<Solver_team> New_team(unsigned threads) const;
    // Solve, on one thread of `team` (from New_team; null: Solve). Every
    // thread of the team is given its points by the same `next`, and each
    // runs until none is left to any of them.
    virtual void Solve_in_team(const Next& next, const Done& done, Solver_team* team) const;
};

// The model's solver: Reactor_operating_point's results, several points in
// hand on each thread with their slowing-downs stepped together.
const Batch_solver& Model_solver();

// The solver of one point, with Reactor_operating_point's arguments.
using Point_solver = std::function<Solver_result(Plasma_configuration Configuration, Scaling_law Scaling, double nD,
                                                 double E_inj, double Rp, double B, double He3_ratio)>;

// A solver that solves one point at a time with `solve` (a stand-in for the
// model's solver). `solve` is called on the pool's worker threads.
class Point_at_a_time : public Batch_solver {
public:
    explicit Point_at_a_time(Point_solver solve) : solve_(std::move(solve)) {}
    void Solve(const Next& next, const Done& done) const override;

private:
    Point_solver solve_;
};

}  // namespace zantroc
