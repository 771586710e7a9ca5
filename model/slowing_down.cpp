// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/slowing_down.h"

#include <bit>
#include <cmath>
#include <cstddef>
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
// steps, which Rounds keeps for all the lanes, and the electron factor, added
// up from its two doubles (exactly: see Slowing_parts_valid); true when the
// lane falls below its end speed. The comparisons are made on the bits (see
// Slowing_parts_valid): both accelerations have the same sign bit, so the
// larger magnitude is the larger of the two as unsigned integers.
inline bool Step(Slowing_lanes& b, int i) {
    const double v = b.v[i];
    const ext vv = static_cast<ext>(v) * v;
    const double a_ion = To_double(b.A[i] / (vv * Four_pi * MD));
    const double a_el = To_double((static_cast<ext>(b.el_high[i]) + b.el_low[i]) * v);
    const double dv = To_double((static_cast<ext>(a_ion) + a_el) * dt);
    b.ion_steps[i] += std::bit_cast<std::uint64_t>(a_el) < std::bit_cast<std::uint64_t>(a_ion) ? 1u : 0u;
    const double v_next = To_double(static_cast<ext>(v) + dv);
    b.v[i] = v_next;
    return Slowing_below_end(v_next, b.v_end[i]);
}

// The rounds' bookkeeping, shared by both loops below: the most rounds before
// the lane with the most steps reaches the cap, at least 1 since none has
// ended; afterwards each lane counts the rounds made.
template <int N>
unsigned Rounds_limit(const Slowing_lanes& b) {
    static_assert(N >= 1 && N <= Slowing_max_lanes);
    unsigned most = 0;
    for (int i = 0; i < N; ++i) most = b.steps[i] > most ? b.steps[i] : most;
    return Slowing_step_cap - most;
}

template <int N>
unsigned Rounds_counted(Slowing_lanes& b, unsigned rounds) {
    for (int i = 0; i < N; ++i) b.steps[i] += rounds;
    return rounds;
}

// Steps lanes 0 to N-1 together until at least one of them has ended: fallen
// below its end speed, or reached the cap, which the lane with the most steps
// reaches first. The reference of the rounds below, in C++.
template <int N>
unsigned Rounds(Slowing_lanes& b) {
    const unsigned limit = Rounds_limit<N>(b);
    unsigned rounds = 0;
    for (;;) {
        ++rounds;
        bool ended = false;
        // Unrolled, each lane's loads and stores at a fixed place.
#pragma GCC unroll 16
        for (int i = 0; i < N; ++i) ended |= Step(b, i);
        if (ended | (rounds == limit)) break;
    }
    return Rounds_counted<N>(b, rounds);
}

// The same rounds in x87 code whose registers are held by hand. The code gcc
// makes for Rounds spills its temporaries to 80-bit stack slots and reloads
// them at every step, more 80-bit loads than the step needs, and the x87
// unit is busy with each for several cycles. Here 4 pi stays on the
// register stack for the whole loop, A, MD and dt are 64-bit memory operands,
// the electron factor is added up from its two doubles, and each rounding to
// double is the store and reload that To_double makes. Each
// step makes the operations of Step in their order, on the same operands, with
// the same roundings and the same flags.
//
// A step is written in three parts, split where a value goes through memory
// to be rounded, and a round makes the first part of every lane, then the
// second of every lane, then the third: each part enters the processor about
// when its operands are ready, so that twelve lanes' long chains of dependent
// operations overlap without filling its queues.
//   A: from the stack [4pi]: v, v*v, *4pi, *MD, A / that stored as a_ion;
//      (el_high + el_low) * v stored as a_el.
//   B: a_ion + a_el, * dt, stored as dv; an ion step when the bits of a_el
//      are below those of a_ion (unsigned, see Step).
//   C: v + dv stored as the new v; the lane ends when the bits of v are below
//      those of v_end (signed, see Slowing_below_end).
// The scratch holds a_ion, a_el and dv of each lane.
#define ZANTROC_PART_A(I)                  \
    "fldl   %c[ov]+8*" #I "(%[b])\n\t"     \
    "fld    %%st(0)\n\t"                   \
    "fmul   %%st(0), %%st\n\t"             \
    "fmul   %%st(2), %%st\n\t"             \
    "fmull  %[md]\n\t"                     \
    "fdivrl %c[oa]+8*" #I "(%[b])\n\t"     \
    "fstpl  24*" #I "(%[s])\n\t"           \
    "fldl   %c[oh]+8*" #I "(%[b])\n\t"     \
    "faddl  %c[ol]+8*" #I "(%[b])\n\t"     \
    "fmulp  %%st, %%st(1)\n\t"             \
    "fstpl  24*" #I "+8(%[s])\n\t"
