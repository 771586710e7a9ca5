#include "model/slowing_down.h"

#include <cmath>

#include "model/fp_env.h"
#include "model/xprec.h"

namespace zantroc {

namespace {

constexpr double me = 9.10938e-31;     // electron mass, kg
constexpr double eps0 = 8.85419e-12;   // vacuum permittivity, F/m
constexpr double lnL = 15;             // Coulomb logarithm
constexpr double dt = 0.01;            // time step, s
constexpr ext Two_thirds = 2.0L / 3.0L;

using Lane = Slowing_lane;

// With `checked`, each stored value is checked for a fault as it is stored;
// without, the caller checks the flags later.
template <bool checked>
Lane Start(std::uint8_t Z, double M, double Ef_eV, double E, double nD) {
    auto store = [](ext x) { return checked ? Store(x) : To_double(x); };
    Lane l;
    const double Te = store(Two_thirds * E * qe);
    l.v = store(std::sqrt(2.0L * Ef_eV * qe / M));
    l.v_end = store(std::sqrt(2.0L * E * qe / M));
    const ext Zqq = static_cast<ext>(Z) * qe * qe;
    l.A = store(-(Zqq * Zqq) * nD * lnL / (static_cast<ext>(eps0) * eps0 * M));
    const ext el_base = me / (Two_pi * Te);
    l.el_factor = Power(el_base, 1.5L) * (l.A / (3.0L * me));
    if (checked) Fp_check();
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

// Steps N products together until at least one of them has ended.
template <int N>
void Rounds(Lane* const* l) {
    static_assert(N >= 1 && N <= Slowing_max_lanes);
    for (;;) {
        bool ended = false;
        for (int i = 0; i < N; ++i) ended |= Step(*l[i]);
        if (ended) return;
    }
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
    Lane l = Start<true>(Z, M, Ef_eV, E, nD);
    while (!Step(l)) {
    }
    Fp_check();
    if (steps_taken) *steps_taken = l.steps;
    Finish(l, T_ion_slowing, Ok);
}

void Slowing_lane_start(Slowing_lane& lane, const Slowing_product& p, double E, double nD) {
    lane = Start<false>(p.Z, p.M, p.Ef_eV, E, nD);
}

bool Slowing_lane_ended(const Slowing_lane& lane) { return Ended(lane); }

void Slowing_lanes_advance(Slowing_lane* const* l, int n) {
    switch (n) {
    case 1: Rounds<1>(l); break;
    case 2: Rounds<2>(l); break;
    case 3: Rounds<3>(l); break;
    case 4: Rounds<4>(l); break;
    case 5: Rounds<5>(l); break;
    case 6: Rounds<6>(l); break;
    case 7: Rounds<7>(l); break;
    case 8: Rounds<8>(l); break;
    case 9: Rounds<9>(l); break;
    case 10: Rounds<10>(l); break;
    case 11: Rounds<11>(l); break;
    case 12: Rounds<12>(l); break;
    case 13: Rounds<13>(l); break;
    case 14: Rounds<14>(l); break;
    case 15: Rounds<15>(l); break;
    case 16: Rounds<16>(l); break;
    case 17: Rounds<17>(l); break;
    case 18: Rounds<18>(l); break;
    case 19: Rounds<19>(l); break;
    case 20: Rounds<20>(l); break;
    case 21: Rounds<21>(l); break;
    case 22: Rounds<22>(l); break;
    case 23: Rounds<23>(l); break;
    default: Rounds<24>(l); break;
    }
}

Slowing_outcome Slowing_lane_outcome(const Slowing_lane& lane) {
    Slowing_outcome o;
    o.T_ion_slowing = 0.0;
    Finish(lane, o.T_ion_slowing, o.Ok);
    o.steps = lane.steps;
    return o;
}

bool Slowing_down_interleaved(const Slowing_product* products, int n, double E, double nD,
                              Slowing_outcome* out) {
    constexpr int Max = 8;
    if (n > Max) return false;
    Lane lanes[Max];
    int active[Max];
    for (int k = 0; k < n; ++k) {
        lanes[k] = Start<false>(products[k].Z, products[k].M, products[k].Ef_eV, E, nD);
        active[k] = k;
    }
    // All products advance together, one step each per round, so that the
    // out-of-order core overlaps their independent chains of dependent
    // operations. A product leaves the rounds when its slowing ends.
    int n_active = n;
    if (Fp_flags() & Fp_fault_flags) n_active = 0;  // redone one after the other
    while (n_active > 0) {
        Lane* l[Max];
        for (int i = 0; i < n_active; ++i) l[i] = &lanes[active[i]];
        Slowing_lanes_advance(l, n_active);
        int kept = 0;
        for (int i = 0; i < n_active; ++i)
            if (!Ended(lanes[active[i]])) active[kept++] = active[i];
        n_active = kept;
    }
    if (Fp_flags() & Fp_fault_flags) {
        // The products one after the other would have met the fault in a
        // particular order, or not at all after a product that failed: let
        // the caller redo them so.
        Fp_clear();
        return false;
    }
    for (int k = 0; k < n; ++k) out[k] = Slowing_lane_outcome(lanes[k]);
    return true;
}

}  // namespace zantroc
