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

struct Slowing_product {
    std::uint8_t Z;
    double M;
    double Ef_eV;
};

struct Slowing_outcome {
    double T_ion_slowing;  // 0 unless Ok
    bool Ok;
    unsigned steps;
};

// One product's slowing-down as a lane that can be stepped together with
// others, of the same evaluation or not. A and the electron factor do not
// change from step to step; A is rounded to double as it is stored, the
// electron term is ((me / (2 pi Te))^1.5 x (A / (3 me))) x v, whose first
// product is kept in extended precision.
struct Slowing_lane {
    long double el_factor;
    double A;
    double v;
    double v_end;
    unsigned steps;
    unsigned ion_steps;
};

inline constexpr int Slowing_max_lanes = 24;

// Prepares a lane. Its stores are not checked for faults: the caller checks
// the flags before it relies on anything computed since its last check.
void Slowing_lane_start(Slowing_lane& lane, const Slowing_product& p, double E, double nD);
bool Slowing_lane_ended(const Slowing_lane& lane);
// Steps n lanes (1 to Slowing_max_lanes, none of them ended) together until at
// least one has ended. Faults leave their flags for the caller to check.
void Slowing_lanes_advance(Slowing_lane* const* lanes, int n);
// The result of an ended lane.
Slowing_outcome Slowing_lane_outcome(const Slowing_lane& lane);

// The slowing-down of up to 8 products at the same E and nD, stepped together
// so that their independent chains overlap: bit for bit the results of
// Slowing_down for each. Returns false, with the flags cleared and `out` not
// written, when a floating-point fault arose; the caller then runs
// Slowing_down one product after the other, which raises the error in the
// order of the products.
bool Slowing_down_interleaved(const Slowing_product* products, int n, double E, double nD,
                              Slowing_outcome* out);

}  // namespace zantroc
