// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "io/output_file.h"

namespace zantroc {

namespace {

std::string Lock_name(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : file.substr(0, slash + 1);
    return folder + "." + (slash == std::string::npos ? file : file.substr(slash + 1)) + ".lock";
}

}  // namespace

File_lock::~File_lock() { Release(); }

File_lock::File_lock(File_lock&& other) noexcept
    : name_(std::move(other.name_)), fd_(std::exchange(other.fd_, -1)), slot_(std::exchange(other.slot_, -1)) {}

File_lock& File_lock::operator=(File_lock&& other) noexcept {
    if (this != &other) {
        Release();
        name_ = std::move(other.name_);
        fd_ = std::exchange(other.fd_, -1);
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

void File_lock::Release() {
    if (fd_ < 0) return;
    // Removed while still held: a run that waits for it then finds that its
    // descriptor no longer names the lock, and takes the lock anew.
    unlink(name_.c_str());
    Forget_on_signal(slot_);
    close(fd_);
    fd_ = slot_ = -1;
}

Expected<File_lock> File_lock::Take(const std::string& file, const std::string& shown) {
    File_lock lock;
    lock.name_ = Lock_name(file);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = open(lock.name_.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            const int err = errno;
            std::string text = "cannot write " + shown + ": " + std::strerror(err);
            if (err == EACCES || err == EROFS) text += " (no file can be made in its folder)";
            return Fail(text);
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            close(fd);
            if (err == EWOULDBLOCK) return Fail("cannot write " + shown + ": another run is writing it");
            return Fail("cannot write " + shown + ": " + std::strerror(err));
        }
        // Still the lock under that name (an ending run removes its own).
        struct stat held, named;
        if (fstat(fd, &held) == 0 && stat(lock.name_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            lock.fd_ = fd;
            lock.slot_ = Remove_on_signal(lock.name_);
            return lock;
        }
        close(fd);
    }
    return Fail("cannot write " + shown + ": " + std::strerror(EAGAIN));
}

}  // namespace zantroc
