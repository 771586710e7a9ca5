// Solving the points of a scan on a pool of threads, handing their outcomes
// back strictly in scan order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/batch_solver.h"

namespace zantroc {

// The cores this process may run on (at least 1).
unsigned Available_cores();

// The points whose cost, once they are solved, predicts the cost of point
// `index`: written to `out` (at most Max_neighbours), their number returned.
// The relation must be symmetric: each point is a neighbour of its neighbours.
inline constexpr int Max_neighbours = 6;
using Neighbours_of = std::function<int(std::uint64_t index, std::uint64_t* out)>;

// The neighbours of point `index` in a grid of `rows` rows of `columns` points
// numbered row by row from `first`: the points beside it in its row and in
// its column (2 to 4 of them; none outside the grid).
int Grid_neighbours(std::uint64_t first, std::uint64_t rows, std::uint64_t columns, std::uint64_t index,
                    std::uint64_t* out);

// Workers solve points 0, 1, 2, ... in any order, never more than `window`
// points ahead of the one the caller takes next, so memory stays bounded
// whatever the number of points. Take(i) must be called for i = 0, 1, 2, ...
// in order. The destructor stops the workers and joins them: points being
// solved are finished, no new one is started.
//
// With `neighbours`, the costly points go first: a point's cost is predicted
// by the slowing-down steps of its neighbours already solved (the most of
// them), and of the points within the window the one predicted costliest is
// given out first, a point with no neighbour solved after every predicted one
// and in order among them; so the long points start early and do not make the
// tail of a run. Without, the points are given out in order.
class Point_pool {
public:
    // A worker asks `next` for indices (waiting for one only when `wait` is
    // true; false then means no more) and hands each outcome to `deliver`.
    using Next_index = std::function<bool(std::uint64_t& index, bool wait)>;
    using Deliver = std::function<void(std::uint64_t index, Point_outcome&& outcome)>;
    // The first point not yet handed back to the caller: every point before
    // it has been delivered (and taken), and no point given out from then on
    // is before it. A worker that solves points elsewhere tells it along, so
    // that what the points before it needed there can be let go.
    using First_pending = std::function<std::uint64_t()>;
    using Worker =
        std::function<void(const Next_index& next, const Deliver& deliver, const First_pending& first_pending)>;

    // One thread per worker.
    Point_pool(std::uint64_t count, std::size_t window, std::vector<Worker> workers, Neighbours_of neighbours = {});
    ~Point_pool();
    Point_pool(const Point_pool&) = delete;
    Point_pool& operator=(const Point_pool&) = delete;

    Point_outcome Take(std::uint64_t index);

private:
    void Work(const Worker& w);
    bool Next(std::uint64_t& index, bool wait);
    std::uint64_t First_pending_point();
    void Deliver_outcome(std::uint64_t index, Point_outcome&& o);
    // Under m_: the point to give out next, if one is within the window.
    bool Pick(std::uint64_t& index);
    // Under m_: what a solved point's cost tells of its neighbours not given out.
    void Predict_from(std::uint64_t index, std::uint64_t cost);
    // Under m_: the point is given out; next_ moves past the points given.
    void Mark_given(std::uint64_t index);
    // Whether a point below the window's end has been given out.
    bool Given(std::uint64_t index) const { return index < next_ || given_[index % window_]; }

    const std::uint64_t count_;
    const std::size_t window_;
    std::vector<Worker> work_;
    const Neighbours_of neighbours_;
    std::mutex m_;
    std::condition_variable ready_cv_;  // a slot was filled
    std::condition_variable space_cv_;  // a slot was freed, or stop
    std::vector<std::optional<Point_outcome>> slots_;
    // next_ is the first point not given out; of those after it (all within
    // the window), given_ tells, by slot.
    std::vector<char> given_;
    std::uint64_t next_ = 0;
    std::uint64_t given_count_ = 0;
    std::uint64_t taken_ = 0;   // points handed to the caller
    // The predicted costs of points not given out that have a neighbour
    // solved; those within the window also in the heap `costly_` (cost, then
    // the lower index first; entries of points given out since are dropped
    // when they come up). queued_ is where the window ended when its points
    // were last put in the heap.
    std::unordered_map<std::uint64_t, std::uint64_t> predicted_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> costly_;
    std::uint64_t queued_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// The points 0 .. count-1 of a scan (or of a sweep), solved by a batch solver
// on up to `jobs` threads of a pool (0: every core) and taken back in order.
// No more threads than points (nor than 256), and a window of 64 points per
// thread, no larger than the points.
class Point_stream {
public:
    // The solver's arguments of point `index`.
    using Request_of = std::function<void(std::uint64_t index, Point_request& request)>;
    // A point not to solve: it comes back unsolved, with no line and no error.
    using Skip = std::function<bool(std::uint64_t index)>;

    // Extra workers (which solve points elsewhere) run on threads of their
    // own next to the solver's, and `extra_window` points are added to the
    // window for them.
    // With `neighbours`, the costly points go first (see Point_pool).
    Point_stream(std::uint64_t count, unsigned jobs, const Batch_solver& solver, Request_of request_of,
                 Skip skip = {}, std::vector<Point_pool::Worker> extra_workers = {}, std::size_t extra_window = 0,
                 Neighbours_of neighbours = {});

    Point_outcome Take(std::uint64_t index) { return pool_ ? pool_->Take(index) : Point_outcome{}; }
    unsigned Threads() const { return threads_; }

    // The worker of a batch solver on this stream's points, for a thread of a
    // pool over them (one of `team`, if any: see Batch_solver::Solve_in_team).
    static Point_pool::Worker Worker_of(const Batch_solver& solver, Request_of request_of, Skip skip,
                                        Solver_team* team = nullptr);

private:
    unsigned threads_ = 0;
    std::unique_ptr<Solver_team> team_;  // outlives the pool's threads
    std::optional<Point_pool> pool_;
};

}  // namespace zantroc
