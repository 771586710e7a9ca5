// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/fp_env.h"

namespace zantroc {

// Sets up and clears the state of both floating-point units, and turns fault flags and integer
// overflows into thrown Run_error exceptions.
void Fp_init() {
    // x87: all exceptions masked, 64-bit mantissa, round to nearest.
    unsigned short cw = 0x037F;
    asm volatile("fldcw %0" : : "m"(cw));
    // SSE: all exceptions masked, round to nearest, no flush to zero, flags off.
    unsigned int mx = 0x1F80u;
    asm volatile("ldmxcsr %0" : : "m"(mx));
    // Loading the x87 control word leaves its status flags alone, so they need their own clear.
    asm volatile("fnclex");
}

void Fp_clear() {
    asm volatile("fnclex");
    unsigned int mx;
    asm volatile("stmxcsr %0" : "=m"(mx));
    // The write-back is skipped when no flag is set, and otherwise keeps the masks and rounding
    // bits.
    if (mx & 0x3Fu) {
        mx &= ~0x3Fu;
        asm volatile("ldmxcsr %0" : : "m"(mx));
    }
}

Error_kind Fp_kind_of(unsigned flags) {
    if (flags & Fp_flag_div_by_zero) return Error_kind::Fp_div_by_zero;
    if (flags & Fp_flag_overflow) return Error_kind::Fp_overflow;
    return Error_kind::Fp_invalid;
}

void Fp_raise(unsigned flags) {
    // The flags are sticky: left set, they would make the next Fp_check raise this fault again.
    Fp_clear();
    Raise_fp_error(Fp_kind_of(flags));
}

void Raise_fp_error(Error_kind kind) {
    switch (kind) {
    case Error_kind::Fp_div_by_zero: throw Run_error(kind, Text_fp_div_by_zero);
    case Error_kind::Fp_overflow: throw Run_error(kind, Text_fp_overflow);
    default: throw Run_error(Error_kind::Fp_invalid, Text_fp_invalid);
    }
}

void Raise_range_error() { throw Run_error(Error_kind::Range, Text_range_error); }
void Raise_int_overflow() { throw Run_error(Error_kind::Int_overflow, Text_int_overflow); }

int Checked_add(int a, int b) {
    int r;
    // The builtin reports overflow without evaluating an undefined signed sum: 2147483647 + 1
    // raises.
    if (__builtin_add_overflow(a, b, &r)) Raise_int_overflow();
    return r;
}

int Checked_mul(int a, int b) {
    int r;
    if (__builtin_mul_overflow(a, b, &r)) Raise_int_overflow();
    return r;
}

}  // namespace zantroc
