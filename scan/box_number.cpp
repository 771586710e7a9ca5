// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/box_number.h"

namespace zantroc {

// Reads a whole number digit by digit in 64 bits, testing the size after each digit so that a long
// text cannot overflow the sum.
std::optional<std::int32_t> Read_box_number(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    if (i == t.size()) return std::nullopt;
    std::int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        v = v * 10 + (t[i] - '0');
        if (v > 2147483648LL) return std::nullopt;  // beyond the range whatever the sign
    }
    if (negative) v = -v;
    // 2147483648 leaves the loop because its negative fits; with no minus sign it is refused here.
    if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

}  // namespace zantroc
