// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/calculation_farm.h"

#include <algorithm>
#include <stdexcept>

#include "engine/point_pool.h"
#include "model/fp_env.h"

namespace zantroc {

namespace {

constexpr unsigned Max_threads = 256;
// Bits of a tag that hold the pair's index, the Calculation's number lying above them. They must
// match Max_pairs: 2^16 pairs have indices 0 to 65535, which just fit.
constexpr int Pair_bits = 16;

}  // namespace

// A solver passed in is held by reference, so it must outlive the farm's threads.
Calculation_farm::Calculation_farm(unsigned jobs, const Batch_solver* solver)
    : solver_(solver ? *solver : Model_solver()) {
    if (jobs == 0) jobs = Available_cores();
    jobs = std::min(jobs, Max_threads);
    try {
        threads_.reserve(jobs);
        for (unsigned t = 0; t < jobs; ++t) threads_.emplace_back([this] { Work(); });
    } catch (...) {
        {
            const std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        // When a thread cannot be started, the destructor will not run for the half-built farm.
        // Those already running must be stopped and joined here, because destroying a joinable
        // std::thread ends the program.
        work_cv_.notify_all();
        for (std::thread& t : threads_) t.join();
        throw;
    }
}

Calculation_farm::~Calculation_farm() {
    {
        // Setting stop_ under the lock keeps a thread from missing the wake-up between its check
        // of stop_ and its wait.
        const std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
    }
    work_cv_.notify_all();
    for (std::thread& t : threads_) t.join();
}

// The job is built before the lock is taken, so the threads are not held up meanwhile. Its
// outcomes get their full size now, and each one is later stored at its pair's index, whatever the
// order of arrival.
std::uint64_t Calculation_farm::Submit(const Run_settings& settings, bool ahead, Calculation_key key) {
    auto job = std::make_unique<Job>(settings, ahead, std::move(key));
    const std::uint64_t count = job->points.Count();
    if (count > Max_pairs) throw std::logic_error("a Calculation of too many pairs for the farm");
    job->outcomes.resize(count);
    job->left = count;
    std::unique_lock<std::mutex> lock(m_);
    const std::uint64_t id = next_id_++;
    // Stays counted while its result waits in done_: Take_done lowers this, or a drop does.
    // Wait_done relies on it to tell whether anything is still to come.
    ++unfinished_;
    if (count == 0) {
        // Nothing to solve: its result at once.
        lock.unlock();
        Combination_result r = Combination_of_outcomes(job->points, job->outcomes);
        lock.lock();
        done_.emplace_back(id, std::move(r));
        done_cv_.notify_one();
        return id;
    }
    (ahead ? ahead_q_ : round_q_).push_back(id);
    (ahead ? ahead_points_ : round_points_) += count;
    jobs_.emplace(id, std::move(job));
    ++unstarted_;
    if (lenders_ > 0) lend_cv_.notify_one();
    // With no thread idle no wake-up is needed, since busy threads ask for points themselves
    // between their steps of work.
    if (idle_ > 0) {
        if (count > 1) work_cv_.notify_all();
        else work_cv_.notify_one();
    }
    return id;
}

// A Calculation with some points already given out can still be promoted while others remain: only
// the remaining ones change queue, so with 5 pairs of which 2 are issued, 3 move. unstarted_ is
// unchanged, as it counts both queues.
bool Calculation_farm::Promote(std::uint64_t id) {
    const std::lock_guard<std::mutex> lock(m_);
    const auto it = jobs_.find(id);
    if (it == jobs_.end() || it->second->state != State::Queued_ahead) return false;
    Job& j = *it->second;
    const std::uint64_t left = j.points.Count() - j.issued;
    j.state = State::Queued_round;
    ahead_points_ -= left;
    round_points_ += left;
    round_q_.push_back(id);  // its entry in the ahead queue is passed over from now on
    return true;
}

std::vector<std::uint64_t> Calculation_farm::Drop_ahead() {
    std::vector<std::uint64_t> dropped;
    const std::lock_guard<std::mutex> lock(m_);
    std::deque<std::uint64_t> kept;
    for (const std::uint64_t id : ahead_q_) {
        const auto it = jobs_.find(id);
        // Entries left behind by a promotion or a loan no longer match the state, and are
        // discarded here without touching the counts.
        if (it == jobs_.end() || it->second->state != State::Queued_ahead) continue;
        if (it->second->issued > 0) {
            // Some of its pairs are being solved: it goes on.
            kept.push_back(id);
            continue;
        }
        ahead_points_ -= it->second->points.Count();
        jobs_.erase(it);
        --unfinished_;
        --unstarted_;
        dropped.push_back(id);
    }
    ahead_q_ = std::move(kept);
    // A caller in Wait_done would otherwise sleep on, with no result left to wake it.
    if (unfinished_ == 0) done_cv_.notify_all();
    return dropped;
}

// Stale entries are popped on the way. The job found stays at the front, because its points go out
// one at a time; Give pops it with the last.
Calculation_farm::Job* Calculation_farm::Front(std::deque<std::uint64_t>& q, State state, std::uint64_t& id) {
    while (!q.empty()) {
        const auto it = jobs_.find(q.front());
        if (it != jobs_.end() && it->second->state == state) {
            id = q.front();
            return it->second.get();
        }
        q.pop_front();
    }
    return nullptr;
}

bool Calculation_farm::Give(bool idle, Point_request& r, std::uint64_t& tag) {
    if (stop_) return false;
    // A thread busy with points leaves to the idle ones as many as they can
    // take; and it takes a point asked ahead only when no round's point is
    // queued.
    const bool round = round_points_ > 0 && (idle || round_points_ > idle_);
    const bool ahead = !round && round_points_ == 0 && ahead_points_ > 0 &&
                       (idle || ahead_points_ > idle_);
    if (!round && !ahead) return false;
    std::deque<std::uint64_t>& q = round ? round_q_ : ahead_q_;
    std::uint64_t id = 0;
    Job* j = Front(q, round ? State::Queued_round : State::Queued_ahead, id);
    if (!j) return false;  // the counts say otherwise: never so
    const std::uint64_t i = j->issued++;
    if (i == 0) --unstarted_;
    j->points.Request(i, r);
    // Deliver takes this apart again: Calculation 3, pair 5 gives 3 * 65536 + 5 = 196613.
    tag = id << Pair_bits | i;
    --(round ? round_points_ : ahead_points_);
    if (j->issued == j->points.Count()) {
        // All points are out, so Promote, the drops and Lend now leave the job alone; it stays in
        // jobs_ until its last outcome arrives.
        j->state = State::Started;
        q.pop_front();
    }
    return true;
}

void Calculation_farm::Deliver(std::uint64_t tag, Point_outcome&& o) {
    const std::uint64_t id = tag >> Pair_bits, i = tag & ((std::uint64_t{1} << Pair_bits) - 1);
    std::unique_lock<std::mutex> lock(m_);
    const auto it = jobs_.find(id);
    if (it == jobs_.end()) throw std::logic_error("an outcome of no Calculation of the farm");
    it->second->outcomes[i] = std::move(o);
    if (--it->second->left > 0) return;
    // Taking the job out of the map makes this thread its sole owner, so the scan below can run
    // without the lock. unfinished_ still counts it, which keeps Wait_done waiting.
    const std::unique_ptr<Job> job = std::move(it->second);
    jobs_.erase(it);
    // The Calculation's scan runs here, on the thread that solved its last
    // point, so that the caller only takes results.
    lock.unlock();
    Combination_result r = Combination_of_outcomes(job->points, job->outcomes);
    lock.lock();
    done_.emplace_back(id, std::move(r));
    done_cv_.notify_one();
}

void Calculation_farm::Work() {
    Fp_init();
    try {
        solver_.Solve(
            [&](Point_request& r, std::uint64_t& tag, bool wait) {
                std::unique_lock<std::mutex> lock(m_);
                // A thread that must not wait still has points in hand, so it is not counted idle
                // and gets only what Give spares.
                if (!wait) return Give(false, r, tag);
                // Counted before the first try, so that busy threads see this one when they ask,
                // and Submit knows there is someone to wake.
                ++idle_;
                for (;;) {
                    if (stop_) break;
                    if (Give(true, r, tag)) {
                        --idle_;
                        return true;
                    }
                    work_cv_.wait(lock);
                }
                --idle_;
                return false;
            },
            [&](std::uint64_t tag, Point_outcome&& o) { Deliver(tag, std::move(o)); });
    } catch (...) {
        const std::lock_guard<std::mutex> lock(m_);
        // Only the first failure is kept. This thread ends, and the caller meets the failure in
        // Take_done.
        if (!failure_) failure_ = std::current_exception();
        done_cv_.notify_all();
    }
}

// An entry lent from the front is popped; one further in stays behind, and its state, now Lent,
// makes later passes skip it.
void Calculation_farm::Lend_from(std::deque<std::uint64_t>& q, State state, std::size_t most,
                                 std::vector<Lent_calculation>& lent) {
    for (auto at = q.begin(); at != q.end() && lent.size() < most;) {
        const auto it = jobs_.find(*at);
        if (it == jobs_.end() || it->second->state != state) {
            // Passed over from now on, as Front does.
            at = at == q.begin() ? (q.pop_front(), q.begin()) : at + 1;
            continue;
        }
        Job& j = *it->second;
        if (j.issued > 0) {
            ++at;
            continue;
        }
        const std::uint64_t count = j.points.Count();
        j.state = State::Lent;
        // All points count as given out, so they leave the queue's total in one step and no thread
        // of the farm is offered them.
        j.issued = count;
        (state == State::Queued_round ? round_points_ : ahead_points_) -= count;
        --unstarted_;
        lent.push_back({*at, state == State::Queued_ahead, std::move(j.key)});
        at = at == q.begin() ? (q.pop_front(), q.begin()) : at + 1;
    }
}

bool Calculation_farm::Lend(std::size_t most, std::vector<Lent_calculation>& lent) {
    lent.clear();
    std::unique_lock<std::mutex> lock(m_);
    ++lenders_;
    for (;;) {
        if (stop_lending_ || stop_) break;
        if (unstarted_ > 0) {
            Lend_from(round_q_, State::Queued_round, most, lent);
            // Tried only when the round's queue gave nothing, so one batch never mixes the two
            // queues.
            if (lent.empty() && round_points_ == 0) Lend_from(ahead_q_, State::Queued_ahead, most, lent);
            if (!lent.empty()) break;
        }
        lend_cv_.wait(lock);
    }
    --lenders_;
    return !lent.empty();
}

bool Calculation_farm::Lent_done(std::uint64_t id, Combination_result&& result) {
    const std::lock_guard<std::mutex> lock(m_);
    const auto it = jobs_.find(id);
    // A second result for the same loan is refused, since the first one erased the job. Until a
    // result comes back the Calculation counts as unfinished, and Wait_done goes on waiting for
    // it.
    if (it == jobs_.end() || it->second->state != State::Lent) return false;
    jobs_.erase(it);
    done_.emplace_back(id, std::move(result));
    done_cv_.notify_one();
    return true;
}

void Calculation_farm::Stop_lending() {
    const std::lock_guard<std::mutex> lock(m_);
    // The flag is never cleared, so later calls of Lend return false at once.
    stop_lending_ = true;
    lend_cv_.notify_all();
}

std::size_t Calculation_farm::Drop_queued() {
    const std::lock_guard<std::mutex> lock(m_);
    std::size_t dropped = 0;
    for (std::deque<std::uint64_t>* q : {&round_q_, &ahead_q_}) {
        std::deque<std::uint64_t> kept;
        const State state = q == &round_q_ ? State::Queued_round : State::Queued_ahead;
        for (const std::uint64_t id : *q) {
            const auto it = jobs_.find(id);
            // A promoted Calculation may have an entry in both queues, but its state matches only
            // the round's, so it is dropped and counted once. Lent ones match neither and stay.
            if (it == jobs_.end() || it->second->state != state) continue;
            if (it->second->issued > 0) {
                kept.push_back(id);
                continue;
            }
            (state == State::Queued_round ? round_points_ : ahead_points_) -= it->second->points.Count();
            jobs_.erase(it);
            --unfinished_;
            --unstarted_;
            ++dropped;
        }
        *q = std::move(kept);
    }
    if (unfinished_ == 0) done_cv_.notify_all();
    return dropped;
}

// The caller must hold m_. A failure takes precedence over results already complete and is not
// cleared, so each later call throws it again.
bool Calculation_farm::Take_done(std::uint64_t& id, Combination_result& result) {
    if (failure_) std::rethrow_exception(failure_);
    if (done_.empty()) return false;
    id = done_.front().first;
    result = std::move(done_.front().second);
    done_.pop_front();
    --unfinished_;
    return true;
}

bool Calculation_farm::Wait_done(std::uint64_t& id, Combination_result& result) {
    std::unique_lock<std::mutex> lock(m_);
    // The last condition ends the wait when nothing is queued, being solved, lent or ready;
    // Take_done then finds done_ empty and returns false.
    done_cv_.wait(lock, [&] { return failure_ || !done_.empty() || unfinished_ == 0; });
    return Take_done(id, result);
}

bool Calculation_farm::Try_done(std::uint64_t& id, Combination_result& result) {
    const std::lock_guard<std::mutex> lock(m_);
    return Take_done(id, result);
}

}  // namespace zantroc
