// SPDX-License-Identifier: GPL-3.0-or-later
// A study shared among processes without every point's outcome crossing to
// the one that writes the rows. A segment is a run of consecutive points of
// one combination; whoever solves it reduces it, in scan order, to what the
// combination's result needs of it: the counts of its pairs, the points that
// beat every earlier point of the segment (only one of them can become the
// combination's best point, and only if it also beats what came before the
// segment), and the error that would end the combination there. Merging the
// segments of a combination in order gives the result that the combination's
// own scan gives, bit for bit: the same best point (the first of the highest
// gain), the same counts and the same first error.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/batch_solver.h"
#include "scan/scan_grid.h"
#include "study/sweep_engine.h"

namespace zantroc {

struct Pair_counts {
    std::uint64_t pairs = 0, admitted = 0, over_limit = 0, not_solved = 0;
    Pair_counts& operator+=(const Pair_counts& o);
};

// A point that beat every earlier point of its segment.
struct Segment_record {
    std::uint64_t index = 0;  // in the study's stream
    double Q = 0;
    Operating_point point{};
    Pair_counts before;  // the pairs of the segment handled before it
    // What writing its improvement line raised, if anything: should it be
    // the combination's new best point, the combination ends there.
    std::exception_ptr line_error;
};

struct Segment_summary {
    std::uint64_t first = 0, count = 0;  // the points covered, in the study's stream
    Pair_counts counts;                  // all of them, or those before the error
    std::vector<Segment_record> records;  // in scan order, their gains increasing
    std::exception_ptr error;             // the error that ends the combination in the segment, if any
};

// Reduces the outcomes of a segment, taken in scan order.
class Segment_reducer {
public:
    // `grid` is the combination's; `first` and `start` are the segment's and
    // the combination's first points in the stream.
    Segment_reducer(const Scan_grid& grid, std::uint64_t start, std::uint64_t first, std::uint64_t count);
    // The next point of the segment. Once an error is met the rest is not looked at.
    void Take(Point_outcome&& outcome);
    bool Stopped() const { return static_cast<bool>(s_.error); }
    // Every point taken, or the error met.
    bool Complete() const { return Stopped() || taken_ == s_.count; }
    // The index of the next point to take.
    std::uint64_t Next() const { return s_.first + taken_; }
    Segment_summary Summary() && { return std::move(s_); }

private:
    const Scan_grid& grid_;
    const std::uint64_t start_;
    std::uint64_t taken_ = 0;
    double best_Q_ = 0;
    Segment_summary s_;
};

// A combination's result from its segments, added in scan order.
class Combination_merge {
public:
    Combination_merge(const Scan_grid& grid, std::uint64_t start) : grid_(grid), start_(start) {}
    void Add(const Segment_summary& s);
    // The combination has ended in an error: later segments change nothing.
    bool Ended() const { return static_cast<bool>(error_); }
    // The result, as the combination's scan and its final report make it.
    // An error other than an arithmetic or output one goes up.
    Combination_result Finish() const;

private:
    const Scan_grid& grid_;
    const std::uint64_t start_;
    Best_solution best_;
    Scan_pair best_pair_;
    Pair_counts counts_;
    std::exception_ptr error_;
};

// Consecutive points of a study's stream.
struct Point_range {
    std::uint64_t first = 0, count = 0;
    friend bool operator==(const Point_range&, const Point_range&) = default;
};

// Where the summaries of the segments meet the rows, on the process that
// writes them: they come in any order, the rows take them in order.
class Segment_inbox {
public:
    explicit Segment_inbox(std::uint64_t points) : points_(points) {}
    void Put(Segment_summary&& s);
    // The summary of the segment that starts at `first`, once it is in; none
    // (count 0) once the inbox has stopped.
    Segment_summary Take(std::uint64_t first);
    // Every point before `first` has been merged into its row.
    void Merged(std::uint64_t first);
    std::uint64_t First_pending() const;
    // Waits until point `end` - 1 lies within `window` points of the first
    // pending; false once stopped.
    bool Wait_for_room(std::uint64_t end, std::uint64_t window) const;
    // No more summaries are wanted (the rows have failed): the waits end.
    void Stop();
    bool Stopped() const;

private:
    const std::uint64_t points_;
    mutable std::mutex m_;
    mutable std::condition_variable in_cv_;    // a summary came, or stop
    mutable std::condition_variable room_cv_;  // the first pending moved, or stop
    std::map<std::uint64_t, Segment_summary> waiting_;
    std::uint64_t awaited_ = UINT64_MAX;
    std::uint64_t first_pending_ = 0;
    bool stopped_ = false;
};

// Solves the segments it is given on `jobs` threads of its own, reducing
// each as its points come in; a segment's summary is handed over as soon as
// it is complete. Each thread hands its outcomes over a few at a time.
class Segment_solver {
public:
    // It asks for more once it holds fewer than `in_hand` points a thread.
    Segment_solver(const Sweep_points& points, unsigned jobs, const Batch_solver& solver,
                   std::uint64_t in_hand = 64);
    ~Segment_solver();  // waits for the threads, after No_more
    Segment_solver(const Segment_solver&) = delete;
    Segment_solver& operator=(const Segment_solver&) = delete;

