// SPDX-License-Identifier: GPL-3.0-or-later
// Points in hand moved between the point schedulers of several threads that
// solve the points of one source, so that the last points of the source do
// not stay crowded on a few threads while the others have nothing left.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/point_scheduler.h"
#include "model/point_task.h"

namespace zantroc {

// A point between two of its evaluations, on its way to another thread: its
// request (to solve it again alone after a fault), its tag and its task.
struct Moved_point {
    Point_request request{};
    std::uint64_t tag = 0;
    std::optional<Point_task> task;
};

// Each thread that joins is a member. Once the source has told one member that
// there are no more points, it is dry (the source is taken to be the same for
// all: it gives no more to any of them): from then on each member says how
// many points it holds, and a member hands a point over at the end of one of
// its evaluations when another holds at least two points fewer than it does
// (counting those handed to it and not yet taken). A member with nothing in
// hand and none from its source waits for a point until every member does,
// which ends the run of all of them: each of the `members` given must join
// and run until then.
//
// Only points whose evaluations so far were checked free of faults are handed
// over, with the flags clear; the receiver begins the next evaluation as the
// giver would have, and on a fault solves the point again alone from its
// request, as it does the points it took from its source.
class Point_exchange {
public:
    // `members`: the threads that will each run a scheduler on the exchange.
    explicit Point_exchange(unsigned members);
    Point_exchange(const Point_exchange&) = delete;
    Point_exchange& operator=(const Point_exchange&) = delete;

    // A new member's number, or -1 when every member has joined.
    int Join();
    // The source has no more points for this member.
    void Drained();
    bool Dry() const { return dry_.load(std::memory_order_relaxed); }
    // The points the member holds in hand now, once dry, for the others to
    // weigh.
    void Hold(int member, int in_hand) { slots_[member].hand.store(in_hand, std::memory_order_relaxed); }
    // Whether, dry, a member other than `member` holds at least two points
    // fewer than `in_hand`; cheap, for the end of each evaluation.
    bool Wanted(int member, int in_hand) const;
    // Hands `p` from `member`, which holds `in_hand` points, to the member
    // that holds the fewest, if it still holds at least two fewer; false (and
    // `p` left as it was) otherwise.
    bool Hand_over(int member, int in_hand, Moved_point& p);
    // A point handed to the member. Without `wait`, false when none waits for
    // it; with `wait` (the member holds nothing and its source has no more),
    // waits for one, and false means the run has ended.
    bool Receive(int member, Moved_point& p, bool wait);

    // Points handed over so far.
    std::uint64_t Moved() const { return moved_.load(std::memory_order_relaxed); }
    // Drained members now waiting for a point with nothing in hand.
    unsigned Waiting() const;

private:
    struct alignas(64) Slot {
        std::atomic<int> hand{-1};    // written by the member only; -1 before it says
        std::atomic<int> mail{0};     // points handed to it, not yet taken
        bool waiting = false;         // guarded by m_
        std::vector<Moved_point> box; // guarded by m_
        std::condition_variable cv;
    };
    // The member other than `member` holding the fewest points, and their
    // number; -1 when none has said yet.
    int Lightest(int member, int& load) const;

    const unsigned members_;
    std::unique_ptr<Slot[]> slots_;
    std::atomic<bool> dry_{false};
    std::atomic<std::uint64_t> moved_{0};
    mutable std::mutex m_;
    unsigned joined_ = 0, waiting_ = 0;  // guarded by m_
    bool ended_ = false;                 // guarded by m_
};

}  // namespace zantroc
