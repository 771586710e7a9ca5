#include "model/solver.h"

#include <cmath>

#include "model/bremsstrahlung.h"
#include "model/confinement.h"
#include "model/fp_env.h"
#include "model/fusion_products.h"
#include "model/slowing_down.h"

namespace zantroc {

namespace {
constexpr double Tolerance = 100;          // W/m^3
constexpr unsigned Evaluation_limit = 1000;
}  // namespace

Balance_evaluation Evaluate_balance(std::string_view Configuration, bool Bohm, double nD,
                                    double E_inj_eV, double Rp, double B, double He3_ratio,
                                    double E, double ne) {
    Balance_evaluation ev;
    const Confinement c = Plasma_confinement(Configuration, Bohm, E, ne, Rp, B);
    const Fusion_result fp = Fusion_products(Configuration, E, nD, He3_ratio, c.TDexp);
    ev.slowing_steps = fp.slowing_steps;
    if (fp.failure_line) {
        ev.failure_line = fp.failure_line;
        return ev;
    }

    // Deuterons leave by diffusion and are used up by fusion, each with E.
    const double loss_diff = Store(nD / static_cast<ext>(c.TDexp));
    const double loss_DD = Store(2.0L * fp.RDD);
    const double PD_loss = Store(static_cast<ext>(qe) * E *
                                 (static_cast<ext>(loss_diff) + loss_DD + fp.RDT + fp.RDHe3));

    ne = Store(static_cast<ext>(nD) + fp.nT + fp.np + 2.0L * fp.nHe3 + 2.0L * fp.nHe4);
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

Solver_result Reactor_operating_point(std::string_view Configuration, bool Bohm, double nD,
                                      double E_inj, double Rp, double B, double He3_ratio) {
    Solver_result res;
    Operating_point& op = res.point;
    op.Solved = false;
    Fp_clear();

    const double E_inj_eV = Store(10.0L * E_inj);
    double E = E_inj_eV;
    double ne = nD;
    unsigned count = 0;

    for (;;) {
        ++count;
        const Balance_evaluation ev =
            Evaluate_balance(Configuration, Bohm, nD, E_inj_eV, Rp, B, He3_ratio, E, ne);
        res.slowing_steps += ev.slowing_steps;
        if (ev.failure_line) {
            res.failure_line = ev.failure_line;
            break;
        }
        ne = ev.ne_next;

        if (std::fabs(ev.Imbalance) < Tolerance) {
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
            break;
        }

        // A surplus of losses lowers E, a surplus of gains raises it.
        E = Store(E - ev.Imbalance / 100.0L);
        if (E < 0.0 || count > Evaluation_limit) {
            res.failure_line = Line_not_converge;
            break;
        }
    }
    res.evaluations = count;
    return res;
}

}  // namespace zantroc
