// SPDX-License-Identifier: GPL-3.0-or-later
// The lock a run holds on a file it writes, so that a second run that would
// write the same file (by any of its names) is refused at once rather than
// one run's data silently replacing the other's.
//
// A file's identity is its device and inode, not its name: two hard links
// are one file, and so are the names of one folder reached through a bind
// mount or a symlinked folder. The lock is therefore two flocks. One is on
// ".NAME.lock" in the file's folder: the folder reached by any path is the
// same folder, so this one stands for the file when it does not exist yet
// (when no other name of it can exist either). The other is on the file
// itself when it exists, so that every hard link of it meets the same lock.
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
    // (a signal too) and a killed run leaves unlocked, and an flock on the
    // file itself when it is a regular file (nothing to remove). Fails,
    // naming the file as `shown`, with "cannot write SHOWN: another run is
    // writing it" when another run holds either. A file system that cannot
    // lock the file itself (one that refuses flock there) keeps the first.
    static Expected<File_lock> Take(const std::string& file, const std::string& shown);

    bool Held() const { return fd_ >= 0; }
    void Release();

private:
    std::string name_;
    int fd_ = -1;       // the flock on ".NAME.lock"
    int file_fd_ = -1;  // the flock on the file itself, when it exists
    int slot_ = -1;  // in the list of files a signal removes
};

}  // namespace zantroc
