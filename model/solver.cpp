// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/solver.h"

#include <cmath>

#include "model/bremsstrahlung.h"
#include "model/confinement.h"
#include "model/fp_env.h"
#include "model/fusion_products.h"
#include "model/point_task.h"
#include "model/slowing_down.h"

namespace zantroc {

namespace {
// Finds the energy E at which a plasma's losses and gains balance, by relaxation from the
// injection energy. Each evaluation takes the confinement times from Begin and the slowing-downs
// the caller makes at the same E; End then has Balance turn these and the fusion products into an
// imbalance, which either closes the point or moves E. The electron density lags by one
// evaluation: End computes it and the next Begin uses it. Reactor_operating_point repeats this for
// a single point until done is set.
constexpr double Tolerance = 100;          // W/m^3
// Compared with > after an evaluation, so evaluation 1001 still runs and may converge; the point
// fails only if that one misses the tolerance too.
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
template <Fp_checking C>
Balance_evaluation Balance(Plasma_configuration Configuration, double nD, double E_inj_eV, double B,
                           double E, const Confinement& c, const Fusion_result& fp) {
    Balance_evaluation ev;

    // Deuterons leave by diffusion and are used up by fusion, each with E.
    const double loss_diff = Stored<C>(nD / static_cast<ext>(c.TDexp));
    const double loss_DD = Stored<C>(2.0L * fp.RDD);
    const double PD_loss = Stored<C>(static_cast<ext>(qe) * E *
                                     (static_cast<ext>(loss_diff) + loss_DD + fp.RDT + fp.RDHe3));

    // Electrons balance the ion charges, 1 for D, T and p and 2 for both heliums. Zeff weights by
    // the charge squared, hence its 4: with nD = 8, nHe4 = 1 and no other products, ne is 10 and
    // Zeff is 12 / 10 = 1.2.
    const double ne = Stored<C>(static_cast<ext>(nD) + fp.nT + fp.np + 2.0L * fp.nHe3 + 2.0L * fp.nHe4);
    const double PB2 = Stored<C>(static_cast<ext>(B) * B * (4e-22L * ne) * E);
    const double Zeff =
        Stored<C>((static_cast<ext>(nD) + fp.nT + fp.np + 4.0L * fp.nHe3 + 4.0L * fp.nHe4) / ne);
    const double Pbrem = Bremsstrahlung<C>(Profile_factor, ne, Zeff, E);
    // The bremsstrahlung power is counted twice.
    const double Prad = Stored<C>(static_cast<ext>(PB2) + Pbrem + Pbrem);
    const double Nall = Stored<C>(static_cast<ext>(ne) + nD + fp.nT + fp.nHe3 + fp.nHe4);

    double Pinput, PD_balance;
    if (Configuration == Plasma_configuration::Straight_pipes) {
        Pinput = Stored<C>(static_cast<ext>(PD_loss) * E_inj_eV / E);
        PD_balance = PD_loss;
    } else {
        // Weights 10 and 1 for the deuterons and the whole-reactor loss term;
        // the input power takes half of the latter.
        const double Pct = Stored<C>(static_cast<ext>(qe) * E * Nall / c.Tct);
        const double Pct_2 = Stored<C>(Pct / 2.0L);
        // With PD_loss = 11 and Pct = 22, w_input is (110 + 11) / 11 = 11, while PD_balance below
        // is (110 + 22) / 11 = 12.
        const double w_input = Stored<C>((static_cast<ext>(PD_loss) * 10.0L + Pct_2) / 11.0L);
        Pinput = Stored<C>(w_input * static_cast<ext>(E_inj_eV) / E);
        PD_balance = Stored<C>((static_cast<ext>(PD_loss) * 10.0L + Pct) / 11.0L);
    }

    ev.Imbalance = Stored<C>((static_cast<ext>(PD_balance) + Prad) -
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

}  // namespace

// No fusion products are known before the first evaluation, so ne starts as nD alone. Solved stays
// false unless End converges.
Point_task::Point_task(Plasma_configuration Configuration_, Scaling_law Scaling_, double nD_, double E_inj, double Rp_,
                       double B_, double He3_ratio_)
    : Configuration(Configuration_), Scaling(Scaling_), nD(nD_), Rp(Rp_), B(B_), He3_ratio(He3_ratio_) {
    res.point.Solved = false;
    E_inj_eV = Store(10.0L * E_inj);
    E = E_inj_eV;
    ne = nD;
}

// Uses the E and ne left by the last End. Since count goes up here, repeating a faulted call on
// the same task would count the evaluation twice; the repeat needs a copy taken before it.
template <Fp_checking C>
void Point_task::Begin() {
    ++count;
    c = Plasma_confinement<C>(Configuration, Scaling, E, ne, Rp, B);
}

template <Fp_checking C>
void Point_task::End(const Slowing_outcome* s) {
    const Fusion_result fp = Fusion_products_from_slowing<C>(Configuration, E, nD, He3_ratio, c.TDexp, s);
    res.slowing_steps += fp.slowing_steps;
    if (fp.outcome != Solver_outcome::Closed) {
        res.outcome = fp.outcome;
        Close();
        return;
    }
    const Balance_evaluation ev = Balance<C>(Configuration, nD, E_inj_eV, B, E, c, fp);
    ne = ev.ne_next;

    if (std::fabs(ev.Imbalance) < Tolerance) {
        Operating_point& op = res.point;
        op.Solved = true;
        op.E_equi = E;
        op.Beta = ev.Beta;
        op.Pfusion = ev.Pfusion;
        op.Pinput = ev.Pinput;
        // Rp / 2 is the volume of a cylinder of radius Rp over its side surface, which turns W/m^3
        // into W/m^2: 1e6 W/m^3 at Rp = 2 gives 1e6 W/m^2.
        op.SHP = Stored<C>((static_cast<ext>(ev.Pproducts_loss) + ev.PD_loss + ev.Prad) * Rp / 2.0L);
        op.SNP = Stored<C>(static_cast<ext>(ev.Pneutrons) * Rp / 2.0L);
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
    E = Stored<C>(E - ev.Imbalance / 100.0L);
    // An imbalance of 5000 W/m^3 has just lowered E by 50 eV. A negative E ends the point here,
    // before Begin could be given it.
    if (E < 0.0 || count > Evaluation_limit) {
        res.outcome = Solver_outcome::Not_converged;
        Close();
    }
}

template void Point_task::Begin<Fp_checking::Checked>();
template void Point_task::Begin<Fp_checking::Unchecked>();
template void Point_task::End<Fp_checking::Checked>(const Slowing_outcome*);
template void Point_task::End<Fp_checking::Unchecked>(const Slowing_outcome*);

// Leaves the outcome alone: End sets it before calling here when the point fails.
void Point_task::Close() {
    res.evaluations = count;
    done = true;
}

Solver_result Reactor_operating_point(Plasma_configuration Configuration, Scaling_law Scaling, double nD,
                                      double E_inj, double Rp, double B, double He3_ratio) {
    // Flags left by earlier work on this thread would otherwise be taken for faults of this point.
    Fp_clear();
    Point_task t(Configuration, Scaling, nD, E_inj, Rp, B, He3_ratio);
    while (!t.done) {
        t.Begin();
        Slowing_outcome s[6];
        Slow_fusion_products(t.E, t.nD, s);
        t.End(s);
    }
    return t.res;
}

}  // namespace zantroc