#define ZANTROC_PART_B(I)                  \
    "fldl   24*" #I "(%[s])\n\t"           \
    "faddl  24*" #I "+8(%[s])\n\t"         \
    "fmull  %[dt]\n\t"                     \
    "fstpl  24*" #I "+16(%[s])\n\t"        \
    "movq   24*" #I "(%[s]), %%rax\n\t"    \
    "cmpq   %%rax, 24*" #I "+8(%[s])\n\t"  \
    "adcl   $0, %c[oi]+4*" #I "(%[b])\n\t"
#define ZANTROC_PART_C(I)                  \
    "fldl   %c[ov]+8*" #I "(%[b])\n\t"     \
    "faddl  24*" #I "+16(%[s])\n\t"        \
    "fstpl  %c[ov]+8*" #I "(%[b])\n\t"     \
    "movq   %c[ov]+8*" #I "(%[b]), %%rax\n\t" \
    "cmpq   %c[ove]+8*" #I "(%[b]), %%rax\n\t" \
    "setl   %%cl\n\t"                      \
    "orb    %%cl, %%dl\n\t"
#define ZANTROC_EACH_1(M) M(0)
#define ZANTROC_EACH_2(M) ZANTROC_EACH_1(M) M(1)
#define ZANTROC_EACH_3(M) ZANTROC_EACH_2(M) M(2)
#define ZANTROC_EACH_4(M) ZANTROC_EACH_3(M) M(3)
#define ZANTROC_EACH_5(M) ZANTROC_EACH_4(M) M(4)
#define ZANTROC_EACH_6(M) ZANTROC_EACH_5(M) M(5)
#define ZANTROC_EACH_7(M) ZANTROC_EACH_6(M) M(6)
#define ZANTROC_EACH_8(M) ZANTROC_EACH_7(M) M(7)
#define ZANTROC_EACH_9(M) ZANTROC_EACH_8(M) M(8)
#define ZANTROC_EACH_10(M) ZANTROC_EACH_9(M) M(9)
#define ZANTROC_EACH_11(M) ZANTROC_EACH_10(M) M(10)
#define ZANTROC_EACH_12(M) ZANTROC_EACH_11(M) M(11)
#define ZANTROC_EACH_13(M) ZANTROC_EACH_12(M) M(12)
#define ZANTROC_EACH_14(M) ZANTROC_EACH_13(M) M(13)
#define ZANTROC_EACH_15(M) ZANTROC_EACH_14(M) M(14)
#define ZANTROC_EACH_16(M) ZANTROC_EACH_15(M) M(15)
#define ZANTROC_ROUND(N) ZANTROC_EACH_##N(ZANTROC_PART_A) ZANTROC_EACH_##N(ZANTROC_PART_B) ZANTROC_EACH_##N(ZANTROC_PART_C)

// The loop constants as memory operands, in the formats the step reads them.
const ext Four_pi_operand = Four_pi;
const double MD_operand = MD;
const double dt_operand = dt;

