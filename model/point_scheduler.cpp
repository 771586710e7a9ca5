#include "model/point_scheduler.h"

#include <optional>

#include "model/fp_env.h"
#include "model/fusion_products.h"
#include "model/point_task.h"
#include "model/slowing_down.h"

namespace zantroc {

namespace {

Point_solution Solve_alone(const Point_request& r) {
    Point_solution o;
    try {
        o.result = Reactor_operating_point(r.Configuration, r.Bohm, r.nD, r.E_inj, r.Rp, r.B, r.He3_ratio);
    } catch (...) {
        o.error = std::current_exception();
    }
    return o;
}

}  // namespace

void Reactor_operating_points_stream(int together, const Next_point& next, const Point_done& done) {
    // Each point's evaluations go on as they would alone; only the
    // slowing-downs of all the points in hand are stepped together, and a
    // point that ends is replaced at once by the next one. The steps are not
    // checked for faults one by one, and a fault's flag does not say which
    // point raised it: should one arise, the points in hand are solved again,
    // each on its own, which raises each point's own error exactly as it would
    // alone. A point is handed over only after a check found no fault.
    if (together < 1) together = 1;
    if (together > Max_points_together) together = Max_points_together;
    Fp_clear();

    struct Slot {
        bool used = false;
        std::uint64_t tag = 0;
        Point_request req{};
        std::optional<Point_task> task;
        Slowing_lane lane[6];
    };
    Slot slot[Max_points_together];
    bool exhausted = false;

    // Ends a slot's point with an error it raised itself.
    auto fail = [&](Slot& sl) {
        Point_solution o;
        o.error = std::current_exception();
        sl.used = false;
        sl.task.reset();
        done(sl.tag, std::move(o));
    };
    // Starts the next evaluation of a slot's point; false when a fault
    // arose in the unchecked preparation of its slowing-downs.
    auto begin = [&](Slot& sl) {
        try {
            sl.task->Begin();
        } catch (...) {
            fail(sl);
            return true;
        }
        for (int k = 0; k < 6; ++k)
            Slowing_lane_start(sl.lane[k], Fusion_slowing_products[k], sl.task->E, sl.task->nD);
        return (Fp_flags() & Fp_fault_flags) == 0;
    };
    // Fills the free slots with new points. The source may wait for a point
    // only when none is in hand; when it has none to give then, there are no
    // more.
    auto refill = [&]() {
        for (int i = 0; i < together && !exhausted; ++i) {
            Slot& sl = slot[i];
            while (!sl.used && !exhausted) {
                bool in_hand = false;
                for (int j = 0; j < together; ++j) in_hand = in_hand || slot[j].used;
                if (!next(sl.req, sl.tag, !in_hand)) {
                    if (!in_hand) exhausted = true;
                    return true;
                }
                sl.used = true;
                try {
                    sl.task.emplace(sl.req.Configuration, sl.req.Bohm, sl.req.nD, sl.req.E_inj, sl.req.Rp,
                                    sl.req.B, sl.req.He3_ratio);
                } catch (...) {
                    fail(sl);  // the slot is free again
                    continue;
                }
                if (!begin(sl)) return false;
            }
        }
        return true;
    };
    // After a fault: the points in hand, each on its own.
    auto redo_alone = [&]() {
        Fp_clear();
        for (int i = 0; i < together; ++i) {
            Slot& sl = slot[i];
            if (!sl.used) continue;
            sl.used = false;
            sl.task.reset();
            done(sl.tag, Solve_alone(sl.req));
        }
    };

    for (;;) {
        if (!refill()) {
            redo_alone();
            continue;
        }
        Slowing_lane* active[Slowing_max_lanes];
        int n_active = 0;
        for (int i = 0; i < together; ++i)
            if (slot[i].used)
                for (int k = 0; k < 6; ++k)
                    if (!Slowing_lane_ended(slot[i].lane[k]) || slot[i].lane[k].steps == 0)
                        active[n_active++] = &slot[i].lane[k];
        if (n_active == 0) break;  // nothing in hand and nothing left
        Slowing_lanes_advance(active, n_active);
        if (Fp_flags() & Fp_fault_flags) {
            redo_alone();
            continue;
        }
        bool fault = false;
        for (int i = 0; i < together && !fault; ++i) {
            Slot& sl = slot[i];
            if (!sl.used) continue;
            bool ended = true;
            for (int k = 0; k < 6; ++k) ended = ended && sl.lane[k].steps > 0 && Slowing_lane_ended(sl.lane[k]);
            if (!ended) continue;
            try {
                Slowing_outcome s[6];
                for (int k = 0; k < 6; ++k) s[k] = Slowing_lane_outcome(sl.lane[k]);
                sl.task->End(s);
            } catch (...) {
                fail(sl);
                continue;
            }
            if (sl.task->done) {
                Point_solution o;
                o.result = sl.task->res;
                sl.used = false;
                sl.task.reset();
                done(sl.tag, std::move(o));
            } else if (!begin(sl)) {
                fault = true;
            }
        }
        if (fault) redo_alone();
    }
}

void Reactor_operating_points(const Point_request* req, int n, Point_solution* out) {
    int given = 0;
    Reactor_operating_points_stream(
        n,
        [&](Point_request& r, std::uint64_t& tag, bool) {
            if (given >= n) return false;
            r = req[given];
            tag = static_cast<std::uint64_t>(given++);
            return true;
        },
        [&](std::uint64_t tag, Point_solution&& o) { out[tag] = std::move(o); });
}

}  // namespace zantroc
