// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/decimal_text.h"

#include <charconv>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace zantroc {

namespace {

// Checks, reads, rewrites and steps decimal numbers held as text. Split_decimal holds the grammar:
// Is_decimal_text, Shifted_decimal and Exact call it, and Read passes through it before from_chars
// rounds the number. Decimal_range works in 64-bit integers: Exact turns each part into units at a
// power of ten, At_place brings the parts to one shared power, and Plain_text writes each value
// back, so no binary rounding enters the values.
bool Digit(char c) { return c >= '0' && c <= '9'; }

// The parts of a decimal text: "-12.50e3" is "-", "12", "50", "3".
struct Decimal_parts {
    bool negative = false;
    std::string_view whole, fraction;
    bool has_exponent = false;
    std::string_view exponent;  // with its sign
};
std::optional<Decimal_parts> Split_decimal(std::string_view t) {
    Decimal_parts d;
    std::size_t i = 0;
    // The index moves past either sign, but only a minus is remembered.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) d.negative = t[i++] == '-';
    std::size_t from = i;
    while (i < t.size() && Digit(t[i])) ++i;
    d.whole = t.substr(from, i - from);
    if (i < t.size() && t[i] == '.') {
        from = ++i;
        while (i < t.size() && Digit(t[i])) ++i;
        d.fraction = t.substr(from, i - from);
    }
    // One side of the point may be empty: "5." and ".5" pass, "." and the empty text do not.
    if (d.whole.empty() && d.fraction.empty()) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        from = ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        const std::size_t digits = i;
        while (i < t.size() && Digit(t[i])) ++i;
        // Refuses "1e" and "1e+", where no digit follows.
        if (i == digits) return std::nullopt;
        d.has_exponent = true;
        d.exponent = t.substr(from, i - from);
    }
    if (i != t.size()) return std::nullopt;
    return d;
}

// An exponent's value, held within +-10^9 (any larger one is beyond every
// type's range all the same).
std::int64_t Exponent_value(std::string_view e) {
    bool negative = false;
    if (!e.empty() && (e[0] == '+' || e[0] == '-')) negative = e[0] == '-', e.remove_prefix(1);
    std::int64_t v = 0;
    // Clamped at each digit, so v * 10 stays near 10^10 at most however long the exponent is.
    for (char c : e) v = std::min<std::int64_t>(v * 10 + (c - '0'), 1000000000);
    return negative ? -v : v;
}

template <typename T>
std::optional<T> Read(std::string_view t) {
    if (!Is_decimal_text(t)) return std::nullopt;
    // t[0] exists, because the grammar check above has refused an empty text.
    if (t[0] == '+') t.remove_prefix(1);  // from_chars takes no plus sign
    T v{};
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A decimal as an exact count of its finest place: units x 10^place.
struct Exact_decimal {
    std::int64_t units = 0;
    std::int64_t place = 0;
    bool has_exponent = false;
    std::int64_t exponent = 0;  // as typed, when it has one
};
// At most 18 significant digits, and an exponent of at most 10^6 either way.
std::optional<Exact_decimal> Exact(std::string_view t) {
    const auto d = Split_decimal(t);
    if (!d) return std::nullopt;
    Exact_decimal x;
    x.has_exponent = d->has_exponent;
    x.exponent = d->has_exponent ? Exponent_value(d->exponent) : 0;
    if (x.exponent > 1000000 || x.exponent < -1000000) return std::nullopt;
    // "12.50e3" has exponent 3 and two fraction digits, so it becomes 1250 units at place 1.
    x.place = x.exponent - static_cast<std::int64_t>(d->fraction.size());
    int digits = 0;
    for (std::string_view part : {d->whole, d->fraction})
        for (char c : part) {
            // Leading zeros do not count towards the 18 digits: 0.001 uses one. Eighteen digits
            // fit 64 bits, so the sum below cannot overflow.
            if (x.units == 0 && c == '0') continue;
            if (++digits > 18) return std::nullopt;
            x.units = x.units * 10 + (c - '0');
        }
    if (d->negative) x.units = -x.units;
    return x;
}

// units x 10^(from - to), exact; nullopt when it does not fit 64 bits.
std::optional<std::int64_t> At_place(std::int64_t units, std::int64_t from, std::int64_t to) {
    // Each step down one place multiplies by ten: 3 at place 0 becomes 30 at place -1. The test
    // before the product keeps it from overflowing.
    for (std::int64_t s = to; s < from; ++s) {
        if (units > INT64_MAX / 10 || units < INT64_MIN / 10) return std::nullopt;
        units *= 10;
    }
    return units;
}

// units x 10^place in decimal, with max(0, -place) places after the point.
std::string Plain_text(std::int64_t units, std::int64_t place) {
    const bool negative = units < 0;
    // The magnitude is formed in unsigned arithmetic, because the lowest 64-bit value has no
    // positive counterpart in the signed type.
    std::string digits = std::to_string(negative ? -static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units));
    if (place > 0 && units != 0) digits.append(static_cast<std::size_t>(place), '0');
    if (place < 0) {
        const std::size_t places = static_cast<std::size_t>(-place);
        // Pads until one digit stands before the point: 5 at place -2 becomes "005", then "0.05".
        if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
        digits.insert(digits.size() - places, 1, '.');
    }
    return negative ? "-" + digits : digits;
}

}  // namespace

