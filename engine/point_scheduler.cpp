// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/point_scheduler.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "model/errors.h"
#include "model/fp_env.h"
#include "model/fusion_products.h"
#include "engine/point_exchange.h"
#include "model/point_task.h"
#include "model/slowing_down.h"

namespace zantroc {

std::exception_ptr Point_error_here() {
    try {
        throw;
    } catch (const Run_error& e) {
        return std::make_exception_ptr(Run_error(e.kind(), std::string(e.what()), e.io_code()));
    } catch (const std::bad_alloc&) {
        return std::make_exception_ptr(std::bad_alloc());
    } catch (const std::exception& e) {
        return std::make_exception_ptr(std::runtime_error(std::string(e.what())));
    } catch (...) {
        return std::current_exception();
    }
}

namespace {

constexpr int Six = 6;  // the charged products of one evaluation

Point_outcome Solve_alone(const Point_request& r) {
    Point_outcome o;
    try {
        o.result = Reactor_operating_point(r.Configuration, r.Scaling, r.nD, r.E_inj, r.Rp, r.B, r.He3_ratio);
    } catch (...) {
        o.error = Point_error_here();
    }
    return o;
}

// A point in hand, with the prepared parts of its products' lanes and the
// outcomes of the products of its current evaluation.
struct Hand {
    bool used = false;
    bool A_ready = false;
    int unfinished = 0;  // products of the current evaluation not yet ended
    std::uint64_t tag = 0;
    Point_request req{};
    std::optional<Point_task> task;
    double A[Six];
    double v_end[Six];
    long double el_factor[Six];
    Slowing_outcome s[Six];
};

// A product of a point in hand, in a lane or waiting for one.
struct Product_ref {
    std::uint8_t hand;
    std::uint8_t product;
};

class Run_state {
public:
    Run_state(int together, int lanes, Scheduler_counters& counters, const Next_point& next,
              const Point_done& done, Point_exchange* exchange)
        : together_(together), lanes_max_(lanes), counters_(counters), next_(next), done_(done) {
        if (exchange && (self_ = exchange->Join()) >= 0) exchange_ = exchange;
        // Products of the same mass share their end speed; of the same
        // charge too, their A and electron factor.
        for (int k = 0; k < Six; ++k) {
            const Slowing_product& p = Fusion_slowing_products[k];
            birth_[k] = Slowing_birth_speed(p);
            same_mass_[k] = same_kind_[k] = k;
            for (int j = k - 1; j >= 0; --j) {
                const Slowing_product& q = Fusion_slowing_products[j];
                if (q.M == p.M) same_mass_[k] = j;
                if (q.M == p.M && q.Z == p.Z) same_kind_[k] = j;
            }
        }
    }

    void Run(bool timed) {
        Fp_clear();
        for (;;) {
            Refill();
            if (fault_) {
                Redo_alone();
                continue;
            }
            while (n_ < lanes_max_ && waiting_count_ > 0) Place(n_++, Pop_waiting());
            if (n_ == 0) return;  // nothing in hand and nothing left
            // A fault in the lanes is found when the evaluation it belongs
            // to ends, at the latest: its flags stay set until then.
            Advance(timed);
            Replace_ended();
            if (fault_) Redo_alone();
        }
    }

private:
    int together_, lanes_max_;
    Scheduler_counters& counters_;
    const Next_point& next_;
    const Point_done& done_;
    double birth_[Six];
    int same_mass_[Six], same_kind_[Six];  // the first product of the same mass, of the same mass and charge
    Hand hand_[Max_points_together];
    Slowing_lanes lanes_;
    Product_ref owner_[Slowing_max_lanes];
    int n_ = 0;  // lanes in flight
    // Products waiting for a lane, first come first served.
    Product_ref waiting_[Max_points_together * Six];
    int waiting_head_ = 0, waiting_count_ = 0;
    int in_hand_ = 0;  // hands in use
    bool exhausted_ = false;
    bool fault_ = false;  // a fault flagged in unchecked work, not yet attributed to a point
    // The threads this one moves points in hand with, if any, and its number
    // among them; drained once its source has said there are no more.
    Point_exchange* exchange_ = nullptr;
    int self_ = -1;
    bool drained_ = false;
    Moved_point moved_;

    void Advance(bool timed) {
        unsigned rounds;
        if (timed) {
            const auto t0 = std::chrono::steady_clock::now();
            rounds = Slowing_lanes_advance(lanes_, n_);
            const auto t1 = std::chrono::steady_clock::now();
            counters_.lanes_ns += static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
        } else {
            rounds = Slowing_lanes_advance(lanes_, n_);
        }
        counters_.rounds += rounds;
        counters_.lane_steps += static_cast<std::uint64_t>(rounds) * static_cast<unsigned>(n_);
        ++counters_.exits;
        counters_.points_in_hand += static_cast<unsigned>(in_hand_);
        if (n_ < lanes_max_) counters_.short_rounds += rounds;
    }

