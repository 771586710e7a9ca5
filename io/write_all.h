// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a whole piece of data to a descriptor, through interruptions and
// short writes.
#pragma once

#include <string_view>

#include "io/expected.h"

namespace zantroc {

// Writes all of `data` to `fd`; on failure the error's text (System_error_text
// of errno, or of ENOSPC when the device takes no more), with errno left as
// the failed write set it.
Expected<> Write_all(int fd, std::string_view data);

}  // namespace zantroc