bool Is_decimal_text(std::string_view t) { return Split_decimal(t).has_value(); }

std::optional<double> Read_decimal(std::string_view t) { return Read<double>(t); }
std::optional<long double> Read_extended_decimal(std::string_view t) { return Read<long double>(t); }

std::string Decimal_refusal(std::string_view t) {
    return Is_decimal_text(t) ? "is not a decimal number within the range of a double" : "is not a decimal number";
}

std::string Shifted_decimal(std::string_view t, int places) {
    const auto d = Split_decimal(t);
    if (!d || places == 0) return std::string(t);
    const std::int64_t e = (d->has_exponent ? Exponent_value(d->exponent) : 0) + places;
    // Cuts the old exponent with its letter, so "1.5e3" with 6 places becomes "1.5" and then
    // "1.5e9".
    std::string s(t.substr(0, t.size() - (d->has_exponent ? d->exponent.size() + 1 : 0)));
    return s + "e" + std::to_string(e);
}

Expected<std::vector<std::string>> Decimal_range(std::string_view text, std::size_t most) {
    const std::string typed(text);
    std::vector<std::string_view> parts;
    for (std::string_view rest = text;;) {
        const std::size_t c = rest.find(':');
        parts.push_back(rest.substr(0, c));
        if (c == std::string_view::npos) break;
        rest.remove_prefix(c + 1);
    }
    if (parts.size() < 2 || parts.size() > 3) return Fail("'" + typed + "' is not A:B or A:B:STEP");
    // The third entry is the step 1, which stands when only two parts were typed.
    Exact_decimal x[3] = {{}, {}, {1, 0, false, 0}};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // A number no double holds (1e-400 rounds to 0, 1e999 is infinite)
        // is refused as every reader of numbers refuses it, before the exact
        // count of its places could call the range too long.
        if (!Read_decimal(parts[i]))
            return Fail("'" + std::string(parts[i]) + "' in '" + typed + "' " + Decimal_refusal(parts[i]));
        const auto v = Exact(parts[i]);
        if (!v) return Fail("the range '" + typed + "' is too long");
        x[i] = *v;
    }
    // The place alone would let "1.0e1" through, as its exponent cancels its fraction, so the
    // exponent is tested too.
    if (parts.size() == 2 && (x[0].place != 0 || x[1].place != 0 || x[0].has_exponent || x[1].has_exponent))
        return Fail("the range '" + typed + "' has a decimal end: give its step, A:B:STEP");
    // The finest place of the three makes all of them whole: "0.30:0.6:0.1" gives place -2 and the
    // units 30, 60 and 10.
    const std::int64_t place = std::min({x[0].place, x[1].place, x[2].place});
    std::int64_t u[3];
    for (int i = 0; i < 3; ++i) {
        const auto v = At_place(x[i].units, x[i].place, place);
        if (!v) return Fail("the range '" + typed + "' is too long");
        u[i] = *v;
    }
    if (u[2] < 1) return Fail("the step of '" + typed + "' is not above 0");
    if (u[0] > u[1]) return Fail("the range '" + typed + "' ends below its start");
    // Refused before it can take the memory.
    std::int64_t span = 0;
    // The range holds span / step + 1 values, so a quotient equal to most is already one too many.
    if (__builtin_sub_overflow(u[1], u[0], &span) || static_cast<std::uint64_t>(span / u[2]) >= most)
        return Fail("the range '" + typed + "' is too long");
    std::vector<std::string> values;
    for (std::int64_t v = u[0];; v += u[2]) {
        // "1e6:3e6:5e5" counts 10, 15, 20 and so on at place 5; taken relative to A's exponent 6,
        // that is one place after the point, so 10 is written "1.0e6".
        if (!x[0].has_exponent) values.push_back(Plain_text(v, place));
        else values.push_back(Plain_text(v, place - x[0].exponent) + "e" + std::to_string(x[0].exponent));
        // Compares the distance left with the step instead of adding first, so v never passes the
        // end or overflows.
        if (u[1] - v < u[2]) break;
    }
    return values;
}

}  // namespace zantroc
