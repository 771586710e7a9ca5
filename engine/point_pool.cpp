/*
 * Solves numbered points on worker threads and gives their outcomes back in index order. Next
 * hands out indexes below taken_ plus the window, Deliver_outcome stores each outcome in a ring
 * slot at the index modulo the window, and Take empties the slots in order, which moves the window
 * on. With a neighbours function, the costs of solved points decide which points of the window go
 * first. Point_stream sizes the pool and adapts a Batch_solver to it.
 */
#include "engine/point_pool.h"

#include <sched.h>

#include <algorithm>

#include "model/fp_env.h"

namespace zantroc {

namespace {

constexpr std::uint64_t Max_threads = 256;
constexpr std::uint64_t Window_per_thread = 64;

}  // namespace

// The affinity mask comes first, so that a process confined to some cores counts only those.
// hardware_concurrency may return 0 when it cannot tell, hence the floor of 1.
unsigned Available_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? hw : 1;
}

// Row by row numbering from `first`, with at most four neighbours written to `out`. With first 10,
// 3 rows and 4 columns, index 15 is row 1, column 1, and gives 14, 16, 11 and 19. An index below
// `first` would wrap round.
int Grid_neighbours(std::uint64_t first, std::uint64_t rows, std::uint64_t columns, std::uint64_t index,
                    std::uint64_t* out) {
    const std::uint64_t i = index - first;
    const std::uint64_t row = i / columns, column = i % columns;
    int n = 0;
    if (column > 0) out[n++] = index - 1;
    if (column + 1 < columns) out[n++] = index + 1;
    if (row > 0) out[n++] = index - columns;
    if (row + 1 < rows) out[n++] = index + columns;
    return n;
}

namespace {

// The heap's order: the costliest on top, of equal costs the lowest index.
bool Less_costly(const std::pair<std::uint64_t, std::uint64_t>& a, const std::pair<std::uint64_t, std::uint64_t>& b) {
    return a.first != b.first ? a.first < b.first : a.second > b.second;
}

}  // namespace

Point_pool::Point_pool(std::uint64_t count, std::size_t window, std::vector<Worker> workers, Neighbours_of neighbours)
    : count_(count), window_(window > 0 ? window : 1), work_(std::move(workers)), neighbours_(std::move(neighbours)),
      slots_(window_), given_(window_, 0) {
    threads_.reserve(work_.size());
    // Started in the body, once every member is initialised, because a thread may call Next at
    // once. Each thread keeps a reference into work_, which must therefore not be resized.
    for (const Worker& w : work_) threads_.emplace_back([this, &w] { Work(w); });
}

