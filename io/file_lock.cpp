// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "io/io_errors.h"
#include "io/output_file.h"

namespace zantroc {

namespace {

std::string Lock_name(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : file.substr(0, slash + 1);
    return folder + "." + (slash == std::string::npos ? file : file.substr(slash + 1)) + ".lock";
}

// A descriptor of `file` to flock when it is a regular file, else -1. Read
// when it may be, else written (opening it changes nothing: no O_TRUNC);
// neither blocks on a FIFO swapped in meanwhile.
int Open_to_lock(const std::string& file) {
    int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = open(file.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

File_lock::~File_lock() { Release(); }

File_lock::File_lock(File_lock&& other) noexcept
    : name_(std::move(other.name_)),
      fd_(std::exchange(other.fd_, -1)),
      file_fd_(std::exchange(other.file_fd_, -1)),
      slot_(std::exchange(other.slot_, -1)) {}

File_lock& File_lock::operator=(File_lock&& other) noexcept {
    if (this != &other) {
        Release();
        name_ = std::move(other.name_);
        fd_ = std::exchange(other.fd_, -1);
        file_fd_ = std::exchange(other.file_fd_, -1);
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

void File_lock::Release() {
    if (file_fd_ >= 0) close(file_fd_);
    file_fd_ = -1;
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
            std::string text = "cannot write " + shown + ": " + System_error_text(err);
            if (err == EACCES || err == EROFS) text += " (no file can be made in its folder)";
            return Fail(text);
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            close(fd);
            if (err == EWOULDBLOCK) return Fail("cannot write " + shown + ": another run is writing it");
            return Fail("cannot write " + shown + ": " + System_error_text(err));
        }
        // Still the lock under that name (an ending run removes its own).
        struct stat held, named;
        if (fstat(fd, &held) == 0 && stat(lock.name_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            lock.fd_ = fd;
            lock.slot_ = Remove_on_signal(lock.name_);
            // Then the file itself: another of its names (a hard link) has
            // another ".NAME.lock", and meets this one. While this run holds
            // the folder's lock no run of ours replaces the file under this
            // name, so the file locked is the one the name reaches.
            if (const int file_fd = Open_to_lock(file); file_fd >= 0) {
                if (flock(file_fd, LOCK_EX | LOCK_NB) == 0) {
                    lock.file_fd_ = file_fd;
                } else {
                    const int err = errno;
                    close(file_fd);
                    if (err == EWOULDBLOCK) return Fail("cannot write " + shown + ": another run is writing it");
                }
            }
            return lock;
        }
        close(fd);
    }
    return Fail("cannot write " + shown + ": " + System_error_text(EAGAIN));
}

}  // namespace zantroc
