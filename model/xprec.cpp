#include "model/xprec.h"

#include <cmath>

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

ext Power(ext base, ext exponent) {
    if (exponent == 0.0L) return 1.0L;
    if (base == 0.0L && exponent > 0.0L) return 0.0L;
    if (std::trunc(exponent) == exponent && std::fabs(exponent) <= 2147483647.0L)
        return Int_power(base, static_cast<std::int32_t>(exponent));
    return std::exp(exponent * std::log(base));
}

}  // namespace zantroc
