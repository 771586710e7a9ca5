// SPDX-License-Identifier: GPL-3.0-or-later
// Solving the points of a scan on a pool of threads, handing their outcomes
// back strictly in scan order.
#pragma once

#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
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
//
// The threads seldom meet: with several workers, four points a worker are
// given out at once, into a queue that the workers take them from one by one
// without the pool's lock (so a point waits for whichever worker asks first,
// never for a busy one), and a worker that finds the queue empty while
// another fills it takes from it rather than wait for the lock; a worker
// tells the costs of its solved points with its next ask for points; an
// outcome goes into its slot, and the caller takes it from there, without
// the lock. Only a thread that has to wait is woken: the caller when
// the point it waits for comes in, a worker waiting for the window each time
// it has moved on by a few points. With one worker the points go one at a time,
// each chosen knowing every cost solved before it.
//
// With runs, the caller takes the points a run at a time, each run reduced
// by the worker that delivered its last point: the caller then does for a
// run what it did for each point (one wait, one wake-up, one look at what
// other threads wrote), and the workers do the rest side by side.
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

    // The outcomes of one run of points, in order, for the worker that reduces it.
    class Run_outcomes {
    public:
        std::uint64_t First() const { return first_; }
        std::uint64_t Count() const { return count_; }
        // The outcome of point `index` (First() <= index < First() + Count()),
        // to be moved from.
        Point_outcome& operator[](std::uint64_t index) const { return pool_.slots_[index % pool_.window_].outcome; }

    private:
        friend class Point_pool;
        Run_outcomes(const Point_pool& pool, std::uint64_t first, std::uint64_t count)
            : pool_(pool), first_(first), count_(count) {}
        const Point_pool& pool_;
        const std::uint64_t first_, count_;
    };
    // Runs of `size` consecutive points (the last one shorter), from point 0:
    // `reduce` makes of a run's outcomes what the caller takes for it, on the
    // worker that delivered the run's last point (what it throws, the caller's
    // Take_run throws). No more than the window a run: a run then always fits
    // in it. Size 0: the caller takes each point (Take).
    using Reduce_run = std::function<std::any(const Run_outcomes& outcomes)>;
    // (No default member initializers: a default argument of the pool's
    // own members below could not use them; {} gives size 0.)
    struct Runs {
        std::uint64_t size;
        Reduce_run reduce;
    };

    // One thread per worker. With neighbours, a point solved in fewer than
    // `least_steps` slowing-down steps predicts nothing.
    Point_pool(std::uint64_t count, std::size_t window, std::vector<Worker> workers, Neighbours_of neighbours = {},
               std::uint64_t least_steps = 1, Runs runs = {});
    ~Point_pool();
    Point_pool(const Point_pool&) = delete;
    Point_pool& operator=(const Point_pool&) = delete;

    // Without runs: point `index`, for index = 0, 1, 2, ... in order.
    Point_outcome Take(std::uint64_t index);
    // With runs: what run `run` was reduced to, for run = 0, 1, 2, ... in
    // order. Run_size() points a run, the last one shorter.
    std::any Take_run(std::uint64_t run);
    std::uint64_t Run_size() const { return run_size_; }