    // Points to solve, in ranges of the stream (split here at the
    // combinations' bounds); each answers an ask that News said.
    void Give(const std::vector<Point_range>& ranges);
    // No more ranges will come.
    void No_more();
    // No point before `first` will be given again: the study's points let go
    // of the combinations wholly before it, once every read this solver's
    // threads made of them (without the points' lock) is ordered before (by
    // the lock they hand their outcomes over under; what said it may came by
    // another way, through rank 0).
    void Let_go_before(std::uint64_t first);

    struct News {
        std::vector<Segment_summary> summaries;
        std::uint64_t wanted = 0;  // points to ask for (0: none now)
        bool finished = false;     // no more ranges, every summary handed over
    };
    // Waits for summaries, for the points in hand to run low while no ask is
    // on its way (once said, an ask is on its way until Give), or the end.
    News Wait_news();

    unsigned Threads() const { return jobs_; }

private:
    struct Open_segment {
        Open_segment(Segment_reducer r, std::uint64_t n) : reducer(std::move(r)), count(n) {}
        Segment_reducer reducer;
        std::uint64_t count;
        std::vector<Point_outcome> early;  // outcomes in before their turn, by position
        std::vector<char> in;              // which of them are in
        std::uint64_t received = 0;
        bool reported = false;  // its summary is made
    };
    void Work();
    // Under m_: the outcomes one thread has gathered.
    void Deliver(std::vector<std::pair<std::uint64_t, Point_outcome>>& outcomes);

    const Sweep_points& points_;
    const unsigned jobs_;
    const Batch_solver& solver_;
    const std::uint64_t in_hand_;
    std::unique_ptr<Solver_team> team_;

    std::mutex m_;
    std::condition_variable work_cv_;  // points came, or no more will
    std::condition_variable news_cv_;  // a summary is ready, the points in hand ran low, or the end
    std::deque<std::uint64_t> todo_;
    std::uint64_t solving_ = 0;  // taken by a thread, outcome not yet delivered
    std::map<std::uint64_t, Open_segment> open_;  // by first point
    std::vector<Segment_summary> ready_;
    bool no_more_ = false;
    bool asking_ = false;
    std::vector<std::thread> threads_;
};

// Where a study's points go when they are shared among processes (this one
// among them): Run gives them all out, puts every segment's summary into
// `inbox`, and returns once every process has answered for the points it
// was given (after the inbox stops, as soon as the processes have finished
// what they hold).
class Segment_solvers {
public:
    virtual ~Segment_solvers() = default;
    virtual void Run(const Sweep_points& points, unsigned jobs, const Batch_solver& solver,
                     Segment_inbox& inbox) const = 0;
};

// The size of the next range to give out of the `left` points not given:
// about an eighth of a process's share of them (large ranges while much is
// left, so few messages; single points at the end, so that the processes
// end together), at most `most`.
std::uint64_t Range_size(std::uint64_t left, unsigned processes, std::uint64_t most);

}  // namespace zantroc
