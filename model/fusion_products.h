// SPDX-License-Identifier: GPL-3.0-or-later
// Fusion products and power accounting for one fast-deuteron energy.
#pragma once

#include "model/configuration.h"
#include "model/fp_env.h"
#include "model/outcome.h"
#include "model/slowing_down.h"

namespace zantroc {

struct Fusion_result {
    // Closed on success; otherwise the failure (a product's slowing-down, or
    // Pfusion_bis).
    Solver_outcome outcome;
    double RDD, RDT, RDHe3;   // m^-3 s^-1
    double nT, nHe3, np, nHe4;  // m^-3
    double Pproducts_loss, Pproducts_heat;  // W/m^3
    double PfnDDm3, PfnDTm3, Pneutrons, Pfusion;  // W/m^3
    unsigned slowing_steps;  // steps taken by the slowing-downs of this call
};

Fusion_result Fusion_products(Plasma_configuration Configuration, double E, double nD, double He3_ratio,
                              double TDexp);

// The six slowing-downs at E and nD, in that order (after a product that
// failed, the later ones are left unset).
void Slow_fusion_products(double E, double nD, Slowing_outcome* s);

// The same from the outcomes of the six slowing-downs, already done at E and nD
// in that order (after a product that failed, the later ones are not read).
// Checked or not (Fp_checking).
template <Fp_checking C = Fp_checking::Checked>
Fusion_result Fusion_products_from_slowing(Plasma_configuration Configuration, double E, double nD,
                                           double He3_ratio, double TDexp, const Slowing_outcome* s);

}  // namespace zantroc
