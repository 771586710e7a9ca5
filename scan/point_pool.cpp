/*
 * Runs the solving on worker threads and restores scan order through a ring of slots. Workers
 * claim indices from Next and put outcomes in slot index % window_, while the caller empties the
 * slots in order with Take, which lets further points start. One mutex guards the slots, the
 * counters and the stop flag.
 */
#include "scan/point_pool.h"

#include <sched.h>

#include "model/fp_env.h"

namespace zantroc {

unsigned Available_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? hw : 1;
}

// Wraps a one-point solver as a streaming one that holds a single index at a time, so Work has
// just one kind of solver to run.
Point_pool::Point_pool(unsigned threads, std::uint64_t count, std::size_t window, Solve solve)
    : Point_pool(threads, count, window, Stream_solve([solve = std::move(solve)](const Next_index& next, const Deliver& deliver) {
          std::uint64_t i;
          while (next(i, true)) deliver(i, solve(i));
      })) {}

Point_pool::Point_pool(unsigned threads, std::uint64_t count, std::size_t window, Stream_solve solve)
    : count_(count), window_(window > 0 ? window : 1), solve_(std::move(solve)), slots_(window_) {
    workers_.reserve(threads);
    // Started last, since a worker uses the slots and the solver at once.
    for (unsigned t = 0; t < threads; ++t) workers_.emplace_back([this] { Work(); });
}

Point_pool::~Point_pool() {
    {
        std::lock_guard<std::mutex> lock(m_);
        // Set under the mutex so that a worker about to wait cannot miss the stop and sleep
        // through the notification, which would hang the join.
        stop_ = true;
    }
    space_cv_.notify_all();
    for (std::thread& w : workers_) w.join();
}

void Point_pool::Work() {
    Fp_init();
    solve_([this](std::uint64_t& i, bool wait) { return Next(i, wait); },
           [this](std::uint64_t i, Point_outcome&& o) { Deliver_outcome(i, std::move(o)); });
}

bool Point_pool::Next(std::uint64_t& index, bool wait) {
    std::unique_lock<std::mutex> lock(m_);
    // Keeps two live points out of one slot. With a window of 4, point 4 shares slot 0 with point
    // 0 and can start only once Take(0) has emptied it and set taken_ to 1.
    auto can_go = [this] { return stop_ || next_ >= count_ || next_ < taken_ + window_; };
    if (wait)
        space_cv_.wait(lock, can_go);
    else if (!can_go())
        return false;
    if (stop_ || next_ >= count_) return false;
    index = next_++;
    return true;
}

void Point_pool::Deliver_outcome(std::uint64_t index, Point_outcome&& o) {
    {
        std::lock_guard<std::mutex> lock(m_);
        slots_[index % window_] = std::move(o);
    }
    ready_cv_.notify_all();
}

Point_outcome Point_pool::Take(std::uint64_t index) {
    std::unique_lock<std::mutex> lock(m_);
    std::optional<Point_outcome>& slot = slots_[index % window_];
    ready_cv_.wait(lock, [&] { return slot.has_value(); });
    Point_outcome o = std::move(*slot);
    slot.reset();
    taken_ = index + 1;
    lock.unlock();
    space_cv_.notify_all();
    return o;
}

}  // namespace zantroc
