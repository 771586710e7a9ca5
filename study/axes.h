// SPDX-License-Identifier: GPL-3.0-or-later
// The swept settings of a design study: each --sweep NAME=VALUES gives an
// axis, and the combinations are the Cartesian product of the axes, the first
// axis varying slowest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/expected.h"

namespace zantroc {

struct Sweep_axis {
    std::string name;                 // a settings option's name without the dashes: "rp-dm"
    std::vector<std::string> values;  // as given (a range gives its whole numbers in decimal)
    std::string text;                 // VALUES as the command line gave them
};

// Reads "NAME=VALUES". VALUES is "A:B" or "A:B:STEP" (whole numbers, A at
// most B, both ends included, STEP at least 1; for a model parameter
// decimals, as Decimal_range forms them: "0.3:0.6:0.1" gives 0.3, 0.4, 0.5,
// 0.6, and a range with a decimal end needs its STEP) or a comma list ("WR,SP",
// "0,20,35", "0.39,0.45"). Whether NAME and each value suit a setting is the
// caller's to check. Fails with the usage error's text when the text is no
// such axis.
Expected<Sweep_axis> Parse_sweep_axis(std::string_view text);

// The most combinations a study runs: more is refused before the first point.
inline constexpr std::uint64_t Max_combinations = 1000000;

// Combinations of the axes (1 for no axis); nullopt when the count does not
// fit 64 bits.
std::optional<std::uint64_t> Combination_count(const std::vector<Sweep_axis>& axes);

// The values of combination `index`, one per axis, the first axis slowest.
std::vector<std::string> Combination_values(const std::vector<Sweep_axis>& axes, std::uint64_t index);

}  // namespace zantroc
