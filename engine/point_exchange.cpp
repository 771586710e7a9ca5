// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/point_exchange.h"

namespace zantroc {

// Evens out a stream's last points between threads through one mailbox per member. Loads are
// relaxed atomics, so Wanted can estimate without the lock; Hand_over weighs them again under m_
// before it moves a point into the receiver's box, and Receive takes it out. The last member to
// run out and wait there ends the run.
Point_exchange::Point_exchange(unsigned members) : members_(members), slots_(new Slot[members > 0 ? members : 1]) {}

int Point_exchange::Join() {
    std::lock_guard<std::mutex> lock(m_);
    if (joined_ >= members_) return -1;
    return static_cast<int>(joined_++);
}

void Point_exchange::Drained() { dry_.store(true, std::memory_order_relaxed); }

int Point_exchange::Lightest(int member, int& load) const {
    int best = -1;
    for (unsigned i = 0; i < members_; ++i) {
        const Slot& s = slots_[i];
        const int hand = s.hand.load(std::memory_order_relaxed);
        if (static_cast<int>(i) == member || hand < 0) continue;
        const int l = hand + s.mail.load(std::memory_order_relaxed);
        // Strictly less, so of equal loads the lowest number wins.
        if (best < 0 || l < load) {
            best = static_cast<int>(i);
            load = l;
        }
    }
    return best;
}

bool Point_exchange::Wanted(int member, int in_hand) const {
    if (in_hand < 2 || !Dry()) return false;
    int load = 0;
    return Lightest(member, load) >= 0 && load <= in_hand - 2;
}

bool Point_exchange::Hand_over(int member, int in_hand, Moved_point& p) {
    std::unique_lock<std::mutex> lock(m_);
    int load = 0;
    const int to = Lightest(member, load);
    // With 5 in hand, a load of 3 passes and both end at 4; a load of 4 is refused, as the move
    // would only swap the imbalance.
    if (to < 0 || load > in_hand - 2) return false;
    Slot& s = slots_[to];
    s.box.push_back(std::move(p));
    s.mail.fetch_add(1, std::memory_order_relaxed);
    moved_.fetch_add(1, std::memory_order_relaxed);
    const bool wake = s.waiting;
    // The giver takes the receiver off the count itself: left until the receiver wakes, another
    // member starting to wait could bring waiting_ to members_ and end the run with this point
    // unsolved.
    if (wake) {
        s.waiting = false;
        --waiting_;
    }
    lock.unlock();
    if (wake) s.cv.notify_one();
    return true;
}

bool Point_exchange::Receive(int member, Moved_point& p, bool wait) {
    Slot& s = slots_[member];
    // A stale zero only leaves the point in the box for a later call.
    if (!wait && s.mail.load(std::memory_order_relaxed) == 0) return false;
    std::unique_lock<std::mutex> lock(m_);
    if (s.box.empty()) {
        if (!wait) return false;
        s.hand.store(0, std::memory_order_relaxed);
        s.waiting = true;
        if (++waiting_ == members_) {
            // Every member waits with nothing in hand: no point is left
            // anywhere.
            ended_ = true;
            for (unsigned i = 0; i < members_; ++i) slots_[i].cv.notify_one();
        }
        s.cv.wait(lock, [&] { return ended_ || !s.box.empty(); });
        if (s.box.empty()) return false;
    }
    p = std::move(s.box.back());
    s.box.pop_back();
    s.mail.fetch_sub(1, std::memory_order_relaxed);
    // Held from now on, until the member says otherwise.
    s.hand.fetch_add(1, std::memory_order_relaxed);
    return true;
}

unsigned Point_exchange::Waiting() const {
    std::lock_guard<std::mutex> lock(m_);
    return waiting_;
}

}  // namespace zantroc
