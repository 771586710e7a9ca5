// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/configuration.h"
#include "model/fp_env.h"

namespace zantroc {

struct Confinement {
    double Beta;
    double Beta_factor;
    double TDexpsp;  // s, straight pipes
    double Tct;      // s, scaling law; 0 for straight pipes
    double TDexp;    // s, effective
};

// Plasma beta and confinement times for the fast-deuteron energy E (eV) and
// the electron density ne (m^-3). The scaling applies to the whole reactor
// only. Checked or not (Fp_checking).
template <Fp_checking C = Fp_checking::Checked>
Confinement Plasma_confinement(Plasma_configuration Configuration, Scaling_law Scaling, double E, double ne,
                               double Rp, double B);

}  // namespace zantroc
