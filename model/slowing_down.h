// Slowing-down of a fast fusion product by Coulomb collisions with the
// deuterons and the electrons of the plasma, in steps of 0.01 s.
#pragma once

#include <cstdint>

namespace zantroc {

inline constexpr double qe = 1.602176462e-19;  // elementary charge, J/eV
inline constexpr double Profile_factor = 1.2;
inline constexpr double MD = 3.34449e-27;  // deuteron mass, kg

inline constexpr unsigned Slowing_step_cap = 60000;

// Follows a product of charge Z, mass M (kg) and birth energy Ef_eV until its
// speed falls below that of the energy E (eV), braked by the density nD.
// On success Ok is true and T_ion_slowing the time (s) during which the
// deuteron braking was the stronger; after 60000 steps Ok is false and
// T_ion_slowing is left as it was. `steps`, when given, receives the number of
// steps taken. E = 0 raises the division-by-zero error.
void Slowing_down(std::uint8_t Z, double M, double Ef_eV, double E, double nD,
                  double& T_ion_slowing, bool& Ok, unsigned* steps = nullptr);

}  // namespace zantroc
