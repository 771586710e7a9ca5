// SPDX-License-Identifier: GPL-3.0-or-later
// Extended-precision arithmetic: x87 80-bit long double with a 64-bit
// mantissa, rounding to nearest with ties to even.
//
// Every formula of the model is evaluated in `ext` and rounded where its result
// is stored: to double for a named quantity, to float where the model keeps
// single precision. The helpers here make those stores explicit.
#pragma once

#include <cfloat>
#include <cstdint>

namespace zantroc {

static_assert(LDBL_MANT_DIG == 64, "long double must be the x87 80-bit extended format");

using ext = long double;

inline constexpr ext Pi = 3.141592653589793238462643383279502884L;
inline constexpr ext Two_pi = 2.0L * Pi;   // exact: a power of two times Pi
inline constexpr ext Four_pi = 4.0L * Pi;  // exact

// Rounding of an extended value to double or to single, as a store does.
// (On x86-64 a double or float value is never carried in a wider register.)
inline double To_double(ext x) { return static_cast<double>(x); }
inline float To_float(ext x) { return static_cast<float>(x); }

// Base raised to an exponent. An exponent of zero gives 1; a base of zero with
// a positive exponent gives 0; an integral exponent of magnitude at most
// 2147483647 is applied by repeated multiplication (square and multiply); any
// other exponent gives exp(exponent * ln(base)).
ext Power(ext base, ext exponent);

// Integral power by repeated multiplication, for |n| <= 2147483647.
ext Int_power(ext base, std::int32_t n);

}  // namespace zantroc
