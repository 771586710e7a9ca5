// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/write_all.h"

#include "io/io_errors.h"

#include <unistd.h>

#include <cerrno>

namespace zantroc {

Expected<> Write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 sets no errno and could repeat forever, so it fails here as ENOSPC.
        if (n <= 0) return Fail(System_error_text(n < 0 ? errno : ENOSPC));
        // After a write of 4 bytes out of 10, the next pass offers the remaining 6.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace zantroc
