// The point scheduler: a stream of points solved on the calling thread, a few
// in hand at a time, with the slowing-downs of their evaluations stepped
// together as lanes.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string_view>

#include "model/solver.h"

namespace zantroc {

// Several points solved on the calling thread with the slowing-downs of their
// evaluations stepped together: each result, and each error, is exactly what
// Reactor_operating_point gives for that point alone.
struct Point_request {
    std::string_view Configuration;
    bool Bohm;
    double nD, E_inj, Rp, B, He3_ratio;
};
struct Point_solution {
    Solver_result result;
    std::exception_ptr error;  // the Run_error that ended the point, if any
};
inline constexpr int Max_points_together = 4;

// The points given by `next`, solved on the calling thread `together` at a
// time (at most Max_points_together), each handed to `done` with its tag as
// soon as it is solved, in any order. `next` is asked with `wait` true when no
// point is in hand: it may then wait for one, and false means there are no
// more. Asked with `wait` false, it must not wait, and false only means none
// for now.
using Next_point = std::function<bool(Point_request& request, std::uint64_t& tag, bool wait)>;
using Point_done = std::function<void(std::uint64_t tag, Point_solution&& solution)>;
void Reactor_operating_points_stream(int together, const Next_point& next, const Point_done& done);

// The n points of `req` (n at most Max_points_together), solved together.
void Reactor_operating_points(const Point_request* req, int n, Point_solution* out);

}  // namespace zantroc