Point_pool::~Point_pool() {
    {
        std::lock_guard<std::mutex> lock(m_);
        // Workers get no further index after this, but a point being solved is finished before its
        // thread can be joined.
        stop_ = true;
    }
    space_cv_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void Point_pool::Work(const Worker& w) {
    Fp_init();
    w([this](std::uint64_t& i, bool wait) { return Next(i, wait); },
      [this](std::uint64_t i, Point_outcome&& o) { Deliver_outcome(i, std::move(o)); },
      [this] { return First_pending_point(); });
}

bool Point_pool::Next(std::uint64_t& index, bool wait) {
    std::unique_lock<std::mutex> lock(m_);
    // A point not given out is within the window whenever next_ is.
    auto can_go = [this] { return stop_ || given_count_ >= count_ || next_ < taken_ + window_; };
    if (wait)
        space_cv_.wait(lock, can_go);
    else if (!can_go())
        return false;
    if (stop_ || given_count_ >= count_) return false;
    return Pick(index);
}

bool Point_pool::Pick(std::uint64_t& index) {
    const std::uint64_t end = std::min<std::uint64_t>(count_, taken_ + window_);
    if (neighbours_) {
        // The points that came into the window since, with a prediction.
        for (; queued_ < end; ++queued_)
            if (auto p = predicted_.find(queued_); p != predicted_.end()) {
                costly_.emplace_back(p->second, queued_);
                std::push_heap(costly_.begin(), costly_.end(), Less_costly);
            }
        while (!costly_.empty()) {
            const std::uint64_t i = costly_.front().second;
            std::pop_heap(costly_.begin(), costly_.end(), Less_costly);
            costly_.pop_back();
            // An entry is not removed when its point is given out or its prediction rises, so the
            // same index can come up again and is dropped here.
            if (Given(i)) continue;
            predicted_.erase(i);
            Mark_given(i);
            index = i;
            return true;
        }
    }
    // In order: the first point not given out.
    if (next_ >= end) return false;
    if (neighbours_) predicted_.erase(next_);
    index = next_;
    Mark_given(index);
    return true;
}

// Clears the flags that next_ passes, so that the ring can serve later indexes. With a window of 4
// and next_ at 2, giving 3 leaves next_ in place; giving 2 then moves it to 4 and clears both
// flags, ready for 6 and 7.
void Point_pool::Mark_given(std::uint64_t index) {
    given_[index % window_] = 1;
    ++given_count_;
    while (next_ < count_ && given_[next_ % window_]) given_[next_++ % window_] = 0;
}

void Point_pool::Predict_from(std::uint64_t index, std::uint64_t cost) {
    std::uint64_t n[Max_neighbours];
    const int k = neighbours_(index, n);
    const std::uint64_t end = std::min<std::uint64_t>(count_, taken_ + window_);
    for (int j = 0; j < k; ++j) {
        const std::uint64_t i = n[j];
        if (i >= count_ || i < taken_ || (i < end && Given(i))) continue;
        // Keeps the highest cost among the solved neighbours: 300 then 500 leaves 500, with both
        // entries in the heap and the dearer one on top. A point beyond queued_ only gets its
        // prediction here; Pick puts it in the heap when the window reaches it.
        std::uint64_t& c = predicted_[i];
        if (cost <= c) continue;
        c = cost;
        if (i < queued_) {
            costly_.emplace_back(cost, i);
            std::push_heap(costly_.begin(), costly_.end(), Less_costly);
        }
    }
}

std::uint64_t Point_pool::First_pending_point() {
    // The points are taken in order, each once delivered; those not given
    // out are all at or after next_, and next_ is never before taken_.
    std::lock_guard<std::mutex> lock(m_);
    return taken_;
}

void Point_pool::Deliver_outcome(std::uint64_t index, Point_outcome&& o) {
    {
        std::lock_guard<std::mutex> lock(m_);
        // A point that failed, or took no step, tells nothing.
        if (neighbours_ && !o.error && o.result.slowing_steps > 0) Predict_from(index, o.result.slowing_steps);
        slots_[index % window_] = std::move(o);
    }
    ready_cv_.notify_all();
}

// Must be called with 0, 1, 2 and so on: taken_ jumps to index + 1, and the slot freed here is the
// one that index + window_ will use. A failed point comes back with its error in the outcome;
// nothing is thrown for it here.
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
               const Point_pool::Next_index& next, const Point_pool::Deliver& deliver, const Point_pool::First_pending&) {
        solver.Solve_in_team(
            [&](Point_request& r, std::uint64_t& tag, bool wait) {
                while (next(tag, wait)) {
                    if (skip && skip(tag)) {
                        // A skipped point still needs an outcome, or Take would wait on its slot
                        // for ever.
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
                           Skip skip, std::vector<Point_pool::Worker> extra_workers, std::size_t extra_window,
                           Neighbours_of neighbours) {
    if (count == 0) return;
    if (jobs == 0) jobs = Available_cores();
    threads_ = static_cast<unsigned>(std::min<std::uint64_t>({static_cast<std::uint64_t>(jobs), count, Max_threads}));
    // For example, 8 threads and 1000 points give a window of 512 plus extra_window, while 100
    // points cut it to 100.
    const std::size_t window = static_cast<std::size_t>(
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(Window_per_thread * threads_ + extra_window, count)));
    // Made before the workers, which hold a bare pointer to it; the extra workers draw on the same
    // indexes but are not part of the team or of threads_.
    team_ = solver.New_team(threads_);
    std::vector<Point_pool::Worker> workers(threads_,
                                            Worker_of(solver, std::move(request_of), std::move(skip), team_.get()));
    for (Point_pool::Worker& w : extra_workers) workers.push_back(std::move(w));
    pool_.emplace(count, window, std::move(workers), std::move(neighbours));
}

}  // namespace zantroc
