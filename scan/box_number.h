// SPDX-License-Identifier: GPL-3.0-or-later
// The number a spin box holds: how the dialog's boxes and the command-line
// options read a whole number from its text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zantroc {

// Leading blanks, one optional sign, then one or more decimal digits, within
// the signed 32-bit range. Anything else (trailing blanks too) is no number.
std::optional<std::int32_t> Read_box_number(std::string_view text);

}  // namespace zantroc
