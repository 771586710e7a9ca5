// SPDX-License-Identifier: GPL-3.0-or-later
// The standard descriptors 0, 1 and 2 of a process started with some of them
// closed.
#pragma once

namespace zantroc {

// Each of 0, 1 and 2 that is closed is held by a placeholder that refuses
// writes with EBADF (/dev/null opened read-only; the root folder when /dev/null
// cannot be opened), so that no file, socket or X connection the program opens
// later takes its number: a write to a closed standard output still fails, and
// the console writer reports it as the I/O error 105. Call it first in main.
void Hold_standard_descriptors();

}  // namespace zantroc