// The loop of N lanes: 4 pi pushed, rounds until a lane has ended (dl set) or
// the limit, 4 pi popped; the register stack is left empty, as found.
#define ZANTROC_ROUNDS_X87(N)                                                                                   \
    asm volatile("fldt   %[four_pi]\n\t"                                                                      \
                 "xorl   %%edx, %%edx\n\t"                                                                    \
                 "1:\n\t"                                                                                     \
                 "incl   %[rounds]\n\t" ZANTROC_ROUND(N) "testb  %%dl, %%dl\n\t"                              \
                 "jnz    2f\n\t"                                                                              \
                 "cmpl   %[limit], %[rounds]\n\t"                                                             \
                 "jne    1b\n\t"                                                                              \
                 "2:\n\t"                                                                                     \
                 "fstp   %%st(0)\n\t"                                                                         \
                 : [rounds] "+r"(rounds)                                                                      \
                 : [b] "r"(&b), [s] "r"(scratch), [limit] "r"(limit), [four_pi] "m"(Four_pi_operand),        \
                   [md] "m"(MD_operand), [dt] "m"(dt_operand), [ov] "i"(offsetof(Slowing_lanes, v)),          \
                   [oa] "i"(offsetof(Slowing_lanes, A)), [oh] "i"(offsetof(Slowing_lanes, el_high)),          \
                   [ol] "i"(offsetof(Slowing_lanes, el_low)),                                                 \
                   [oi] "i"(offsetof(Slowing_lanes, ion_steps)), [ove] "i"(offsetof(Slowing_lanes, v_end))    \
                 : "rax", "rcx", "rdx", "cc", "memory", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)",   \
                   "st(6)", "st(7)")

static_assert(sizeof(long double) == 16 && sizeof(double) == 8 && sizeof(unsigned) == 4,
              "the rounds address the lanes' arrays with these strides");

template <int N>
unsigned Rounds_x87(Slowing_lanes& b) {
    const unsigned limit = Rounds_limit<N>(b);
    unsigned rounds = 0;
    double scratch[3 * N];
    if constexpr (N == 1) ZANTROC_ROUNDS_X87(1);
    else if constexpr (N == 2) ZANTROC_ROUNDS_X87(2);
    else if constexpr (N == 3) ZANTROC_ROUNDS_X87(3);
    else if constexpr (N == 4) ZANTROC_ROUNDS_X87(4);
    else if constexpr (N == 5) ZANTROC_ROUNDS_X87(5);
    else if constexpr (N == 6) ZANTROC_ROUNDS_X87(6);
    else if constexpr (N == 7) ZANTROC_ROUNDS_X87(7);
    else if constexpr (N == 8) ZANTROC_ROUNDS_X87(8);
    else if constexpr (N == 9) ZANTROC_ROUNDS_X87(9);
    else if constexpr (N == 10) ZANTROC_ROUNDS_X87(10);
    else if constexpr (N == 11) ZANTROC_ROUNDS_X87(11);
    else if constexpr (N == 12) ZANTROC_ROUNDS_X87(12);
    else if constexpr (N == 13) ZANTROC_ROUNDS_X87(13);
    else if constexpr (N == 14) ZANTROC_ROUNDS_X87(14);
    else if constexpr (N == 15) ZANTROC_ROUNDS_X87(15);
    else ZANTROC_ROUNDS_X87(16);
    return Rounds_counted<N>(b, rounds);
}

// Rounds<N> or Rounds_x87<N> for n lanes.
template <template <int> class Loop>
unsigned Advance(Slowing_lanes& b, int n) {
    switch (n) {
    case 1: return Loop<1>::Run(b);
    case 2: return Loop<2>::Run(b);
    case 3: return Loop<3>::Run(b);
    case 4: return Loop<4>::Run(b);
    case 5: return Loop<5>::Run(b);
    case 6: return Loop<6>::Run(b);
    case 7: return Loop<7>::Run(b);
    case 8: return Loop<8>::Run(b);
    case 9: return Loop<9>::Run(b);
    case 10: return Loop<10>::Run(b);
    case 11: return Loop<11>::Run(b);
    case 12: return Loop<12>::Run(b);
    case 13: return Loop<13>::Run(b);
    case 14: return Loop<14>::Run(b);
    case 15: return Loop<15>::Run(b);
    default: return Loop<16>::Run(b);
    }
}
template <int N>
struct Cpp_loop {
    static unsigned Run(Slowing_lanes& b) { return Rounds<N>(b); }
};
template <int N>
struct X87_loop {
    static unsigned Run(Slowing_lanes& b) { return Rounds_x87<N>(b); }
};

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

unsigned Slowing_lanes_advance(Slowing_lanes& b, int n) { return Advance<X87_loop>(b, n); }

unsigned Slowing_lanes_advance_reference(Slowing_lanes& b, int n) { return Advance<Cpp_loop>(b, n); }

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
