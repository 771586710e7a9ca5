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

Solver_result Reactor_operating_point(std::string_view Configuration, bool Bohm, double nD,
                                      double E_inj, double Rp, double B, double He3_ratio) {
    Solver_result res;
    Operating_point& op = res.point;
    op.Solved = false;
    Fp_clear();

    const bool straight = Configuration == "SP";
    const double E_inj_eV = Store(10.0L * E_inj);
    double E = E_inj_eV;
    double ne = nD;
    unsigned count = 0;

    for (;;) {
        ++count;
        const Confinement c = Plasma_confinement(Configuration, Bohm, E, ne, Rp, B);
        const Fusion_result fp = Fusion_products(Configuration, E, nD, He3_ratio, c.TDexp);
        res.slowing_steps += fp.slowing_steps;
        if (fp.failure_line) {
            res.failure_line = fp.failure_line;
            break;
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
        const double Prad = Store(static_cast<ext>(PB2) + Pbrem + Pbrem);
        const double Nall = Store(static_cast<ext>(ne) + nD + fp.nT + fp.nHe3 + fp.nHe4);

        double Pinput, PD_balance;
        if (straight) {
            Pinput = Store(static_cast<ext>(PD_loss) * E_inj_eV / E);
            PD_balance = PD_loss;
        } else {
            const double Pct = Store(static_cast<ext>(qe) * E * Nall / c.Tct);
            const double Pct_2 = Store(Pct / 2.0L);
            const double w_input = Store((static_cast<ext>(PD_loss) * 10.0L + Pct_2) / 11.0L);
            Pinput = Store(w_input * static_cast<ext>(E_inj_eV) / E);
            PD_balance = Store((static_cast<ext>(PD_loss) * 10.0L + Pct) / 11.0L);
        }

        const double Imbalance = Store((static_cast<ext>(PD_balance) + Prad) -
                                       (static_cast<ext>(Pinput) + fp.Pproducts_heat));

        if (std::fabs(Imbalance) < Tolerance) {
            op.Solved = true;
            op.E_equi = E;
            op.Beta = c.Beta;
            op.Pfusion = fp.Pfusion;
            op.Pinput = Pinput;
            op.SHP = Store((static_cast<ext>(fp.Pproducts_loss) + PD_loss + Prad) * Rp / 2.0L);
            op.SNP = Store(static_cast<ext>(fp.Pneutrons) * Rp / 2.0L);
            op.ne = ne;
            op.nT = fp.nT;
            op.nHe3 = fp.nHe3;
            op.TDexpsp = c.TDexpsp;
            op.Tct = c.Tct;
            op.TDexp = c.TDexp;
            op.PfnDDm3 = fp.PfnDDm3;
            op.PfnDTm3 = fp.PfnDTm3;
            break;
        }

        E = Store(E - Imbalance / 100.0L);
        if (E < 0.0 || count > Evaluation_limit) {
            res.failure_line = Line_not_converge;
            break;
        }
    }
    res.evaluations = count;
    return res;
}

}  // namespace zantroc
