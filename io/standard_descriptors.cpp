// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zantroc {

void Hold_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is taken: fd itself, the lower ones being
        // open by now.
        int held = open("/dev/null", O_RDONLY | O_NOCTTY);
        if (held < 0) held = open("/", O_RDONLY | O_DIRECTORY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

}  // namespace zantroc