    // Each ended lane gives its outcome to its point and takes the next
    // waiting product in its place (of a point taken in hand for it, if none
    // waits), or else the last lane's. A point whose six products have ended
    // goes on at once.
    void Replace_ended() {
        for (int i = 0; i < n_;) {
            if (!Slowing_lane_ended(lanes_, i)) {
                ++i;
                continue;
            }
            const Product_ref o = owner_[i];
            Hand& h = hand_[o.hand];
            h.s[o.product] = Slowing_lane_outcome(lanes_, i);
            if (--h.unfinished == 0) {
                End_evaluation(h);
                if (fault_) return;
            }
            if (waiting_count_ == 0) {
                // A point for this lane, if a hand is free and the source
                // has one now.
                if (Hand* f = Free_hand()) Take_points(*f, false);
                if (fault_) return;
            }
            if (waiting_count_ > 0) {
                Place(i++, Pop_waiting());
            } else if (i != --n_) {
                Slowing_lane_move(lanes_, n_, i);
                owner_[i] = owner_[n_];
            }
        }
    }

    void Place(int i, Product_ref o) {
        const Hand& h = hand_[o.hand];
        const int k = o.product;
        Slowing_lane_place(lanes_, i, birth_[k], h.A[k], h.v_end[k], h.el_factor[k]);
        owner_[i] = o;
    }

    Product_ref Pop_waiting() {
        const Product_ref o = waiting_[waiting_head_];
        waiting_head_ = (waiting_head_ + 1) % (Max_points_together * Six);
        --waiting_count_;
        return o;
    }

    void Push_waiting(Product_ref o) {
        waiting_[(waiting_head_ + waiting_count_) % (Max_points_together * Six)] = o;
        ++waiting_count_;
    }

    // Ends a hand's point with an error it raised itself.
    void Fail(Hand& h) {
        Point_outcome o;
        o.error = Point_error_here();
        Release(h);
        --in_hand_;
        done_(h.tag, std::move(o));
    }

    void Release(Hand& h) {
        h.used = false;
        h.A_ready = false;
        h.task.reset();
    }

    // Whether a fault has been flagged since the flags were last seen clear;
    // it then belongs to no point yet, and the points in hand are solved
    // again alone.
    bool Faulted() {
        if (Fp_flags() & Fp_fault_flags) fault_ = true;
        return fault_;
    }

    // Starts the next evaluation of a hand's point: the confinement, then its
    // products' lanes prepared and set waiting. Both are done unchecked, the
    // flags looked at once after them. On a fault the confinement is done
    // again checked from the task as it was, so that its own error ends the
    // point; a fault in the lanes' parts (or parts that cannot be stepped as
    // lanes) counts as a fault of the lanes: every point in hand is solved
    // again alone.
    void Begin_evaluation(Hand& h) {
        if (Faulted()) return;
        const Point_task before = *h.task;
        h.task->Begin<Fp_checking::Unchecked>();
        const bool valid = Prepare_parts(h);
        if ((Fp_flags() & Fp_fault_flags) || !valid) {
            Fp_clear();
            *h.task = before;
            try {
                h.task->Begin();
            } catch (...) {
                Fail(h);
                return;
            }
            fault_ = true;
            return;
        }
        ++counters_.evaluations;
        h.unfinished = Six;
        const auto index = static_cast<std::uint8_t>(&h - hand_);
        for (int k = 0; k < Six; ++k) Push_waiting(Product_ref{index, static_cast<std::uint8_t>(k)});
    }

    // The parts of the lanes of a hand's products at the task's E; false when
    // they cannot be stepped as lanes.
    bool Prepare_parts(Hand& h) {
        const double E = h.task->E;
        if (!h.A_ready) {
            for (int k = 0; k < Six; ++k)
                h.A[k] = same_kind_[k] < k ? h.A[same_kind_[k]] : Slowing_A(Fusion_slowing_products[k], h.task->nD);
            h.A_ready = true;
        }
        const long double el_power = Slowing_electron_power(E);
        bool valid = true;
        for (int k = 0; k < Six; ++k) {
            h.v_end[k] = same_mass_[k] < k ? h.v_end[same_mass_[k]] : Slowing_end_speed(Fusion_slowing_products[k], E);
            h.el_factor[k] = same_kind_[k] < k ? h.el_factor[same_kind_[k]] : Slowing_electron_factor(el_power, h.A[k]);
            valid = valid && Slowing_parts_valid(h.A[k], h.v_end[k], h.el_factor[k]);
        }
        return valid;
    }

    // The rest of an evaluation whose six products have ended; the point is
    // then handed over, or goes on to its next evaluation. It is done
    // unchecked and, on a fault, again checked from the task as it was, as in
    // Begin_evaluation. A fault already set before it belongs to the lanes (of
    // this point or another): every point in hand is then solved again alone.
    void End_evaluation(Hand& h) {
        if (Faulted()) return;
        const Point_task before = *h.task;
        h.task->End<Fp_checking::Unchecked>(h.s);
        if (Fp_flags() & Fp_fault_flags) {
            Fp_clear();
            *h.task = before;
            try {
                h.task->End(h.s);
            } catch (...) {
                Fail(h);
                return;
            }
            if (Faulted()) return;
        }
        if (h.task->done) {
            Point_outcome o;
            o.result = h.task->res;
            Release(h);
            --in_hand_;
            done_(h.tag, std::move(o));
            return;
        }
        if (Hand_over(h)) return;
        Begin_evaluation(h);
    }

