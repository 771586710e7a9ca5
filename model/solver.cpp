#include "model/solver.h"

#include <cmath>
#include <optional>

#include "model/bremsstrahlung.h"
#include "model/confinement.h"
#include "model/fp_env.h"
#include "model/fusion_products.h"
#include "model/slowing_down.h"

namespace zantroc {

namespace {
constexpr double Tolerance = 100;          // W/m^3
constexpr unsigned Evaluation_limit = 1000;

// What one evaluation of the power balance gives beyond its fusion products.
struct Balance_evaluation {
    double Imbalance = 0;  // losses minus gains, W/m^3
    double ne_next = 0;    // the electron density this evaluation computes
    double Pinput = 0;
    double PD_loss = 0;
    double Prad = 0;
    double Pproducts_loss = 0;
    double Pneutrons = 0;
    double Beta = 0, TDexpsp = 0, Tct = 0, TDexp = 0;
    double Pfusion = 0, nT = 0, nHe3 = 0, PfnDDm3 = 0, PfnDTm3 = 0;
};

// The loss and input terms of one evaluation, from its confinement times and
// its fusion products.
Balance_evaluation Balance(std::string_view Configuration, double nD, double E_inj_eV, double B,
                           double E, const Confinement& c, const Fusion_result& fp) {
    Balance_evaluation ev;

    // Deuterons leave by diffusion and are used up by fusion, each with E.
    const double loss_diff = Store(nD / static_cast<ext>(c.TDexp));
    const double loss_DD = Store(2.0L * fp.RDD);
    const double PD_loss = Store(static_cast<ext>(qe) * E *
                                 (static_cast<ext>(loss_diff) + loss_DD + fp.RDT + fp.RDHe3));

    const double ne = Store(static_cast<ext>(nD) + fp.nT + fp.np + 2.0L * fp.nHe3 + 2.0L * fp.nHe4);
    const double PB2 = Store(static_cast<ext>(B) * B * (4e-22L * ne) * E);
    const double Zeff =
        Store((static_cast<ext>(nD) + fp.nT + fp.np + 4.0L * fp.nHe3 + 4.0L * fp.nHe4) / ne);
    const double Pbrem = Bremsstrahlung(Profile_factor, ne, Zeff, E);
    // The bremsstrahlung power is counted twice.
    const double Prad = Store(static_cast<ext>(PB2) + Pbrem + Pbrem);
    const double Nall = Store(static_cast<ext>(ne) + nD + fp.nT + fp.nHe3 + fp.nHe4);

    double Pinput, PD_balance;
    if (Configuration == "SP") {
        Pinput = Store(static_cast<ext>(PD_loss) * E_inj_eV / E);
        PD_balance = PD_loss;
    } else {
        // Weights 10 and 1 for the deuterons and the whole-reactor loss term;
        // the input power takes half of the latter.
        const double Pct = Store(static_cast<ext>(qe) * E * Nall / c.Tct);
        const double Pct_2 = Store(Pct / 2.0L);
        const double w_input = Store((static_cast<ext>(PD_loss) * 10.0L + Pct_2) / 11.0L);
        Pinput = Store(w_input * static_cast<ext>(E_inj_eV) / E);
        PD_balance = Store((static_cast<ext>(PD_loss) * 10.0L + Pct) / 11.0L);
    }

    ev.Imbalance = Store((static_cast<ext>(PD_balance) + Prad) -
                         (static_cast<ext>(Pinput) + fp.Pproducts_heat));
    ev.ne_next = ne;
    ev.Pinput = Pinput;
    ev.PD_loss = PD_loss;
    ev.Prad = Prad;
    ev.Pproducts_loss = fp.Pproducts_loss;
    ev.Pneutrons = fp.Pneutrons;
    ev.Beta = c.Beta;
    ev.TDexpsp = c.TDexpsp;
    ev.Tct = c.Tct;
    ev.TDexp = c.TDexp;
    ev.Pfusion = fp.Pfusion;
    ev.nT = fp.nT;
    ev.nHe3 = fp.nHe3;
    ev.PfnDDm3 = fp.PfnDDm3;
    ev.PfnDTm3 = fp.PfnDTm3;
    return ev;
}

// One point's relaxation on E, driven one evaluation at a time: Begin runs the
// confinement, the caller has the six slowing-downs done at (E, nD), End runs
// the rest of the evaluation and either ends the point or moves E.
struct Point_task {
    std::string_view Configuration;
    bool Bohm;
    double nD, E_inj_eV, Rp, B, He3_ratio;
    double E, ne;
    unsigned count = 0;
    Confinement c{};
    Solver_result res;
    bool done = false;

    Point_task(std::string_view Configuration_, bool Bohm_, double nD_, double E_inj, double Rp_,
               double B_, double He3_ratio_)
        : Configuration(Configuration_), Bohm(Bohm_), nD(nD_), Rp(Rp_), B(B_), He3_ratio(He3_ratio_) {
        res.point.Solved = false;
        E_inj_eV = Store(10.0L * E_inj);
        E = E_inj_eV;
        ne = nD;
    }

    void Begin() {
        ++count;
        c = Plasma_confinement(Configuration, Bohm, E, ne, Rp, B);
    }

    void End(const Slowing_outcome* s) {
        const Fusion_result fp = Fusion_products_from_slowing(Configuration, E, nD, He3_ratio, c.TDexp, s);
        res.slowing_steps += fp.slowing_steps;
        if (fp.failure_line) {
            res.failure_line = fp.failure_line;
            Close();
            return;
        }
        const Balance_evaluation ev = Balance(Configuration, nD, E_inj_eV, B, E, c, fp);
        ne = ev.ne_next;

        if (std::fabs(ev.Imbalance) < Tolerance) {
            Operating_point& op = res.point;
            op.Solved = true;
            op.E_equi = E;
            op.Beta = ev.Beta;
            op.Pfusion = ev.Pfusion;
            op.Pinput = ev.Pinput;
            op.SHP = Store((static_cast<ext>(ev.Pproducts_loss) + ev.PD_loss + ev.Prad) * Rp / 2.0L);
            op.SNP = Store(static_cast<ext>(ev.Pneutrons) * Rp / 2.0L);
            op.ne = ne;
            op.nT = ev.nT;
            op.nHe3 = ev.nHe3;
            op.TDexpsp = ev.TDexpsp;
            op.Tct = ev.Tct;
            op.TDexp = ev.TDexp;
            op.PfnDDm3 = ev.PfnDDm3;
            op.PfnDTm3 = ev.PfnDTm3;
            Close();
            return;
        }

        // A surplus of losses lowers E, a surplus of gains raises it.
        E = Store(E - ev.Imbalance / 100.0L);
        if (E < 0.0 || count > Evaluation_limit) {
            res.failure_line = Line_not_converge;
            Close();
        }
    }

    void Close() {
        res.evaluations = count;
        done = true;
    }
};

}  // namespace

Solver_result Reactor_operating_point(std::string_view Configuration, bool Bohm, double nD,
                                      double E_inj, double Rp, double B, double He3_ratio) {
    Fp_clear();
    Point_task t(Configuration, Bohm, nD, E_inj, Rp, B, He3_ratio);
    while (!t.done) {
        t.Begin();
        Slowing_outcome s[6];
        Slow_fusion_products(t.E, t.nD, s);
        t.End(s);
    }
    return t.res;
}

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
