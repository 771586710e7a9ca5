// SPDX-License-Identifier: GPL-3.0-or-later
// Decimal numbers as every program and the Python module read them: the
// model parameters' values, a requirement's bound, the values of a range of
// decimals. One grammar, one rounding, one way to form a range's values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/expected.h"

namespace zantroc {

// A decimal number as the C locale writes one, whatever the process's
// locale: an optional sign, digits with an optional point (at least one
// digit), an optional exponent ("e" or "E", an optional sign, digits). No
// blank, no hexadecimal, no "inf" or "nan".
bool Is_decimal_text(std::string_view text);

// The number of a decimal text, rounded once to double (or to extended);
// nullopt when the text is no decimal number or its number is beyond the
// type's range: above its largest value, or so small that it rounds to 0.
std::optional<double> Read_decimal(std::string_view text);
std::optional<long double> Read_extended_decimal(std::string_view text);

// Why `text` is no number a double holds, as every reader of numbers words
// it after the text in quotes: "is not a decimal number", or for a decimal
// beyond a double's range (1e999 is infinite, 1e-400 rounds to 0) "is not a
// decimal number within the range of a double".
std::string Decimal_refusal(std::string_view text);

// A decimal text times 10^places, as a decimal text that reads to the exact
// product's rounding (the exponent moved, no arithmetic on the number):
// "1.5" with 6 places is "1.5e6". `text` is a decimal text.
std::string Shifted_decimal(std::string_view text, int places);

// The values of a range of decimals, "A:B:STEP" (A at most B, STEP above 0;
// both ends included when the steps reach B), each formed without drift as
// A + k STEP counted in units of the finest place of A, B and STEP, and
// written with that many places after the point (in A's exponent when A has
// one): "0.3:0.6:0.1" gives 0.3, 0.4, 0.5, 0.6; "0.30:0.6:0.1" gives 0.30,
// 0.40, 0.50, 0.60; "1e6:3e6:5e5" gives 1.0e6, 1.5e6, 2.0e6, 2.5e6, 3.0e6.
// "A:B" takes the step 1 when A and B are whole numbers (no point, no
// exponent); a range with a decimal end needs its step. Fails with the
// reason, ready to follow "option --sweep NAME: ", naming the range as
// typed; an end or a step that no double holds (beyond its range, or so
// small that it rounds to 0) is named as such. At most `most` values.
Expected<std::vector<std::string>> Decimal_range(std::string_view text, std::size_t most = 1000000);

}  // namespace zantroc
