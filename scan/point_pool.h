// Solving the points of a scan on a pool of threads, handing their outcomes
// back strictly in scan order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "model/solver.h"

namespace zantroc {

// What solving one point produced: its result, or the error that ended it.
struct Point_outcome {
    Solver_result result;
    std::exception_ptr error;
};

// The cores this process may run on (at least 1).
unsigned Available_cores();

// Workers solve points 0, 1, 2, ... of a scan in any order, never more than
// `window` points ahead of the one the caller takes next, so memory stays
// bounded whatever the number of points. Take(i) must be called for i = 0, 1,
// 2, ... in order. The destructor stops the workers and joins them: points
// being solved are finished, no new one is started.
class Point_pool {
public:
    using Solve = std::function<Point_outcome(std::uint64_t index)>;
    // A worker that keeps several points in hand: it asks `next` for indices
    // (waiting for one only when `wait` is true; false then means no more) and
    // hands each outcome to `deliver` as soon as it has it.
    using Next_index = std::function<bool(std::uint64_t& index, bool wait)>;
    using Deliver = std::function<void(std::uint64_t index, Point_outcome&& outcome)>;
    using Stream_solve = std::function<void(const Next_index& next, const Deliver& deliver)>;

    Point_pool(unsigned threads, std::uint64_t count, std::size_t window, Solve solve);
    Point_pool(unsigned threads, std::uint64_t count, std::size_t window, Stream_solve solve);
    ~Point_pool();
    Point_pool(const Point_pool&) = delete;
    Point_pool& operator=(const Point_pool&) = delete;

    Point_outcome Take(std::uint64_t index);

private:
    void Work();
    bool Next(std::uint64_t& index, bool wait);
    void Deliver_outcome(std::uint64_t index, Point_outcome&& o);

    const std::uint64_t count_;
    const std::size_t window_;
    Stream_solve solve_;
    std::mutex m_;
    std::condition_variable ready_cv_;  // a slot was filled
    std::condition_variable space_cv_;  // a slot was freed, or stop
    std::vector<std::optional<Point_outcome>> slots_;
    std::uint64_t next_ = 0;    // next point to start
    std::uint64_t taken_ = 0;   // points handed to the caller
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace zantroc
