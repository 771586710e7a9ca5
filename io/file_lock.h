// SPDX-License-Identifier: GPL-3.0-or-later
// The lock a run holds on a file it writes, so that a second run that would
// write the same file (by any of its names) is refused at once rather than
// one run's data silently replacing the other's.
#pragma once

#include <string>

#include "io/expected.h"

namespace zantroc {

class File_lock {
public:
    File_lock() = default;
    ~File_lock();  // Release()
    File_lock(File_lock&& other) noexcept;
    File_lock& operator=(File_lock&& other) noexcept;
    File_lock(const File_lock&) = delete;
    File_lock& operator=(const File_lock&) = delete;

    // Locks `file` (reached: symlinks followed, Reached_file) for this run:
    // an flock on ".NAME.lock" beside it, which the run removes when it ends
    // (a signal too) and a killed run leaves unlocked. Fails, naming the file
    // as `shown`, with "cannot write SHOWN: another run is writing it" when
    // another run holds it.
    static Expected<File_lock> Take(const std::string& file, const std::string& shown);

    bool Held() const { return fd_ >= 0; }
    void Release();

private:
    std::string name_;
    int fd_ = -1;
    int slot_ = -1;  // in the list of files a signal removes
};

}  // namespace zantroc
