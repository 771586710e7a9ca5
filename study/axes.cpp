// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/axes.h"

#include <algorithm>
#include <climits>
#include <limits>

#include "scan/decimal_text.h"
#include "scan/model_parameters.h"

namespace zantroc {

namespace {

// A whole number: an optional minus sign and decimal digits, within 64 bits.
std::optional<std::int64_t> Whole_number(std::string_view t) {
    bool negative = false;
    // A plus sign is taken as well. A sign with nothing after it leaves an empty text, which the
    // next check refuses.
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    // Eighteen digits keep the value below 10^18, so neither the loop nor the negation can
    // overflow 64 bits. Leading zeros count towards the eighteen.
    if (t.empty() || t.size() > 18) return std::nullopt;
    std::int64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

}  // namespace

// Only the first '=' splits the text, so a later one stays in the values. A colon anywhere in the
// values makes them a range, otherwise they are a comma list whose entries are kept as written,
// duplicates included.
Expected<Sweep_axis> Parse_sweep_axis(std::string_view text) {
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0)
        return Fail("option --sweep: '" + std::string(text) + "' is not NAME=VALUES");
    Sweep_axis a;
    a.name = std::string(text.substr(0, eq));
    const std::string_view values = text.substr(eq + 1);
    a.text = std::string(values);
    const std::string what = "option --sweep " + a.name + ": ";
    if (values.empty()) return Fail(what + "no values");
    if (values.find(':') != std::string_view::npos) {
        std::vector<std::string_view> parts;
        std::string_view rest = values;
        // The last part is whatever follows the last colon, even nothing: "5:" gives "5" and "",
        // and Whole_number refuses the empty one.
        for (;;) {
            const std::size_t c = rest.find(':');
            parts.push_back(rest.substr(0, c));
            if (c == std::string_view::npos) break;
            rest.remove_prefix(c + 1);
        }
        if (parts.size() > 3) return Fail(what + "'" + std::string(values) + "' is not A:B or A:B:STEP");
        if (Find_model_parameter(a.name)) {
            // A model parameter's range of decimals, each value formed
            // without drift and written as the range's places give it.
            auto range = Decimal_range(values, Max_combinations);
            if (!range) return Fail(what + range.error());
            a.values = std::move(*range);
            return a;
        }
        // The step stays 1 when only A and B are given; the colon already found guarantees that
        // both are there.
        std::int64_t n[3] = {0, 0, 1};
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const auto v = Whole_number(parts[i]);
            if (!v) return Fail(what + "'" + std::string(parts[i]) + "' in '" + std::string(values) + "' is not a whole number");
            n[i] = *v;
        }
        if (n[2] < 1) return Fail(what + "the step of '" + std::string(values) + "' is not at least 1");
        if (n[0] > n[1]) return Fail(what + "the range '" + std::string(values) + "' ends below its start");
        // No setting takes more than 65536 values; a range of more values
        // than a study runs combinations is refused before it can take the
        // memory.
        if ((n[1] - n[0]) / n[2] >= static_cast<std::int64_t>(Max_combinations)) return Fail(what + "the range '" + std::string(values) + "' is too long");
        // The end is reached only when the step lands on it: "0:10:4" gives 0, 4, 8. The check
        // above lets "0:999999" through with its 1000000 values and refuses "0:1000000".
        for (std::int64_t v = n[0]; v <= n[1]; v += n[2]) a.values.push_back(std::to_string(v));
    } else {
        std::string_view rest = values;
        for (;;) {
            const std::size_t c = rest.find(',');
            const std::string_view v = rest.substr(0, c);
            // This also catches a comma at either end: "WR," leaves an empty rest for the last
            // round of the loop.
            if (v.empty()) return Fail(what + "'" + std::string(values) + "' holds an empty value");
            a.values.emplace_back(v);
            if (c == std::string_view::npos) break;
            rest.remove_prefix(c + 1);
        }
    }
    return a;
}

std::optional<std::uint64_t> Combination_count(const std::vector<Sweep_axis>& axes) {
    std::uint64_t n = 1;
    for (const Sweep_axis& a : axes) {
        const std::uint64_t k = a.values.size();
        // Returning here also keeps the division below from dividing by zero.
        if (k == 0) return 0;
        // Tested before multiplying, since an unsigned product would wrap silently: n * k fits
        // exactly when n is at most the maximum divided by k, rounded down.
        if (n > std::numeric_limits<std::uint64_t>::max() / k) return std::nullopt;
        n *= k;
    }
    return n;
}

// Reads the index as a number of mixed radix whose last digit is the last axis. With axes of 2 and
// 3 values, index 4 gives 4 % 3 = 1 for the second axis, then 4 / 3 = 1 for the first. Every axis
// needs a value, and the index must be below Combination_count, or the combinations repeat.
std::vector<std::string> Combination_values(const std::vector<Sweep_axis>& axes, std::uint64_t index) {
    std::vector<std::string> v(axes.size());
    for (std::size_t i = axes.size(); i-- > 0;) {
        const std::uint64_t k = axes[i].values.size();
        v[i] = axes[i].values[index % k];
        index /= k;
    }
    return v;
}

}  // namespace zantroc
