// SPDX-License-Identifier: GPL-3.0-or-later
// The floating-point environment of the program.
//
// Invalid operation, division by zero and overflow are errors; underflow,
// denormal operands and inexact results are silent. The units run with their
// exceptions masked, so a fault leaves its sticky flag in the x87 status word
// (long double arithmetic) or in MXCSR (SSE double arithmetic); Fp_check reads
// both and raises the error of the fault that was set. The model calls it at
// every stored value, so a value that is not finite never goes further than
// the store that produced it.
#pragma once

#include "model/errors.h"
#include "model/xprec.h"

namespace zantroc {

inline constexpr unsigned Fp_flag_invalid = 0x01;
inline constexpr unsigned Fp_flag_div_by_zero = 0x04;
inline constexpr unsigned Fp_flag_overflow = 0x08;
inline constexpr unsigned Fp_fault_flags = Fp_flag_invalid | Fp_flag_div_by_zero | Fp_flag_overflow;

// Sets extended precision and rounding to nearest on the x87 unit, rounding to
// nearest on SSE, every exception masked, and clears the flags. Called at the
// start of each program and of each worker thread.
void Fp_init();

// The exception flags of both units (x87 status word | MXCSR), low six bits.
inline unsigned Fp_flags() {
    unsigned short sw;
    unsigned int mx;
    asm volatile("fnstsw %0" : "=am"(sw));
    asm volatile("stmxcsr %0" : "=m"(mx));
    return static_cast<unsigned>(sw | mx) & 0x3fu;
}

// Clears the exception flags of both units.
void Fp_clear();

// The error kind for a set of flags. A division by zero or an overflow makes an
// infinity that can then cause an invalid operation, never the reverse, so they
// take precedence over it.
Error_kind Fp_kind_of(unsigned flags);

[[noreturn]] void Fp_raise(unsigned flags);

// Raises the error of a pending fault, after clearing the flags.
inline void Fp_check() {
    unsigned f = Fp_flags();
    if (f & Fp_fault_flags) [[unlikely]]
        Fp_raise(f);
}

// A stored double: rounds, then checks that the rounding and everything
// before it raised no fault.
inline double Store(ext x) {
    double d = To_double(x);
    asm volatile("" : : "m"(d));  // the rounding happens before the check
    Fp_check();
    return d;
}

// How a formula keeps its stored values. Checked: each one as Store does, so
// a fault raises its error at the first store it reaches. Unchecked: rounded
// only, the flags left for the caller, which must then look at them and, if a
// fault is set, do the work again checked from the same inputs to raise its
// error. Without a fault both give the same values, bit for bit.
enum class Fp_checking { Checked, Unchecked };

template <Fp_checking C>
inline double Stored(ext x) {
    if constexpr (C == Fp_checking::Checked)
        return Store(x);
    else
        return To_double(x);
}

template <Fp_checking C>
inline void Checkpoint() {
    if constexpr (C == Fp_checking::Checked) Fp_check();
}

inline float Store_float(ext x) {
    float f = To_float(x);
    asm volatile("" : : "m"(f));
    Fp_check();
    return f;
}

}  // namespace zantroc
