// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/point_pool.h"

#include <sched.h>

#include <algorithm>
#include <stdexcept>

#include "model/fp_env.h"

namespace zantroc {

namespace {

constexpr std::uint64_t Max_threads = 256;
// The window: enough points a thread that a thread the kernel has set aside
// for a while, or a wake-up it has not run yet, does not stop the others on
// cheap points (1024 points that fail at once are about 3 ms of a thread),
// and no more than Most_window points in all (about 20 MB of slots).
constexpr std::uint64_t Window_per_thread = 1024;
constexpr std::uint64_t Most_window = 65536;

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

namespace {

constexpr std::uint64_t Nobody = ~std::uint64_t{0};

// How many times a thread looks again before it sleeps on a lock that is
// held: the pool's lock is held for well under a microsecond at a time, and
// a thread put to sleep on it costs the one that lets it go a wake-up in the
// kernel, and itself the time until the kernel runs it again.
constexpr int Spins_before_sleep = 256;

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The number of points given out at once to the queue the workers share:
// enough that a worker seldom finds it empty (four for each of them), no more
// than the window holds.
std::size_t Batch_of(std::size_t workers, std::size_t window, std::size_t most) {
    if (workers <= 1) return 1;
    return std::min({most, window, std::max<std::size_t>(16, 4 * workers)});
}

}  // namespace

void Point_pool::Lock_soon(std::unique_lock<std::mutex>& lock) {
    for (int i = 0; i < Spins_before_sleep; ++i) {
        if (lock.try_lock()) return;
        Relax();
    }
    lock.lock();
}

Point_pool::Point_pool(std::uint64_t count, std::size_t window, std::vector<Worker> workers, Neighbours_of neighbours,
                       std::uint64_t least_steps, Runs runs)
    : count_(count), window_(window > 0 ? window : 1), work_(std::move(workers)), neighbours_(std::move(neighbours)),
      least_steps_(std::max<std::uint64_t>(1, least_steps)),
      batch_(Batch_of(work_.size(), window_, Max_batch)),
      wake_step_(std::max<std::uint64_t>(1, std::min<std::uint64_t>(Max_wake_step, window_ / 4))),
      slots_(new Slot[window_]), run_size_(std::min<std::uint64_t>(runs.size, window_)), reduce_(std::move(runs.reduce)),
      // While the caller waits for run r, taken_ is r * run_size_ and no
      // point from r * run_size_ + window_ on is given out: the runs r to
      // r + window_ / run_size_ can be under way, no more.
      run_slots_(run_size_ > 0 ? window_ / run_size_ + 1 : 0), runs_(run_slots_ > 0 ? new Run_slot[run_slots_] : nullptr),
      space_wanted_(Nobody), given_(window_, 0) {
    if (run_size_ > 0 && !reduce_) throw std::logic_error("runs of points without their reduction");
    threads_.reserve(work_.size());
    // The workers begin only once every thread has started: the model's
    // threads wait for one another at the end of a stream, so a thread that
    // cannot start (std::system_error) must leave none of them waiting. The
    // pool then ends with the error, its threads joined (a std::thread
    // destroyed while it runs would end the process).
    try {
        for (const Worker& w : work_) threads_.emplace_back([this, &w] {
            if (Wait_for_start()) Work(w);
        });
    } catch (...) {
        Start(false);
        Stop_and_join();
        throw;
    }
    Start(true);
}

bool Point_pool::Wait_for_start() {
    std::unique_lock<std::mutex> lock(m_);
    space_cv_.wait(lock, [this] { return start_ != Start_state::Waiting; });
    return start_ == Start_state::Started;
}

void Point_pool::Start(bool all_started) {
    {
        std::lock_guard<std::mutex> lock(m_);
        start_ = all_started ? Start_state::Started : Start_state::Failed;
    }
    space_cv_.notify_all();
}

Point_pool::~Point_pool() { Stop_and_join(); }

void Point_pool::Stop_and_join() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_.store(true, std::memory_order_relaxed);
    }
    space_cv_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void Point_pool::Work(const Worker& w) {
    Fp_init();
    Worker_state state;
    w([this, &state](std::uint64_t& i, bool wait) { return Next(state, i, wait); },
      [this, &state](std::uint64_t i, Point_outcome&& o) { Deliver_outcome(state, i, std::move(o)); },
      [this] { return taken_.load(std::memory_order_acquire); });
}

bool Point_pool::Pop(std::uint64_t& index) {
    std::uint64_t h = head_.load(std::memory_order_acquire);
    for (;;) {
        if (h >= tail_.load(std::memory_order_acquire)) return false;
        // Read before it is claimed: while head_ is h, the point at h stays.
        const std::uint64_t i = queue_[h % Max_batch].load(std::memory_order_relaxed);
        if (head_.compare_exchange_weak(h, h + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
            index = i;
            return true;
        }
    }
}

bool Point_pool::Next(Worker_state& state, std::uint64_t& index, bool wait) {
    if (stop_.load(std::memory_order_relaxed)) return false;
    if (Pop(index)) return true;
    // None for now, seen without the lock: the window is given out to its
    // end. The model's solver asks so at the end of each of its lanes.
    if (!wait && next_seen_.load(std::memory_order_relaxed) >=
                     std::min<std::uint64_t>(count_, taken_.load(std::memory_order_relaxed) + window_))
        return false;
    // While another worker holds the lock to fill the queue, this one takes
    // a point from it as soon as it is filled rather than wait for the lock.
    std::unique_lock<std::mutex> lock(m_, std::defer_lock);
    for (int i = 0; !lock.try_lock(); ++i) {
        if (Pop(index)) return true;
        if (i == Spins_before_sleep) {
            lock.lock();
            break;
        }
        Relax();
    }
    // The costs this worker has kept go with the lock it holds anyway, before
    // the points are chosen.
    Predict_from_costs(state);
    for (;;) {
        if (stop_.load(std::memory_order_relaxed)) return false;
        // Under m_ the queue is only emptied, never filled: once it is found
        // empty, it stays so until this thread fills it.
        if (Pop(index)) return true;
        if (given_count_ >= count_) return false;
        const std::uint64_t end = std::min<std::uint64_t>(count_, taken_.load() + window_);
        if (next_ < end) {
            // A point not given out is within the window whenever next_ is.
            // This thread's point, and a few more for whichever worker asks
            // first.
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(end - next_, batch_));
            Pick(end, index);
            const std::uint64_t t = tail_.load(std::memory_order_relaxed);
            std::uint64_t queued = 0, i = 0;
            while (queued + 1 < n && Pick(end, i)) queue_[(t + queued++) % Max_batch].store(i, std::memory_order_relaxed);
            if (queued > 0) tail_.store(t + queued, std::memory_order_release);
            // A worker waiting for the window goes on if there is more to
            // give (and wakes the next one in turn); all of them, to see that
            // every point is given out.
            if (space_waiters_ > 0) {
                if (given_count_ >= count_)
                    space_cv_.notify_all();
                else if (queued > 0 || next_ < end)
                    space_cv_.notify_one();
            }
            return true;
        }
        if (!wait) return false;
        // The window is full: the caller wakes this thread once it has
        // taken enough points to free wake_step_ of them past next_. It reads
        // space_wanted_ after it moves taken_, and this thread reads taken_
        // again after it sets space_wanted_: one of them sees the other.
        space_wanted_.store(std::min(space_wanted_.load(std::memory_order_relaxed), next_ + wake_step_ - window_));
        if (taken_.load() + window_ > next_) continue;
        ++space_waiters_;
        space_cv_.wait(lock);
        --space_waiters_;
    }
}

bool Point_pool::Pick(std::uint64_t end, std::uint64_t& index) {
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

void Point_pool::Mark_given(std::uint64_t index) {
    given_[index % window_] = 1;
    ++given_count_;
    while (next_ < count_ && given_[next_ % window_]) given_[next_++ % window_] = 0;
    next_seen_.store(next_, std::memory_order_relaxed);
}

void Point_pool::Predict_from(const Solved_cost& c, std::uint64_t taken, std::uint64_t end) {
    for (int j = 0; j < c.count; ++j) {
        const std::uint64_t i = c.neighbours[j];
        if (i >= count_ || i < taken || (i < end && Given(i))) continue;
        std::uint64_t& p = predicted_[i];
        if (c.cost <= p) continue;
        p = c.cost;
        if (i < queued_) {
            costly_.emplace_back(c.cost, i);
            std::push_heap(costly_.begin(), costly_.end(), Less_costly);
        }
    }
}

void Point_pool::Tell_costs(Worker_state& state) {
    std::unique_lock<std::mutex> lock(m_, std::defer_lock);
    Lock_soon(lock);
    Predict_from_costs(state);
}

void Point_pool::Predict_from_costs(Worker_state& state) {
    if (state.costs.empty()) return;
    // What the points taken since tell is dropped, as before they were
    // taken; every point before taken_ has been given out.
    const std::uint64_t taken = taken_.load();
    const std::uint64_t end = std::min<std::uint64_t>(count_, taken + window_);
    for (const Solved_cost& c : state.costs) Predict_from(c, taken, end);
    state.costs.clear();
}

void Point_pool::Deliver_outcome(Worker_state& state, std::uint64_t index, Point_outcome&& o) {
    // A point that failed, or took too few steps, tells nothing. Its
    // neighbours are found here, outside the lock.
    if (neighbours_ && !o.error && o.result.slowing_steps >= least_steps_) {
        Solved_cost& c = state.costs.emplace_back();
        c.index = index;
        c.cost = o.result.slowing_steps;
        c.count = neighbours_(index, c.neighbours);
        // Told with the worker's next points as a rule; on their own only
        // when they pile up (a worker that takes its points from the queue).
        if (state.costs.size() >= Costs_kept * batch_) Tell_costs(state);
    }
    // The slot's last point was taken before this one was given out. Reading
    // taken_ orders that taking before the write below even when the point
    // came here by a way the threads' memory model does not see (a message
    // from another process).
    (void)taken_.load(std::memory_order_acquire);
    Slot& slot = slots_[index % window_];
    slot.outcome = std::move(o);
    // Against Await: the caller sets awaited_ before it looks at the slot,
    // and this thread looks at awaited_ after it fills the slot.
    slot.filled.store(index + 1);
    if (run_size_ > 0) {
        // The run's points are delivered by any workers in any order; the
        // one that delivers the last of them reduces it. The count orders
        // every other slot's write before this thread reads it.
        const std::uint64_t run = index / run_size_;
        const std::uint64_t length = std::min(run_size_, count_ - run * run_size_);
        if (runs_[run % run_slots_].delivered.fetch_add(1, std::memory_order_acq_rel) + 1 == length) Reduce(run);
        return;
    }
    if (awaited_.load() == index + 1) {
        std::lock_guard<std::mutex> lock(take_m_);
        take_cv_.notify_one();
    }
}

void Point_pool::Reduce(std::uint64_t run) {
    Run_slot& r = runs_[run % run_slots_];
    const std::uint64_t first = run * run_size_;
    try {
        r.result = reduce_(Run_outcomes(*this, first, std::min(run_size_, count_ - first)));
    } catch (...) {
        r.error = std::current_exception();
    }
    // Against Await_run, as a point's slot against Await.
    r.reduced.store(run + 1);
    if (awaited_.load() == run + 1) {
        std::lock_guard<std::mutex> lock(take_m_);
        take_cv_.notify_one();
    }
}

void Point_pool::Await_run(std::uint64_t run) {
    const Run_slot& r = runs_[run % run_slots_];
    std::unique_lock<std::mutex> lock(take_m_);
    awaited_.store(run + 1);
    while (r.reduced.load() != run + 1) take_cv_.wait(lock);
    awaited_.store(0, std::memory_order_relaxed);
}

void Point_pool::Await(std::uint64_t index) {
    // Woken once for a run of points rather than for each: the caller waits
    // until the point and the one wake_step_ - 1 after it (or the last) are
    // in; whatever is between them is likely in by then too. The points
    // after it are within the window, so given out already or soon, and the
    // workers do not wait for this thread to take them.
    const std::uint64_t last = std::min(count_ - 1, index + wake_step_ - 1);
    const auto in = [this](std::uint64_t i) { return slots_[i % window_].filled.load() == i + 1; };
    std::unique_lock<std::mutex> lock(take_m_);
    for (;;) {
        const std::uint64_t wanted = !in(last) ? last : index;
        awaited_.store(wanted + 1);
        if (in(wanted)) {
            if (wanted == index) break;
            continue;
        }
        take_cv_.wait(lock);
    }
    awaited_.store(0, std::memory_order_relaxed);
}

void Point_pool::Wake_givers() {
    // One worker for each wake_step_ points taken; each one woken wakes
    // another if it leaves points to give.
    std::unique_lock<std::mutex> lock(m_, std::defer_lock);
    Lock_soon(lock);
    space_wanted_.store(space_waiters_ > 1 ? taken_.load(std::memory_order_relaxed) + wake_step_ : Nobody,
                        std::memory_order_relaxed);
    space_cv_.notify_one();
}

void Point_pool::Taken_up_to(std::uint64_t end) {
    taken_.store(end);
    if (end >= space_wanted_.load()) Wake_givers();
}

Point_outcome Point_pool::Take(std::uint64_t index) {
    Slot& slot = slots_[index % window_];
    if (slot.filled.load(std::memory_order_acquire) != index + 1) Await(index);
    Point_outcome o = std::move(slot.outcome);
    Taken_up_to(index + 1);
    return o;
}

std::any Point_pool::Take_run(std::uint64_t run) {
    Run_slot& r = runs_[run % run_slots_];
    if (r.reduced.load(std::memory_order_acquire) != run + 1) Await_run(run);
    std::any result = std::move(r.result);
    r.result.reset();
    const std::exception_ptr error = std::exchange(r.error, nullptr);
    // Ready for run + run_slots_, none of whose points is given out before
    // taken_ moves on below.
    r.delivered.store(0, std::memory_order_relaxed);
    Taken_up_to(std::min(count_, (run + 1) * run_size_));
    if (error) std::rethrow_exception(error);
    return result;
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
                           Neighbours_of neighbours, Point_pool::Runs runs) {
    if (count == 0) return;
    if (jobs == 0) jobs = Available_cores();
    threads_ = static_cast<unsigned>(std::min<std::uint64_t>({static_cast<std::uint64_t>(jobs), count, Max_threads}));
    const std::size_t window = static_cast<std::size_t>(
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(std::min(Window_per_thread * threads_, Most_window) + extra_window, count)));
    team_ = solver.New_team(threads_);
    std::vector<Point_pool::Worker> workers(threads_,
                                            Worker_of(solver, std::move(request_of), std::move(skip), team_.get()));
    for (Point_pool::Worker& w : extra_workers) workers.push_back(std::move(w));
    pool_.emplace(count, window, std::move(workers), std::move(neighbours), Steps_worth_telling, std::move(runs));
}

}  // namespace zantroc
