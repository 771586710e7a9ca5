#include "model/slowing_down.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "model/fp_env.h"
#include "model/xprec.h"

namespace zantroc {

namespace {

constexpr double dt = 0.01;            // time step, s
constexpr ext Two_thirds = 2.0L / 3.0L;

// The plain loop's one product. A and the electron factor do not change from
// step to step.
struct Lane {
    long double el_factor;
    double A;
    double v;
    double v_end;
    unsigned steps;
    unsigned ion_steps;
};

// Each stored value is checked for a fault as it is stored.
Lane Start(std::uint8_t Z, double M, double Ef_eV, double E, double nD) {
    Lane l;
    const double Te = Store(Two_thirds * E * qe);
    l.v = Store(std::sqrt(2.0L * Ef_eV * qe / M));
    l.v_end = Store(std::sqrt(2.0L * E * qe / M));
    const ext Zqq = static_cast<ext>(Z) * qe * qe;
    l.A = Store(-(Zqq * Zqq) * nD * lnL / (static_cast<ext>(eps0) * eps0 * M));
    const ext el_base = me / (Two_pi * Te);
    l.el_factor = Power(el_base, 1.5L) * (l.A / (3.0L * me));
    Fp_check();
    l.steps = 0;
    l.ion_steps = 0;
    return l;
}

inline bool Ended(const Lane& l) { return l.v < l.v_end || l.steps == Slowing_step_cap; }

// One explicit Euler step at the speed the product has at its start. Returns
// true when the slowing-down ends with this step (below v_end, or the cap).
//
// Every operand is finite and A and the factor are negative or zero; v stays
// above v_end > 0 until the slowing ends. The only faults that can arise are
// an overflow of a deceleration stored as a double, or a division by zero when
// v^2 underflows; either sends v to -inf, which ends the slowing at once. So
// the flags are checked once, after the loop.
inline bool Step(Lane& l) {
    ++l.steps;
    const ext vv = static_cast<ext>(l.v) * l.v;
    const double a_ion = To_double(l.A / (vv * Four_pi * MD));
    const double a_el = To_double(l.el_factor * l.v);
    const double dv = To_double((static_cast<ext>(a_ion) + a_el) * dt);
    l.ion_steps += std::fabs(a_ion) > std::fabs(a_el) ? 1u : 0u;
    l.v = To_double(static_cast<ext>(l.v) + dv);
    return Ended(l);
}

// One step of lane i of the block, as Step does it, but for the count of its
// steps, which Rounds keeps for all the lanes; true when the lane falls below
// its end speed. The comparisons are made on the bits (see
// Slowing_parts_valid): both accelerations have the same sign bit, so the
// larger magnitude is the larger of the two as unsigned integers.
inline bool Step(Slowing_lanes& b, int i) {
    const double v = b.v[i];
    const ext vv = static_cast<ext>(v) * v;
    const double a_ion = To_double(b.A[i] / (vv * Four_pi * MD));
    const double a_el = To_double(b.el_factor[i] * v);
    const double dv = To_double((static_cast<ext>(a_ion) + a_el) * dt);
    b.ion_steps[i] += std::bit_cast<std::uint64_t>(a_el) < std::bit_cast<std::uint64_t>(a_ion) ? 1u : 0u;
    const double v_next = To_double(static_cast<ext>(v) + dv);
    b.v[i] = v_next;
    return Slowing_below_end(v_next, b.v_end[i]);
}

// Steps lanes 0 to N-1 together until at least one of them has ended: fallen
// below its end speed, or reached the cap, which the lane with the most steps
// reaches first.
template <int N>
unsigned Rounds(Slowing_lanes& b) {
    static_assert(N >= 1 && N <= Slowing_max_lanes);
    unsigned most = 0;
    for (int i = 0; i < N; ++i) most = b.steps[i] > most ? b.steps[i] : most;
    const unsigned limit = Slowing_step_cap - most;  // at least 1: none has ended
    unsigned rounds = 0;
    for (;;) {
        ++rounds;
        bool ended = false;
        // Unrolled, each lane's loads and stores at a fixed place.
#pragma GCC unroll 16
        for (int i = 0; i < N; ++i) ended |= Step(b, i);
        if (ended | (rounds == limit)) break;
    }
    for (int i = 0; i < N; ++i) b.steps[i] += rounds;
    return rounds;
}

void Finish(const Lane& l, double& T_ion_slowing, bool& Ok) {
    // The test against v_end comes before the cap: a speed below v_end at
    // the last allowed step is a success.
    Ok = l.v < l.v_end;
    if (Ok) T_ion_slowing = Store(static_cast<ext>(l.ion_steps) * dt);
}

}  // namespace

void Slowing_down(std::uint8_t Z, double M, double Ef_eV, double E, double nD,
                  double& T_ion_slowing, bool& Ok, unsigned* steps_taken) {
    Lane l = Start(Z, M, Ef_eV, E, nD);
    while (!Step(l)) {
    }
    Fp_check();
    if (steps_taken) *steps_taken = l.steps;
    Finish(l, T_ion_slowing, Ok);
}

double Slowing_birth_speed(const Slowing_product& p) {
    return To_double(std::sqrt(2.0L * p.Ef_eV * qe / p.M));
}

double Slowing_A(const Slowing_product& p, double nD) {
    const ext Zqq = static_cast<ext>(p.Z) * qe * qe;
    return To_double(-(Zqq * Zqq) * nD * lnL / (static_cast<ext>(eps0) * eps0 * p.M));
}

long double Slowing_electron_power(double E) {
    const double Te = To_double(Two_thirds * E * qe);
    const ext el_base = me / (Two_pi * Te);
    return Power(el_base, 1.5L);
}

double Slowing_end_speed(const Slowing_product& p, double E) {
    return To_double(std::sqrt(2.0L * E * qe / p.M));
}

long double Slowing_electron_factor(long double electron_power, double A) {
    return electron_power * (A / (3.0L * me));
}

unsigned Slowing_lanes_advance(Slowing_lanes& b, int n) {
    switch (n) {
    case 1: return Rounds<1>(b);
    case 2: return Rounds<2>(b);
    case 3: return Rounds<3>(b);
    case 4: return Rounds<4>(b);
    case 5: return Rounds<5>(b);
    case 6: return Rounds<6>(b);
    case 7: return Rounds<7>(b);
    case 8: return Rounds<8>(b);
    case 9: return Rounds<9>(b);
    case 10: return Rounds<10>(b);
    case 11: return Rounds<11>(b);
    case 12: return Rounds<12>(b);
    case 13: return Rounds<13>(b);
    case 14: return Rounds<14>(b);
    case 15: return Rounds<15>(b);
    default: return Rounds<16>(b);
    }
}

Slowing_outcome Slowing_lane_outcome(const Slowing_lanes& b, int i) {
    Slowing_outcome o;
    o.T_ion_slowing = 0.0;
    o.Ok = Slowing_below_end(b.v[i], b.v_end[i]);
    // At most 60000 steps of 0.01 s: never a fault.
    if (o.Ok) o.T_ion_slowing = To_double(static_cast<ext>(b.ion_steps[i]) * dt);
    o.steps = b.steps[i];
    return o;
}

bool Slowing_down_interleaved(const Slowing_product* products, int n, double E, double nD,
                              Slowing_outcome* out) {
    constexpr int Max = 8;
    if (n > Max) return false;
    // All products advance together, one step each per round, so that the
    // out-of-order core overlaps their independent chains of dependent
    // operations. A product leaves the rounds when its slowing ends: the last
    // lane takes its place.
    Slowing_lanes b;
    int product[Max];
    Slowing_outcome ended[Max];
    const long double el_power = Slowing_electron_power(E);
    bool valid = true;
    for (int k = 0; k < n; ++k) {
        const double A = Slowing_A(products[k], nD);
        const double v_end = Slowing_end_speed(products[k], E);
        const long double el_factor = Slowing_electron_factor(el_power, A);
        valid = valid && Slowing_parts_valid(A, v_end, el_factor);
        Slowing_lane_place(b, k, Slowing_birth_speed(products[k]), A, v_end, el_factor);
        product[k] = k;
    }
    if (!valid) {
        Fp_clear();
        return false;  // redone one after the other
    }
    int n_active = n;
    if (Fp_flags() & Fp_fault_flags) n_active = 0;  // redone one after the other
    while (n_active > 0) {
        Slowing_lanes_advance(b, n_active);
        for (int i = 0; i < n_active;) {
            if (!Slowing_lane_ended(b, i)) {
                ++i;
                continue;
            }
            ended[product[i]] = Slowing_lane_outcome(b, i);
            --n_active;
            if (i != n_active) {
                Slowing_lane_move(b, n_active, i);
                product[i] = product[n_active];
            }
        }
    }
    if (Fp_flags() & Fp_fault_flags) {
        // The products one after the other would have met the fault in a
        // particular order, or not at all after a product that failed: let
        // the caller redo them so.
        Fp_clear();
        return false;
    }
    for (int k = 0; k < n; ++k) out[k] = ended[k];
    return true;
}

}  // namespace zantroc
