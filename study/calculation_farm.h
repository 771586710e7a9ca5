// SPDX-License-Identifier: GPL-3.0-or-later
// Calculations (of one pair, as a search evaluates its points, or of a few)
// solved on threads that live as long as the farm: a caller that asks for
// Calculations again and again (a search, round after round) starts no
// threads in between, and takes each result as soon as it is complete, in
// any order. Two queues: a round's Calculations, and those asked ahead of
// the rounds, which a thread takes only when no round's is waiting: on the
// threads a round leaves idle, and in the lanes that a thread's few points
// of a round leave empty: a round of a few points on many threads would
// leave most lanes idle, and a point alone steps at the pace of one chain
// of dependent operations, which lanes shared with points asked ahead slow
// only once they pass the unit's throughput.
// Whole Calculations not yet started may also be lent to workers outside
// the farm (the other ranks of an MPI job): their results come back into
// the farm and are taken as its threads' are.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/batch_solver.h"
#include "scan/run_points.h"
#include "scan/run_settings.h"
#include "study/sweep_engine.h"

namespace zantroc {

// What a worker outside the farm is told of a Calculation: numbers from
// which it makes the same settings (the farm only carries them).
using Calculation_key = std::vector<std::int64_t>;

// A Calculation lent: the farm's number for it, its queue and its key.
struct Lent_calculation {
    std::uint64_t id = 0;
    bool ahead = false;
    Calculation_key key;
};

class Calculation_farm {
public:
    // `jobs` threads (0: every core), solving with `solver` (nullptr: the model's).
    explicit Calculation_farm(unsigned jobs, const Batch_solver* solver = nullptr);
    // Points being solved are finished, none is started; the threads are joined.
    ~Calculation_farm();
    Calculation_farm(const Calculation_farm&) = delete;
    Calculation_farm& operator=(const Calculation_farm&) = delete;

    unsigned Threads() const { return static_cast<unsigned>(threads_.size()); }

    // Queues the Calculation of `settings` (at most Max_pairs pairs), after
    // those of its queue; its number, counted from 0.
    std::uint64_t Submit(const Run_settings& settings, bool ahead, Calculation_key key = {});
    // Moves Calculation `id`, asked ahead and not started, to the round's
    // queue; false when it has started (or ended).
    bool Promote(std::uint64_t id);
    // Drops every Calculation asked ahead that has not started: their numbers.
    std::vector<std::uint64_t> Drop_ahead();

    // The next Calculation complete, in any order: waits for one while any is
    // queued or being solved; false at once when none is. A failure that is
    // not the Calculation's own (memory, say) is thrown here.
    bool Wait_done(std::uint64_t& id, Combination_result& result);
    // The same without waiting: false when none is complete now.
    bool Try_done(std::uint64_t& id, Combination_result& result);

    // Lends at most `most` Calculations of which no point has started: a
    // round's, or when none of a round's is queued, those asked ahead (in
    // the order queued). Waits for one while none is queued; false once
    // Stop_lending has been called.
    bool Lend(std::size_t most, std::vector<Lent_calculation>& lent);
    // The result of Calculation `id`, lent: taken as if a thread had solved
    // it. False when no such Calculation is out on loan.
    bool Lent_done(std::uint64_t id, Combination_result&& result);
    // Ends every Lend, now and later.
    void Stop_lending();
    // Drops every Calculation of either queue that has not started (a
    // worker's, when what it holds is no longer wanted): how many.
    std::size_t Drop_queued();

    static constexpr std::uint64_t Max_pairs = std::uint64_t{1} << 16;

private:
    enum class State { Queued_round, Queued_ahead, Started, Lent };
    struct Job {
        Job(const Run_settings& s, bool ahead, Calculation_key k)
            : points(s), state(ahead ? State::Queued_ahead : State::Queued_round), key(std::move(k)) {}
        Run_points points;
        State state;
        Calculation_key key;
        std::vector<Point_outcome> outcomes;
        std::uint64_t issued = 0, left = 0;
    };
    void Work();
    // Under m_: the next point for a thread, if one may be given it.
    bool Give(bool idle, Point_request& r, std::uint64_t& tag);
    // Under m_: the first job of `q` still in that queue's state; null when none.
    Job* Front(std::deque<std::uint64_t>& q, State state, std::uint64_t& id);
    void Deliver(std::uint64_t tag, Point_outcome&& o);
    bool Take_done(std::uint64_t& id, Combination_result& result);
    // Under m_: lends the Calculations of `q` in `state` none of whose
    // points has started, until `lent` holds `most`.
    void Lend_from(std::deque<std::uint64_t>& q, State state, std::size_t most, std::vector<Lent_calculation>& lent);

    const Batch_solver& solver_;
    std::mutex m_;
    std::condition_variable work_cv_;  // a point queued, or stop
    std::condition_variable done_cv_;  // a Calculation complete, or a failure
    std::condition_variable lend_cv_;  // a Calculation queued, or lending stopped
    std::unordered_map<std::uint64_t, std::unique_ptr<Job>> jobs_;  // queued or being solved
    std::deque<std::uint64_t> round_q_, ahead_q_;  // by number; an entry whose job moved on is passed over
    std::uint64_t round_points_ = 0, ahead_points_ = 0;  // points of each queue not given out
    std::uint64_t unstarted_ = 0;  // queued Calculations none of whose points is given out
    std::uint64_t next_id_ = 0;
    std::uint64_t unfinished_ = 0;  // submitted and not in done_
    std::deque<std::pair<std::uint64_t, Combination_result>> done_;
    std::exception_ptr failure_;
    unsigned idle_ = 0;  // threads waiting for a point with none in hand
    unsigned lenders_ = 0;  // callers waiting in Lend
    bool stop_ = false, stop_lending_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace zantroc
