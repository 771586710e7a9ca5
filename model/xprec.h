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

// Rounding of an extended value to double, as a store does. The asm keeps the
// compiler from carrying the value on in a wider register.
inline double To_double(ext x) {
    double d = static_cast<double>(x);
    asm volatile("" : "+x"(d));
    return d;
}

inline float To_float(ext x) {
    float f = static_cast<float>(x);
    asm volatile("" : "+x"(f));
    return f;
}

// Base raised to an exponent. An exponent of zero gives 1; a base of zero with
// a positive exponent gives 0; an integral exponent of magnitude at most
// 2147483647 is applied by repeated multiplication (square and multiply); any
// other exponent gives exp(exponent * ln(base)).
ext Power(ext base, ext exponent);

// Integral power by repeated multiplication, for |n| <= 2147483647.
ext Int_power(ext base, std::int32_t n);

}  // namespace zantroc
