// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/bremsstrahlung.h"

#include <cmath>

#include "model/fp_env.h"

namespace zantroc {

// Multiplies a density-squared term by the root of the electron temperature and by a relativistic
// sum, in extended precision with only Te, t and the result rounded to double.
template <Fp_checking C>
double Bremsstrahlung(double Profile_factor, double ne, double Zeff, double E) {
    const double Te = Stored<C>(2.0L / 3.0L * E);   // electron temperature, eV
    const double t = Stored<C>(Te / 511702.0L);     // in units of 511702 eV
    // The 1.69e-26 coefficient takes densities in cm^-3, so an ne of 1e20 m^-3 enters the square
    // as 1e14.
    const ext n_cm3 = ne / 1e6L;
    const ext K = n_cm3 * n_cm3 * (1.69e-26L * Profile_factor);
    const ext S = std::sqrt(static_cast<ext>(Te)) * K;
    const ext tt = static_cast<ext>(t) * t;
    const ext R = (1.874L * tt + (0.7936L * t + 1.0L)) * Zeff;
    const ext U = 3.0L / std::sqrt(2.0L) * t;
    return Stored<C>((R + U) * S);
}

template double Bremsstrahlung<Fp_checking::Checked>(double, double, double, double);
template double Bremsstrahlung<Fp_checking::Unchecked>(double, double, double, double);

}  // namespace zantroc