private:
    // What one worker keeps to itself: the costs of its points solved, not
    // yet told to the pool.
    struct Solved_cost {
        std::uint64_t index, cost;
        int count;  // of neighbours
        std::uint64_t neighbours[Max_neighbours];
    };
    struct Worker_state {
        std::vector<Solved_cost> costs;
    };
    // A cache line's worth of bytes between the members that different
    // threads write, so that they share no line. Padding, not alignas: an
    // over-aligned pool could not live in a stack frame that is not (as
    // AddressSanitizer's frames for use after return are not).
    struct Line_gap {
        char bytes[64];
    };
    // A point's slot in the window: the outcome of point `filled` - 1.
    struct alignas(64) Slot {
        std::atomic<std::uint64_t> filled{0};
        Point_outcome outcome;
    };
    // A run's place, reused every run_slots_ runs: the points of the run
    // delivered so far, then what it was reduced to, once `reduced` is the
    // run's number + 1.
    struct alignas(64) Run_slot {
        std::atomic<std::uint64_t> delivered{0};
        std::atomic<std::uint64_t> reduced{0};
        std::any result;
        std::exception_ptr error;
    };

    void Work(const Worker& w);
    bool Next(Worker_state& state, std::uint64_t& index, bool wait);
    // A point from the queue, if one is there.
    bool Pop(std::uint64_t& index);
    void Deliver_outcome(Worker_state& state, std::uint64_t index, Point_outcome&& o);
    // Tells the pool the costs a worker has kept.
    void Tell_costs(Worker_state& state);
    // Under m_: what the costs a worker has kept tell of the points not given out.
    void Predict_from_costs(Worker_state& state);
    // Waits until point `index` is in its slot.
    void Await(std::uint64_t index);
    // A run's last point is in: the worker that delivered it reduces the run.
    void Reduce(std::uint64_t run);
    // Waits until run `run` is reduced.
    void Await_run(std::uint64_t run);
    // The caller has taken every point before `end`.
    void Taken_up_to(std::uint64_t end);
    // Takes the pool's lock, looking again for a while before it sleeps on it.
    static void Lock_soon(std::unique_lock<std::mutex>& lock);
    // Wakes a worker waiting for the window to move.
    void Wake_givers();
    // Under m_: the point to give out next, if one is before `end`.
    bool Pick(std::uint64_t end, std::uint64_t& index);
    // Under m_: what a solved point's cost tells of its neighbours not given out.
    void Predict_from(const Solved_cost& c, std::uint64_t taken, std::uint64_t end);
    // Under m_: the point is given out; next_ moves past the points given.
    void Mark_given(std::uint64_t index);
    // Whether a point below the window's end has been given out.
    bool Given(std::uint64_t index) const { return index < next_ || given_[index % window_]; }

    const std::uint64_t count_;
    const std::size_t window_;
    std::vector<Worker> work_;
    const Neighbours_of neighbours_;
    const std::uint64_t least_steps_;
    // The most points given out at once, and the costs a worker keeps before
    // it tells them; and how far the window must move before the workers
    // waiting for it are woken.
    const std::size_t batch_;
    const std::uint64_t wake_step_;
    std::unique_ptr<Slot[]> slots_;
    const std::uint64_t run_size_;
    const Reduce_run reduce_;
    // Enough places for every run that reaches into the window.
    const std::uint64_t run_slots_;
    std::unique_ptr<Run_slot[]> runs_;

    // The caller's side: the points taken so far, and the point it waits for
    // (its index + 1; 0: none), or with runs the run it waits for (its
    // number + 1).
    Line_gap gap_taken_{};
    std::atomic<std::uint64_t> taken_{0};
    std::atomic<std::uint64_t> awaited_{0};
    std::mutex take_m_;
    std::condition_variable take_cv_;  // the awaited point was delivered

    // The workers' side. Points are given out under m_; the outcomes go into
    // their slots without it. space_wanted_ is what taken_ must reach for the
    // workers waiting for the window to go on (none: the largest value).
    Line_gap gap_stop_{};
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> space_wanted_;
    std::mutex m_;
    std::condition_variable space_cv_;  // the window moved, every point is given out, or stop
    // next_ is the first point not given out; of those after it (all within
    // the window), given_ tells, by slot.
    std::vector<char> given_;
    std::uint64_t next_ = 0;
    std::uint64_t given_count_ = 0;
    unsigned space_waiters_ = 0;  // workers waiting for the window
    std::atomic<std::uint64_t> next_seen_{0};  // next_, for a look without the lock
    // The predicted costs of points not given out that have a neighbour
    // solved; those within the window also in the heap `costly_` (cost, then
    // the lower index first; entries of points given out since are dropped
    // when they come up). queued_ is where the window ended when its points
    // were last put in the heap.
    std::unordered_map<std::uint64_t, std::uint64_t> predicted_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> costly_;
    std::uint64_t queued_ = 0;
    // Points given out and queued for the workers, taken by any of them
    // without the lock: those from head_ to tail_. Filled under m_, and only
    // when empty.
    static constexpr std::size_t Max_batch = 64;
    static constexpr std::uint64_t Max_wake_step = 16;
    // A worker's costs kept, in batches, before it takes the lock to tell them alone.
    static constexpr std::size_t Costs_kept = 4;
    Line_gap gap_head_{};
    std::atomic<std::uint64_t> head_{0};
    Line_gap gap_tail_{};
    std::atomic<std::uint64_t> tail_{0};
    std::atomic<std::uint64_t> queue_[Max_batch];
    std::vector<std::thread> threads_;

    // Whether every thread has started (its workers then begin) or one could
    // not (they end at once).
    enum class Start_state { Waiting, Started, Failed };
    Start_state start_ = Start_state::Waiting;
    bool Wait_for_start();
    void Start(bool all_started);
    void Stop_and_join();
};

// The points 0 .. count-1 of a scan (or of a sweep), solved by a batch solver
// on up to `jobs` threads of a pool (0: every core) and taken back in order.
// No more threads than points (nor than 256), and a window of 1024 points per
// thread (65536 in all at most), no larger than the points.
class Point_stream {
public:
    // The solver's arguments of point `index`.
    using Request_of = std::function<void(std::uint64_t index, Point_request& request)>;
    // A point not to solve: it comes back unsolved, with no line and no error.
    using Skip = std::function<bool(std::uint64_t index)>;

    // Extra workers (which solve points elsewhere) run on threads of their
    // own next to the solver's, and `extra_window` points are added to the
    // window for them.
    // With `neighbours`, the costly points go first (see Point_pool); only
    // points of Steps_worth_telling steps or more predict the others: a
    // cheaper one ends within some tens of microseconds, too soon to make a
    // tail, while telling its cost takes the pool's lock and the neighbours'
    // look-up, as much as the point itself when it fails at once.
    static constexpr std::uint64_t Steps_worth_telling = 4096;
    // With `runs`, the caller takes the points a run at a time (see Point_pool).
    Point_stream(std::uint64_t count, unsigned jobs, const Batch_solver& solver, Request_of request_of,
                 Skip skip = {}, std::vector<Point_pool::Worker> extra_workers = {}, std::size_t extra_window = 0,
                 Neighbours_of neighbours = {}, Point_pool::Runs runs = {});

    Point_outcome Take(std::uint64_t index) { return pool_ ? pool_->Take(index) : Point_outcome{}; }
    std::any Take_run(std::uint64_t run) { return pool_ ? pool_->Take_run(run) : std::any{}; }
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
