// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/confinement.h"

#include <cmath>

#include "model/fp_env.h"

namespace zantroc {

// Derives beta, turns it into a penalty that shortens the straight-pipe time and, for the whole
// reactor, blends that time with a scaling-law time.
template <Fp_checking C>
Confinement Plasma_confinement(Plasma_configuration Configuration, Scaling_law Scaling, double E, double ne,
                               double Rp, double B) {
    Confinement c{};
    c.Beta = Stored<C>(5.369e-25L * ne * E / (static_cast<ext>(B) * B));

    // The penalty for high beta: 125 (Beta - 0.3)^3, at least 1.
    const ext d = static_cast<ext>(c.Beta) - 0.3L;
    c.Beta_factor = Stored<C>(125.0L * Int_power(d, 3));
    // The cube reaches 1 at Beta = 0.5, so the floor holds below that, negative cubes under 0.3
    // included; at Beta = 0.7 the factor is 8.
    if (c.Beta_factor < 1.0) c.Beta_factor = 1.0;

    const ext K = static_cast<ext>(Rp) * Rp * 1.81e18L * B;
    c.TDexpsp = Stored<C>(K * std::sqrt(static_cast<ext>(E)) / (static_cast<ext>(ne) * c.Beta_factor));

    // The blend below would turn a Tct of 0 into a TDexp of 0, so straight pipes return first.
    if (Configuration == Plasma_configuration::Straight_pipes) {
        c.Tct = 0.0;
        c.TDexp = c.TDexpsp;
        return c;
    }
    if (Scaling != Scaling_law::Bohm)
        c.Tct = Stored<C>(Power(Rp / 0.5L, 2) * (B / 2.5L * 0.23L) * std::sqrt(3750.0L / E));
    else
        c.Tct = Stored<C>(Power(Rp / 2.0L, 2) * (B / 5.3L * 1.8L) * std::sqrt(19350.0L / E));
    // Two equal times give that same time; a very long Tct tends to 1.1 TDexpsp, a very short one
    // to 11 Tct.
    c.TDexp = Stored<C>(static_cast<ext>(c.TDexpsp) * c.Tct * 11.0L / (10.0L * c.Tct + c.TDexpsp));
    return c;
}

template Confinement Plasma_confinement<Fp_checking::Checked>(Plasma_configuration, Scaling_law, double, double,
                                                              double, double);
template Confinement Plasma_confinement<Fp_checking::Unchecked>(Plasma_configuration, Scaling_law, double, double,
                                                                double, double);

}  // namespace zantroc
