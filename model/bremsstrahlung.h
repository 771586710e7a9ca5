#pragma once

namespace zantroc {

// Bremsstrahlung power density (W/m^3) with its relativistic correction, for
// the electron density ne (m^-3), the effective charge Zeff and an electron
// temperature of two thirds of E (eV).
double Bremsstrahlung(double Profile_factor, double ne, double Zeff, double E);

}  // namespace zantroc