    // A point between two evaluations goes on on another thread when one
    // holds fewer points than this one (Point_exchange), and only with no
    // fault pending, so that nothing of it is left to this thread's flags.
    bool Hand_over(Hand& h) {
        if (!exchange_ || fault_ || !exchange_->Wanted(self_, in_hand_) || (Fp_flags() & Fp_fault_flags))
            return false;
        moved_.request = h.req;
        moved_.tag = h.tag;
        moved_.task = std::move(h.task);
        if (!exchange_->Hand_over(self_, in_hand_, moved_)) {
            h.task = std::move(moved_.task);
            return false;
        }
        Release(h);
        --in_hand_;
        ++counters_.handed_over;
        return true;
    }

    // A point handed over by another thread, into a free hand, where it
    // begins its next evaluation.
    bool Take_moved(Hand& h, bool wait) {
        if (!exchange_->Receive(self_, moved_, wait)) return false;
        h.req = moved_.request;
        h.tag = moved_.tag;
        h.used = true;
        ++in_hand_;
        ++counters_.taken_over;
        h.task = std::move(moved_.task);
        Begin_evaluation(h);
        return true;
    }

    // Takes points into a free hand until one is in hand or none is given:
    // those handed over by the other threads first, then the source's. False
    // when none was given; with `wait`, there are then no more.
    bool Take_points(Hand& h, bool wait) {
        // A point's task is made checked: a fault of the lanes still to be
        // found must be found first, or it would end that point.
        while (!h.used && !exhausted_ && !Faulted()) {
            if (exchange_ && Take_moved(h, drained_ && wait)) continue;  // in hand, unless it failed at once
            if (drained_) return false;
            if (!next_(h.req, h.tag, wait)) {
                if (!wait || !exchange_) return false;
                drained_ = true;
                exchange_->Drained();
                continue;
            }
            h.used = true;
            ++in_hand_;
            try {
                h.task.emplace(h.req.Configuration, h.req.Scaling, h.req.nD, h.req.E_inj, h.req.Rp, h.req.B,
                               h.req.He3_ratio);
            } catch (...) {
                Fail(h);  // the hand is free again
                continue;
            }
            Begin_evaluation(h);
        }
        return true;
    }

    Hand* Free_hand() {
        for (int i = 0; i < together_; ++i)
            if (!hand_[i].used) return &hand_[i];
        return nullptr;
    }

    // Takes points while the lanes and the products waiting for one would not
    // fill the lanes, and a hand is free. The source may wait for a point
    // only when none is in hand; when it has none to give then, there are no
    // more.
    void Refill() {
        if (exchange_ && exchange_->Dry()) exchange_->Hold(self_, in_hand_);
        while (!exhausted_ && !fault_ && (in_hand_ == 0 || n_ + waiting_count_ < lanes_max_)) {
            Hand* h = Free_hand();
            if (!h) return;
            const bool wait = in_hand_ == 0;
            if (!Take_points(*h, wait)) {
                if (wait) exhausted_ = true;
                return;
            }
        }
    }

    // After a fault: the points in hand, each on its own.
    void Redo_alone() {
        Fp_clear();
        fault_ = false;
        n_ = 0;
        waiting_head_ = 0;
        waiting_count_ = 0;
        in_hand_ = 0;
        for (int i = 0; i < together_; ++i) {
            Hand& h = hand_[i];
            if (!h.used) continue;
            Release(h);
            ++counters_.redone;
            done_(h.tag, Solve_alone(h.req));
        }
    }
};

}  // namespace

Point_scheduler::Point_scheduler(int together, int lanes)
    : together_(std::clamp(together, 1, Max_points_together)), lanes_(std::clamp(lanes, 1, Slowing_max_lanes)) {}

void Point_scheduler::Run(const Next_point& next, const Point_done& done, bool timed, Point_exchange* exchange) {
    Run_state(together_, lanes_, counters_, next, done, exchange).Run(timed);
}

void Reactor_operating_points_stream(int together, const Next_point& next, const Point_done& done,
                                     Point_exchange* exchange) {
    Point_scheduler(together).Run(next, done, false, exchange);
}

void Reactor_operating_points(const Point_request* req, int n, Point_outcome* out) {
    int given = 0;
    Point_scheduler(n).Run(
        [&](Point_request& r, std::uint64_t& tag, bool) {
            if (given >= n) return false;
            r = req[given];
            tag = static_cast<std::uint64_t>(given++);
            return true;
        },
        [&](std::uint64_t tag, Point_outcome&& o) { out[tag] = std::move(o); });
}

}  // namespace zantroc
