// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/fp_env.h"

namespace zantroc {

// Bremsstrahlung power density (W/m^3) with its relativistic correction, for
// the electron density ne (m^-3), the effective charge Zeff and an electron
// temperature of two thirds of E (eV).
// Checked or not (Fp_checking).
template <Fp_checking C = Fp_checking::Checked>
double Bremsstrahlung(double Profile_factor, double ne, double Zeff, double E);

}  // namespace zantroc
