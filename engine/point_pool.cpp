#include "engine/point_pool.h"

#include <sched.h>

#include <algorithm>

#include "model/fp_env.h"

namespace zantroc {

namespace {

constexpr std::uint64_t Max_threads = 256;
constexpr std::uint64_t Window_per_thread = 64;

}  // namespace

unsigned Available_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? hw : 1;
}

Point_pool::Point_pool(std::uint64_t count, std::size_t window, std::vector<Worker> workers)
    : count_(count), window_(window > 0 ? window : 1), work_(std::move(workers)), slots_(window_) {
    threads_.reserve(work_.size());
    for (const Worker& w : work_) threads_.emplace_back([this, &w] { Work(w); });
}

Point_pool::~Point_pool() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
    }
    space_cv_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void Point_pool::Work(const Worker& w) {
    Fp_init();
    w([this](std::uint64_t& i, bool wait) { return Next(i, wait); },
      [this](std::uint64_t i, Point_outcome&& o) { Deliver_outcome(i, std::move(o)); }, [this] { return Given_all(); });
}

bool Point_pool::Next(std::uint64_t& index, bool wait) {
    std::unique_lock<std::mutex> lock(m_);
    auto can_go = [this] { return stop_ || next_ >= count_ || next_ < taken_ + window_; };
    if (wait)
        space_cv_.wait(lock, can_go);
    else if (!can_go())
        return false;
    if (stop_ || next_ >= count_) return false;
    index = next_++;
    return true;
}

bool Point_pool::Given_all() {
    std::lock_guard<std::mutex> lock(m_);
    return stop_ || next_ >= count_;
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

Point_pool::Worker Point_stream::Worker_of(const Batch_solver& solver, Request_of request_of, Skip skip,
                                           Solver_team* team) {
    return [&solver, request_of = std::move(request_of), skip = std::move(skip), team](
               const Point_pool::Next_index& next, const Point_pool::Deliver& deliver, const Point_pool::All_given&) {
        solver.Solve_in_team(
            [&](Point_request& r, std::uint64_t& tag, bool wait) {
                while (next(tag, wait)) {
                    if (skip && skip(tag)) {
                        deliver(tag, Point_outcome{});
                        continue;
                    }
                    request_of(tag, r);
                    return true;
                }
                return false;
            },
            deliver, team);
    };
}

Point_stream::Point_stream(std::uint64_t count, unsigned jobs, const Batch_solver& solver, Request_of request_of,
                           Skip skip, std::vector<Point_pool::Worker> extra_workers, std::size_t extra_window) {
    if (count == 0) return;
    if (jobs == 0) jobs = Available_cores();
    threads_ = static_cast<unsigned>(std::min<std::uint64_t>({static_cast<std::uint64_t>(jobs), count, Max_threads}));
    const std::size_t window = static_cast<std::size_t>(
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(Window_per_thread * threads_ + extra_window, count)));
    team_ = solver.New_team(threads_);
    std::vector<Point_pool::Worker> workers(threads_,
                                            Worker_of(solver, std::move(request_of), std::move(skip), team_.get()));
    for (Point_pool::Worker& w : extra_workers) workers.push_back(std::move(w));
    pool_.emplace(count, window, std::move(workers));
}

}  // namespace zantroc
