// Solving the points of a scan on a pool of threads, handing their outcomes
// back strictly in scan order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/batch_solver.h"

namespace zantroc {

// The cores this process may run on (at least 1).
unsigned Available_cores();

// Workers solve points 0, 1, 2, ... in any order, never more than `window`
// points ahead of the one the caller takes next, so memory stays bounded
// whatever the number of points. Take(i) must be called for i = 0, 1, 2, ...
// in order. The destructor stops the workers and joins them: points being
// solved are finished, no new one is started.
class Point_pool {
public:
    // A worker asks `next` for indices (waiting for one only when `wait` is
    // true; false then means no more) and hands each outcome to `deliver`.
    using Next_index = std::function<bool(std::uint64_t& index, bool wait)>;
    using Deliver = std::function<void(std::uint64_t index, Point_outcome&& outcome)>;
    // True once every point has been given out (or the pool stops): `next`
    // will give no more.
    using All_given = std::function<bool()>;
    using Worker = std::function<void(const Next_index& next, const Deliver& deliver, const All_given& all_given)>;

    // One thread per worker.
    Point_pool(std::uint64_t count, std::size_t window, std::vector<Worker> workers);
    ~Point_pool();
    Point_pool(const Point_pool&) = delete;
    Point_pool& operator=(const Point_pool&) = delete;

    Point_outcome Take(std::uint64_t index);

private:
    void Work(const Worker& w);
    bool Next(std::uint64_t& index, bool wait);
    bool Given_all();
    void Deliver_outcome(std::uint64_t index, Point_outcome&& o);

    const std::uint64_t count_;
    const std::size_t window_;
    std::vector<Worker> work_;
    std::mutex m_;
    std::condition_variable ready_cv_;  // a slot was filled
    std::condition_variable space_cv_;  // a slot was freed, or stop
    std::vector<std::optional<Point_outcome>> slots_;
    std::uint64_t next_ = 0;    // next point to start
    std::uint64_t taken_ = 0;   // points handed to the caller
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
    Point_stream(std::uint64_t count, unsigned jobs, const Batch_solver& solver, Request_of request_of,
                 Skip skip = {}, std::vector<Point_pool::Worker> extra_workers = {}, std::size_t extra_window = 0);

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
