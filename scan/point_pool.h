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

    Point_pool(unsigned threads, std::uint64_t count, std::size_t window, Solve solve);
    ~Point_pool();
    Point_pool(const Point_pool&) = delete;
    Point_pool& operator=(const Point_pool&) = delete;

    Point_outcome Take(std::uint64_t index);

private:
    void Work();

    const std::uint64_t count_;
    const std::size_t window_;
    const Solve solve_;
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
