// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/sweep_engine.h"

#include <time.h>

#include <algorithm>
#include <any>
#include <cstdio>
#include <cstdlib>
#include <shared_mutex>
#include <stdexcept>
#include <thread>

#include "io/console_writer.h"
#include "model/errors.h"
#include "model/fp_env.h"
#include "scan/best_point_search.h"
#include "scan/scan_loop.h"
#include "study/segments.h"

namespace zantroc {

namespace {

// The counts of a combination's pairs.
struct Pair_counter : Scan_observer {
    Combination_result& r;
    explicit Pair_counter(Combination_result& result) : r(result) {}
    void Pair_handled(const Scan_pair&, const Solver_result&, const Pair_verdict& v) override {
        ++r.pairs;
        if (!v.solved) ++r.not_solved;
        else if (v.Admitted()) ++r.admitted;
        else ++r.over_limit;
    }
};

// The points of one combination whose outcomes are all at hand.
class Outcome_pairs : public Pair_source {
public:
    explicit Outcome_pairs(std::vector<Point_outcome>& outcomes) : outcomes_(outcomes) {}
    Point_outcome Take(std::uint64_t i) override {
        taken_count_ = i + 1;
        return std::move(outcomes_[i]);
    }
    std::uint64_t Taken() const { return taken_count_; }

private:
    std::vector<Point_outcome>& outcomes_;
    std::uint64_t taken_count_ = 0;
};

// The Calculation of one combination, with its lines going to `out`.
template <typename Source>
Combination_result Calculate(const Scan_grid& grid, Text_writer& out, Source& source,
                             const std::function<void(std::uint64_t)>& ended) {
    Combination_result result;
    Pair_counter counter(result);
    Scan_hooks hooks;
    hooks.observer = &counter;
    Scan_outcome scan;
    try {
        scan = Run_scan(grid, source, out, hooks);
        out.Close();
    } catch (const Run_error& e) {
        out.Close();
        result.outcome = Combination_outcome::Error;
        result.error = e.what();
        ended(source.Taken());
        // The rest of the combination's points are taken and dropped.
        for (std::uint64_t i = source.Taken(); i < grid.Count(); ++i) source.Take(i);
        return result;
    }
    if (scan.best.Q > 0.0) {
        result.outcome = Combination_outcome::Solution;
        result.best = scan.best;
        result.sizing = Size_plant(scan.best, grid.Rp, grid.model);
        result.pair = scan.best_pair;
    }
    return result;
}

// The solver of a study: a point that ends in an error ends its combination
// there, so the points after it need not be solved. Those before it still
// are, whatever order the pool gives them out in: the error the combination
// reports is the first in scan order.
class Ending_solver : public Batch_solver {
public:
    Ending_solver(const Batch_solver& solver, const Sweep_points& points) : solver_(solver), points_(points) {}
    void Solve(const Next& next, const Done& done) const override { Solve_in_team(next, done, nullptr); }
    std::unique_ptr<Solver_team> New_team(unsigned threads) const override { return solver_.New_team(threads); }
    void Solve_in_team(const Next& next, const Done& done, Solver_team* team) const override {
        solver_.Solve_in_team(
            next,
            [&](std::uint64_t tag, Point_outcome&& o) {
                if (o.error) points_.End_at(tag);
                done(tag, std::move(o));
            },
            team);
    }

private:
    const Batch_solver& solver_;
    const Sweep_points& points_;
};

}  // namespace

Combination_result Combination_of_outcomes(const Run_points& points, std::vector<Point_outcome>& outcomes) {
    if (outcomes.size() != points.Count()) throw std::logic_error("a combination's outcomes not all at hand");
    Null_sink nowhere;
    Text_writer out(nowhere);
    Outcome_pairs source(outcomes);
    Combination_result result = Calculate(points.Grid(), out, source, [](std::uint64_t) {});
    if (result.outcome == Combination_outcome::Solution) result.edges = Edges_of(points.Grid(), result.pair);
    return result;
}

namespace {

// The settings of a study given whole; kept by the points (the caller's
// vector may be a temporary).
Sweep_settings Settings_of(const std::vector<Run_settings>& runs) {
    auto kept = std::make_shared<const std::vector<Run_settings>>(runs);
    return Sweep_settings{runs.size(), [kept](std::size_t c) { return (*kept)[c]; }};
}

}  // namespace

Sweep_points::Sweep_points(const std::vector<Run_settings>& runs, std::size_t first)
    : Sweep_points(Settings_of(runs), first) {}

namespace {

std::atomic<std::uint64_t> studies_made{0};

}  // namespace

Sweep_points::Sweep_points(Sweep_settings settings, std::size_t first)
    : id_(++studies_made), settings_(std::move(settings)), first_(first),
      combinations_(settings_.count > first ? settings_.count - first : 0) {
    for (std::size_t c = first; c < settings_.count; ++c) count_ += Scan_grid(settings_.of(c)).Count();
}

const Sweep_points::Held& Sweep_points::Reach(std::size_t k) const {
    if (k < low_ || k >= combinations_) throw std::logic_error("a combination outside the study's window");
    while (low_ + held_.size() <= k) {
        Run_points points(settings_.of(first_ + low_ + held_.size()));
        const std::uint64_t start = next_start_;
        next_start_ += points.Count();
        held_.push_back(std::make_shared<Held>(std::move(points), start));
        most_held_ = std::max(most_held_, held_.size());
    }
    return *held_[k - low_];
}

const Run_points& Sweep_points::Run(std::size_t k) const {
    const std::lock_guard<std::shared_mutex> lock(m_);
    return Reach(k).points;
}

std::uint64_t Sweep_points::Start(std::size_t k) const {
    if (k == combinations_) return count_;
    const std::lock_guard<std::shared_mutex> lock(m_);
    return Reach(k).start;
}

std::size_t Sweep_points::Locate(std::uint64_t i) const {
    // The last combination whose first point is at most i (empty ones
    // skipped): the window reaches one that starts after i, or the end.
    while (low_ + held_.size() < combinations_ && next_start_ <= i) Reach(low_ + held_.size());
    if (held_.empty() || held_.front()->start > i) throw std::logic_error("a point of a released combination");
    const auto it = std::upper_bound(held_.begin(), held_.end(), i,
                                     [](std::uint64_t v, const std::shared_ptr<Held>& h) { return v < h->start; });
    return low_ + static_cast<std::size_t>(it - held_.begin()) - 1;
}

bool Sweep_points::Released(std::uint64_t i) const {
    return held_.empty() ? next_start_ > i : held_.front()->start > i;
}

std::size_t Sweep_points::Combination_of(std::uint64_t i) const {
    const std::lock_guard<std::shared_mutex> lock(m_);
    return Locate(i);
}

bool Sweep_points::Held_for(std::uint64_t i, bool next) const {
    const std::size_t end = low_ + held_.size();
    if (end < combinations_ && next_start_ <= i) return false;
    return !next || end == combinations_ || Locate(i) + 1 < end;
}

template <typename F>
auto Sweep_points::Read(std::uint64_t i, bool next, const F& f) const {
    {
        const std::shared_lock<std::shared_mutex> lock(m_);
        if (Held_for(i, next)) return f();
    }
    const std::lock_guard<std::shared_mutex> lock(m_);
    return f();
}

const Sweep_points::Held* Sweep_points::Held_of(std::uint64_t i) const {
    // The combination is kept alive by this thread while it looks at it:
    // points after a combination's first error may still be asked about once
    // it is let go.
    struct Last {
        std::uint64_t study = 0, start = 0, end = 0;
        std::shared_ptr<const Held> held;
    };
    thread_local Last last;
    if (last.study != id_ || i < last.start || i >= last.end) {
        std::shared_ptr<const Held> h = Read(i, false, [&] {
            return Released(i) ? nullptr : std::shared_ptr<const Held>(held_[Locate(i) - low_]);
        });
        // Let go already: the caller is done with its combination.
        if (!h) return nullptr;
        last = Last{id_, h->start, h->end, std::move(h)};
    }
    return last.held.get();
}

const Run_points& Sweep_points::Points_of(std::uint64_t i, std::uint64_t& start) const {
    const Held* h = Held_of(i);
    if (!h) throw std::logic_error("a point of a released combination");
    start = h->start;
    return h->points;
}

void Sweep_points::Request(std::uint64_t i, Point_request& r) const {
    const Held* h = Held_of(i);
    if (!h) throw std::logic_error("a point of a released combination");
    h->points.Request(i - h->start, r);
}

int Sweep_points::Neighbours(std::uint64_t i, std::uint64_t* out) const {
    return Read(i, true, [&] {
        // A combination let go predicts nothing any more.
        if (Released(i)) return 0;
        const std::size_t k = Locate(i);
        const Held& h = Reach(k);
        const Scan_grid& g = h.points.Grid();
        int n = Grid_neighbours(h.start, g.Densities(), g.Energies(), i, out);
        // Reaching a combination leaves the others where they are in held_.
        const auto same_pair = [&](std::size_t j) -> std::uint64_t {
            const Held& o = Reach(j);
            const Scan_grid& f = o.points.Grid();
            const bool same = f.min_nD == g.min_nD && f.Densities() == g.Densities() &&
                              f.min_E_inj == g.min_E_inj && f.Energies() == g.Energies();
            return same ? o.start + (i - h.start) : UINT64_MAX;
        };
        if (k > 0)
            if (const std::uint64_t p = same_pair(k - 1); p != UINT64_MAX) out[n++] = p;
        if (k + 1 < combinations_)
            if (const std::uint64_t p = same_pair(k + 1); p != UINT64_MAX) out[n++] = p;
        return n;
    });
}

void Sweep_points::End_at(std::uint64_t i) const {
    const std::lock_guard<std::shared_mutex> lock(m_);
    // A combination let go has had its row: what ends it no longer matters.
    if (Released(i)) return;
    Held& h = *held_[Locate(i) - low_];
    if (i < h.first_error.load(std::memory_order_relaxed)) h.first_error.store(i, std::memory_order_relaxed);
}

bool Sweep_points::Ended(std::uint64_t i) const {
    // A point of a combination let go is not solved: its row is written (a
    // rank's segment ends at its first error, and the combination may be let
    // go while the rank's other threads still hold points after it).
    const Held* h = Held_of(i);
    return !h || i > h->first_error.load(std::memory_order_relaxed);
}

void Sweep_points::Release(std::size_t k) const {
    const std::lock_guard<std::shared_mutex> lock(m_);
    while (low_ < k && !held_.empty()) {
        held_.pop_front();
        ++low_;
    }
}

void Sweep_points::Release_before(std::uint64_t i) const {
    const std::lock_guard<std::shared_mutex> lock(m_);
    while (low_ < combinations_) {
        if (!held_.empty()) {
            const Held& h = *held_.front();
            if (h.start + h.points.Count() > i) return;
            held_.pop_front();
        } else {
            const std::uint64_t n = Scan_grid(settings_.of(first_ + low_)).Count();
            if (next_start_ + n > i) return;
            next_start_ += n;
        }
        ++low_;
    }
}

std::size_t Sweep_points::Most_held() const {
    const std::lock_guard<std::shared_mutex> lock(m_);
    return most_held_;
}

void Run_sweep(const std::vector<Run_settings>& runs, std::size_t first, const Sweep_control& control) {
    Run_sweep(Sweep_settings{runs.size(), [&runs](std::size_t c) { return runs[c]; }}, first, control);  // runs outlives the call
}

namespace {

// The rows of a study from the summaries of its segments, taken in order
// from `source`: its Take(at) gives the summary of the segment that starts
// at point `at` (one of no points once the summaries stopped coming), it is
// told when every point before `at` is Merged, and it says when it has
// Stopped.
template <typename Source>
void Merge_rows(const Sweep_points& points, std::size_t first, const Sweep_control& control, Source& source) {
    Sweep_progress progress;
    progress.combinations = points.Combinations();
    progress.pairs = points.Count();
    for (std::size_t k = 0; k < points.Combinations(); ++k) {
        const std::uint64_t start = points.Start(k);
        const Run_points& run = points.Run(k);
        Combination_merge merge(run.Grid(), start);
        for (std::uint64_t at = start; at < start + run.Count();) {
            const Segment_summary s = source.Take(at);
            if (s.count == 0) break;  // the summaries stopped
            merge.Add(s);
            at += s.count;
            // The points further on may be given out.
            if (at < start + run.Count()) source.Merged(at);
            progress.pairs_done += s.count;
            if (control.progress) control.progress(progress);
        }
        if (source.Stopped()) return;
        const Combination_result result = merge.Finish();
        ++progress.combinations_done;
        if (control.row) control.row(first + k, result);
        if (control.progress) control.progress(progress);
        // Every point of this combination is in: whoever solved them lets go of it.
        source.Merged(start + run.Count());
        points.Release(k);
    }
}

// The study shared among processes: each combination's result merged from
// the summaries of its segments as they come in, in combination order.
void Run_sweep_on_processes(const Sweep_points& points, std::size_t first, const Sweep_control& control,
                            const Batch_solver& solver) {
    Segment_inbox inbox(points.Count());
    std::exception_ptr exchange_failed;
    std::thread exchange;
    if (points.Count() > 0)
        exchange = std::thread([&] {
            Fp_init();
            try {
                control.processes->Run(points, control.jobs, solver, inbox);
            } catch (...) {
                exchange_failed = std::current_exception();
                inbox.Stop();
            }
        });
    try {
        Merge_rows(points, first, control, inbox);
    } catch (...) {
        inbox.Stop();
        if (exchange.joinable()) exchange.join();
        throw;
    }
    if (exchange.joinable()) exchange.join();
    if (exchange_failed) std::rethrow_exception(exchange_failed);
    if (std::getenv("ZANTROC_SWEEP_EXCHANGE")) {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        std::fprintf(stderr, "merged %llu points into %llu rows in %.3f s of CPU\n",
                     static_cast<unsigned long long>(points.Count()),
                     static_cast<unsigned long long>(points.Combinations()),
                     static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec));
    }
}

// The pool's workers reduce the study's points in runs of this many (cut
// at the combinations' bounds into segments), so that the thread that
// writes the rows merges a run's summaries where it would take each of its
// points: on points that fail at once, taking each point was as much as
// all the workers gave it on a dozen threads. Fixed, so that the progress
// counts are the same on any number of threads.
constexpr std::uint64_t Points_a_run = 64;

// The segments of one run of points, reduced in scan order on the worker
// that delivered the run's last point.
std::vector<Segment_summary> Reduce_run(const Sweep_points& points, const Point_pool::Run_outcomes& run) {
    std::vector<Segment_summary> segments;
    const std::uint64_t end = run.First() + run.Count();
    for (std::uint64_t i = run.First(); i < end;) {
        std::uint64_t start = 0;
        const Run_points& combination = points.Points_of(i, start);
        const std::uint64_t n = std::min(end, start + combination.Count()) - i;
        Segment_reducer reducer(combination.Grid(), start, i, n);
        while (!reducer.Complete()) reducer.Take(std::move(run[reducer.Next()]));
        // The points of the combination after its error need not be solved.
        if (reducer.Stopped()) points.End_at(reducer.Next());
        segments.push_back(std::move(reducer).Summary());
        i += n;
    }
    // This runs within the solver's hand-over of a point, between its lanes'
    // steps, which take a flag they find set for a fault of the lanes (and
    // solve every point in hand again): the flags are left clear, as the
    // solver leaves them when it hands a point over.
    Fp_clear();
    return segments;
}

// The summaries of the runs of one stream, in order.
class Run_summaries {
public:
    explicit Run_summaries(Point_stream& stream) : stream_(stream) {}
    Segment_summary Take(std::uint64_t at) {
        if (next_ == held_.size()) {
            held_ = std::any_cast<std::vector<Segment_summary>>(stream_.Take_run(run_++));
            next_ = 0;
        }
        if (next_ == held_.size() || held_[next_].first != at) throw std::logic_error("a run's segments out of order");
        return std::move(held_[next_++]);
    }
    void Merged(std::uint64_t) {}
    bool Stopped() const { return false; }

private:
    Point_stream& stream_;
    std::uint64_t run_ = 0;
    std::vector<Segment_summary> held_;
    std::size_t next_ = 0;
};

}  // namespace

void Run_sweep(const Sweep_settings& settings, std::size_t first, const Sweep_control& control) {
    const Batch_solver& solver = control.solver ? *control.solver : Model_solver();
    const Sweep_points points(settings, first);
    if (control.processes) {
        Run_sweep_on_processes(points, first, control, solver);
        return;
    }
    // The points after a combination's first error are not solved.
    const Ending_solver ending_solver(solver, points);
    Point_pool::Runs runs{Points_a_run,
                          [&points](const Point_pool::Run_outcomes& run) { return std::any(Reduce_run(points, run)); }};
    Point_stream stream(
        points.Count(), control.jobs, ending_solver, [&points](std::uint64_t i, Point_request& r) { points.Request(i, r); },
        [&points](std::uint64_t i) { return points.Ended(i); },
        {}, 0,
        [&points](std::uint64_t i, std::uint64_t* out) { return points.Neighbours(i, out); }, std::move(runs));
    Run_summaries source(stream);
    Merge_rows(points, first, control, source);
}

}  // namespace zantroc
