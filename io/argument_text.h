// SPDX-License-Identifier: GPL-3.0-or-later
// A text from the command line (an option's value, a file name) as an error
// message shows it.
#pragma once

#include <string>
#include <string_view>

namespace zantroc {

// Control characters (C0, DEL and the C1 range), a byte that is not part of a
// well-formed UTF-8 sequence and the backslash are written as C escapes
// ("\n", "\x1b", "\xc2\x9b", "\\"), so that no argument can act on the
// terminal or break the message's line. Any other text is kept as it is.
std::string Shown_argument(std::string_view text);

}  // namespace zantroc
