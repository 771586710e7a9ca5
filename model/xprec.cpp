// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/xprec.h"

#include <cmath>
#include <cstring>

namespace zantroc {

ext Int_power(ext base, std::int32_t n) {
    // Magnitude as unsigned so that the most negative exponent is safe.
    std::uint32_t k = n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
    ext result = 1.0L;
    ext x = base;
    while (k != 0) {
        if (k & 1u) result = result * x;
        k >>= 1;
        if (k != 0) x = x * x;
    }
    if (n < 0) result = 1.0L / result;
    return result;
}

namespace {

// Whether x is an integer of magnitude at most 2147483647, and which one. Read
// off the bits of the extended format (sign and 15-bit biased exponent, then
// the 64-bit mantissa with its explicit integer bit), so that the x87 control
// word is not switched to truncation and back, which is slow.
bool Small_integer(ext x, std::int32_t& n) {
    unsigned char bytes[sizeof(ext)];
    std::memcpy(bytes, &x, sizeof x);
    std::uint64_t mantissa;
    std::uint16_t sign_exponent;
    std::memcpy(&mantissa, bytes, sizeof mantissa);
    std::memcpy(&sign_exponent, bytes + 8, sizeof sign_exponent);
    const int e = static_cast<int>(sign_exponent & 0x7fffu) - 16383;  // x = mantissa x 2^(e - 63)
    // From 2^31 on the magnitude is too large; below 1 only 0 is an integer
    // (and the callers take 0 apart); NaN and infinities have e = 16384.
    if (e < 0 || e > 30 || (mantissa >> 63) == 0) return false;
    if ((mantissa << (e + 1)) != 0) return false;  // bits below the units
    const auto magnitude = static_cast<std::int32_t>(mantissa >> (63 - e));
    n = (sign_exponent & 0x8000u) ? -magnitude : magnitude;
    return true;
}

}  // namespace

ext Power(ext base, ext exponent) {
    if (exponent == 0.0L) return 1.0L;
    if (base == 0.0L && exponent > 0.0L) return 0.0L;
    if (std::int32_t n; Small_integer(exponent, n)) return Int_power(base, n);
    return std::exp(exponent * std::log(base));
}

}  // namespace zantroc
