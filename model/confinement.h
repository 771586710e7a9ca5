#pragma once

#include <string_view>

namespace zantroc {

struct Confinement {
    double Beta;
    double Beta_factor;
    double TDexpsp;  // s, straight pipes
    double Tct;      // s, scaling law; 0 for straight pipes
    double TDexp;    // s, effective
};

// Plasma beta and confinement times for the fast-deuteron energy E (eV) and
// the electron density ne (m^-3). Configuration "SP" is the straight-pipes
// model; any other text the whole reactor, where Bohm chooses the scaling.
Confinement Plasma_confinement(std::string_view Configuration, bool Bohm, double E, double ne,
                               double Rp, double B);

}  // namespace zantroc
