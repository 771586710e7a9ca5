// SPDX-License-Identifier: GPL-3.0-or-later
// Slowing-down of a fast fusion product by Coulomb collisions with the
// deuterons and the electrons of the plasma, in steps of 0.01 s.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "model/constants.h"

namespace zantroc {

inline constexpr unsigned Slowing_step_cap = 60000;

// Follows a product of charge Z, mass M (kg) and birth energy Ef_eV until its
// speed falls below that of the energy E (eV), braked by the density nD.
// On success Ok is true and T_ion_slowing the time (s) during which the
// deuteron braking was the stronger; after 60000 steps Ok is false and
// T_ion_slowing is left as it was. `steps`, when given, receives the number of
// steps taken. E = 0 raises the division-by-zero error.
void Slowing_down(std::uint8_t Z, double M, double Ef_eV, double E, double nD,
                  double& T_ion_slowing, bool& Ok, unsigned* steps = nullptr);

struct Slowing_outcome {
    double T_ion_slowing;  // 0 unless Ok
    bool Ok;
    unsigned steps;
};

// Lanes: slowing-downs, of the same evaluation or not, stepped together so
// that their independent chains overlap, each bit for bit what Slowing_down
// gives for it. They are kept in structure-of-arrays form, lane i at index i
// of each array. A lane's start is prepared in parts, from what changes least
// often: the birth speed (the product alone), A (the product and nD), the end
// speed and the electron factor (E). A is rounded to double as it is stored,
// the electron factor is ((me / (2 pi Te))^1.5 x (A / (3 me))), in extended
// precision, kept as two doubles whose sum is exactly that factor: the steps
// add them up again, which two 64-bit loads do faster than one 80-bit load.
// None of the parts is checked for faults: the caller checks the flags before
// it relies on anything computed since its last check.
inline constexpr int Slowing_max_lanes = 16;

struct Slowing_lanes {
    double el_high[Slowing_max_lanes];  // the electron factor rounded to double
    double el_low[Slowing_max_lanes];   // and what that rounding left, exactly
    double A[Slowing_max_lanes];
    double v[Slowing_max_lanes];
    double v_end[Slowing_max_lanes];
    unsigned steps[Slowing_max_lanes];
    unsigned ion_steps[Slowing_max_lanes];
};

double Slowing_birth_speed(const Slowing_product& p);
double Slowing_A(const Slowing_product& p, double nD);
// (me / (2 pi Te))^1.5, the part of the electron factor that every product shares.
long double Slowing_electron_power(double E);
double Slowing_end_speed(const Slowing_product& p, double E);
long double Slowing_electron_factor(long double electron_power, double A);

// The electron factor as two doubles whose sum, in extended precision, is the
// factor (when Slowing_parts_valid): the factor rounded, and what the rounding
// left, which carries the sign of the factor when it is zero, so that a zero
// factor adds up to the same zero.
inline void Slowing_split(long double el_factor, double& high, double& low) {
    high = static_cast<double>(el_factor);
    low = static_cast<double>(el_factor - high);
    if (low == 0.0) low = std::copysign(0.0, high);
}

// Places a lane at index i from its prepared parts.
inline void Slowing_lane_place(Slowing_lanes& l, int i, double birth_speed, double A, double v_end,
                               long double el_factor) {
    Slowing_split(el_factor, l.el_high[i], l.el_low[i]);
    l.A[i] = A;
    l.v[i] = birth_speed;
    l.v_end[i] = v_end;
    l.steps[i] = 0;
    l.ion_steps[i] = 0;
}
// Copies lane `from` over lane `to`.
inline void Slowing_lane_move(Slowing_lanes& l, int from, int to) {
    l.el_high[to] = l.el_high[from];
    l.el_low[to] = l.el_low[from];
    l.A[to] = l.A[from];
    l.v[to] = l.v[from];
    l.v_end[to] = l.v_end[from];
    l.steps[to] = l.steps[from];
    l.ion_steps[to] = l.ion_steps[from];
}
// Whether a speed is below the end speed, compared as bits, off the
// floating-point unit: for doubles that are not NaN, with an end speed above 0,
// exactly v < v_end.
inline bool Slowing_below_end(double v, double v_end) {
    return std::bit_cast<std::int64_t>(v) < std::bit_cast<std::int64_t>(v_end);
}
// Lanes are placed only from parts that pass this test: none of them NaN, A
// and the electron factor of the same sign (as the factor is A times a
// positive power) and the end speed above 0. The speed then stays above 0 at
// every step, so both accelerations of a step have the sign bit of A; a step
// makes a NaN only with the invalid-operation flag. So the comparisons of the
// steps, made on the bits, are exactly those of the plain loop. The factor
// must also be the exact sum of its two doubles: it is unless it lies beyond
// the range of doubles (the rounding overflows, with its flag) or so near
// their smallest that what the rounding leaves is itself rounded.
inline bool Slowing_parts_valid(double A, double v_end, long double el_factor) {
    double high, low;
    Slowing_split(el_factor, high, low);
    const long double sum = static_cast<long double>(high) + low;
    return A == A && el_factor == el_factor && std::signbit(A) == std::signbit(el_factor) && v_end == v_end &&
           v_end > 0.0 && sum == el_factor && std::signbit(sum) == std::signbit(el_factor);
}
// A lane has ended once it has taken a step and is below its end speed or at
// the cap. A lane just placed has not ended, even when born below the end
// speed: it takes one step first, as the plain loop does.
inline bool Slowing_lane_ended(const Slowing_lanes& l, int i) {
    return l.steps[i] != 0 && (Slowing_below_end(l.v[i], l.v_end[i]) || l.steps[i] == Slowing_step_cap);
}
// Steps lanes 0 to n-1 (1 <= n <= Slowing_max_lanes, none of them ended)
// together until at least one has ended; returns the number of rounds, each
// one step of every lane. Faults leave their flags for the caller to check.
// The rounds are x87 code written by hand, for the unit's throughput;
unsigned Slowing_lanes_advance(Slowing_lanes& l, int n);
// the same rounds in C++, the reference they are tested against: the same
// lanes, rounds and flags to the bit.
unsigned Slowing_lanes_advance_reference(Slowing_lanes& l, int n);
// The result of an ended lane.
Slowing_outcome Slowing_lane_outcome(const Slowing_lanes& l, int i);

// The slowing-down of up to 8 products at the same E and nD, stepped together
// so that their independent chains overlap: bit for bit the results of
// Slowing_down for each. Returns false, with the flags cleared and `out` not
// written, when a floating-point fault arose or the parts cannot be stepped as
// lanes (Slowing_parts_valid); the caller then runs
// Slowing_down one product after the other, which raises the error in the
// order of the products.
bool Slowing_down_interleaved(const Slowing_product* products, int n, double E, double nD,
                              Slowing_outcome* out);

}  // namespace zantroc
