// SPDX-License-Identifier: GPL-3.0-or-later
// The point scheduler: a stream of points solved on the calling thread, a few
// in hand at a time, with the slowing-downs of all their evaluations stepped
// together as lanes.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>

#include "model/solver.h"

namespace zantroc {

class Point_exchange;

// A point to solve, with the arguments of Reactor_operating_point.
struct Point_request {
    Plasma_configuration Configuration;
    Scaling_law Scaling;
    double nD, E_inj, Rp, B, He3_ratio;
};
// What solving one point produced: its result, or the error that ended it.
// Each result, and each error, is exactly what Reactor_operating_point gives
// for that point alone.
struct Point_outcome {
    Solver_result result;
    std::exception_ptr error;  // the Run_error that ended the point, if any
};

// The error being handled, as a new exception that shares nothing with it,
// for an outcome that goes to another thread: the one caught stays this
// thread's until its handler ends, and a Run_error's text would otherwise be
// shared between the two threads' copies. Call it in a handler only.
std::exception_ptr Point_error_here();

inline constexpr int Max_points_together = 32;
// The lanes stepped together by default, and the most points a thread keeps in
// hand to fill them while each point's longest product runs on; it takes a
// point only when its lanes and the products waiting for one would not fill
// the lanes. One lane's step is a long chain of dependent operations, and the
// x87 unit can take lane-steps several times as often as one chain makes them:
// enough lanes in flight reach the unit's throughput (bench/, BM_Lanes;
// BM_Default_scan_points and BM_Straight_pipes_scan_points for the scans,
// with the points in hand and the share of the rounds run short of lanes;
// docs/performance.md gives the figures).
inline constexpr int Lanes_in_flight = 12;
inline constexpr int Points_in_hand = Max_points_together;

// `next` is asked with `wait` true when no point is in hand: it may then wait
// for one, and false means there are no more. Asked with `wait` false, it must
// not wait, and false only means none for now. `done` receives each point with
// its tag as soon as it is solved, in any order.
using Next_point = std::function<bool(Point_request& request, std::uint64_t& tag, bool wait)>;
using Point_done = std::function<void(std::uint64_t tag, Point_outcome&& solution)>;

// What a run of the scheduler did, for the benchmarks.
struct Scheduler_counters {
    std::uint64_t rounds = 0;      // rounds of the lanes, one step of each lane in flight
    std::uint64_t lane_steps = 0;  // steps over all lanes
    std::uint64_t short_rounds = 0;  // rounds with fewer lanes in flight than asked for
    std::uint64_t exits = 0;       // times the rounds were left because a lane ended
    std::uint64_t points_in_hand = 0;  // summed over the exits
    std::uint64_t evaluations = 0;
    std::uint64_t redone = 0;      // points solved again alone after a fault
    std::uint64_t handed_over = 0;  // points handed to another thread, and taken from one
    std::uint64_t taken_over = 0;
    std::uint64_t lanes_ns = 0;    // time spent in the rounds, when timed
};

// Solves the points of `next` on the calling thread, at most `together` points
// in hand (1 to Max_points_together), taken as the lanes need them, and at most
// `lanes` lanes in flight (1 to Slowing_max_lanes). A point moves on to its next evaluation as soon as its
// own six products have ended; a lane that ends is replaced in place by a
// product still waiting for one. The steps are not checked one by one and a
// fault's flag does not say which point raised it: should one arise, the
// points in hand are solved again, each alone, which raises each point's own
// error exactly as it would alone. A point is handed over only after a check
// found no fault.
//
// With an exchange, the scheduler is one of the threads that solve the points
// of one source: once `next` says there are no more, it takes points in hand
// that the others hand over, and it hands some of its own to those that have
// fewer (see Point_exchange); it returns once none is left to any of them.
class Point_scheduler {
public:
    explicit Point_scheduler(int together = Points_in_hand, int lanes = Lanes_in_flight);
    // With `timed`, the time spent in the rounds is measured too.
    void Run(const Next_point& next, const Point_done& done, bool timed = false, Point_exchange* exchange = nullptr);
    const Scheduler_counters& Counters() const { return counters_; }

private:
    int together_, lanes_;
    Scheduler_counters counters_;
};

// Point_scheduler(together).Run(next, done, false, exchange).
void Reactor_operating_points_stream(int together, const Next_point& next, const Point_done& done,
                                     Point_exchange* exchange = nullptr);

// The n points of `req` (n at most Max_points_together), solved together.
void Reactor_operating_points(const Point_request* req, int n, Point_outcome* out);

}  // namespace zantroc
