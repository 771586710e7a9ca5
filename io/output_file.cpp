// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/output_file.h"

#include "io/argument_text.h"
#include "io/io_errors.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace zantroc {

namespace {

// The temporary files a signal removes: fixed slots, so that the handler
// reads them without allocating. A slot is 0 free, 1 being filled, 2 holding
// the name of a temporary file.
constexpr int Slot_count = 16;
constexpr std::size_t Name_capacity = PATH_MAX;
char slot_names[Slot_count][Name_capacity];
std::atomic<int> slot_state[Slot_count];

std::atomic<int> deferring{0};      // live Signals_deferred guards
std::atomic<int> pending_signal{0}; // a signal noted while they lived
std::atomic<bool> ending{false};    // a thread is ending the process

constexpr int Handled_signals[] = {SIGINT, SIGTERM, SIGHUP};

int Take_slot(const std::string& name) {
    if (name.size() >= Name_capacity) return -1;
    for (int i = 0; i < Slot_count; ++i) {
        int expected = 0;
        if (slot_state[i].compare_exchange_strong(expected, 1)) {
            std::memcpy(slot_names[i], name.c_str(), name.size() + 1);
            slot_state[i].store(2);
            return i;
        }
    }
    return -1;
}

void Free_slot(int i) {
    if (i >= 0) slot_state[i].store(0);
}

// Removes the temporary files and ends the process by `sig`, its default
// action restored. Async-signal-safe. Inside the handler the signal is
// blocked: it is delivered as the handler returns.
void End_by(int sig) noexcept {
    if (ending.exchange(true)) {
        // Another thread is ending the process by its signal.
        for (;;) pause();
    }
    Remove_temporaries();
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    raise(sig);
}

void On_signal(int sig) {
    const int saved = errno;
    pending_signal.store(sig);
    if (deferring.load() == 0) End_by(sig);
    errno = saved;
}

Failure Error_text(const std::string& target, int err) {
    return Fail("cannot write " + Shown_argument(target) + ": " + System_error_text(err));
}

std::string Folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Base_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a name reaches: its symlinks followed (up to the system's limit) to
// the file they name, which may not exist yet.
struct Reached {
    std::string path;
    bool exists = false;
    struct stat st {};
    int error = 0;  // errno when the name cannot be followed
};

Reached Follow(const std::string& name) {
    Reached r;
    r.path = name;
    for (int hops = 0;; ++hops) {
        if (lstat(r.path.c_str(), &r.st) != 0) {
            if (errno != ENOENT) r.error = errno;
            return r;
        }
        if (!S_ISLNK(r.st.st_mode)) {
            r.exists = true;
            return r;
        }
        if (hops == 40) {
            r.error = ELOOP;
            return r;
        }
        char buf[PATH_MAX];
        const ssize_t n = readlink(r.path.c_str(), buf, sizeof buf);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof buf) {
            r.error = n < 0 ? errno : ENAMETOOLONG;
            return r;
        }
        const std::string link(buf, static_cast<std::size_t>(n));
        r.path = !link.empty() && link[0] == '/' ? link : Folder_of(r.path) + link;
    }
}

// The name of a file that may not exist: its folder made canonical.
std::string Resolved_path(const std::string& name) {
    const Reached r = Follow(name);
    std::string folder = Folder_of(r.path);
    if (folder.empty()) folder = ".";
    char buf[PATH_MAX];
    if (!realpath(folder.c_str(), buf)) return r.path;
    std::string s = buf;
    if (s.back() != '/') s += '/';
    return s + Base_of(r.path);
}

void Random_letters(char* out, int n) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[16];
    if (getrandom(bytes, static_cast<std::size_t>(n), GRND_NONBLOCK) != n) {
        // No entropy at hand: the time and the process make the name; the
        // O_EXCL creation still refuses any file that exists.
        static unsigned counter = 0;
        unsigned long long v = static_cast<unsigned long long>(std::time(nullptr)) * 2654435761u ^
                               static_cast<unsigned long long>(getpid()) << 20 ^ ++counter * 40503u;
        for (int i = 0; i < n; ++i, v = v * 6364136223846793005ULL + 1442695040888963407ULL)
            bytes[i] = static_cast<unsigned char>(v >> 56);
    }
    for (int i = 0; i < n; ++i) out[i] = letters[bytes[i] % (sizeof letters - 1)];
}

bool Is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A temporary file beside `file`, created locked: made without a name
// (O_TMPFILE) and locked before it is linked under its name, so that no other
// run can take it for a dead run's. Where the file system cannot make a file
// without a name, it is created under its name (O_EXCL) and locked at once.
int Create_locked_temporary(const std::string& file, std::string& name) {
    const std::string folder = Folder_of(file);
    name = folder + "." + Base_of(file) + ".XXXXXX";
    const int anonymous = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (anonymous >= 0) {
        flock(anonymous, LOCK_EX | LOCK_NB);
        const std::string self = "/proc/self/fd/" + std::to_string(anonymous);
        for (int attempt = 0; attempt < 100; ++attempt) {
            Random_letters(&name[name.size() - 6], 6);
            if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return anonymous;
            if (errno != EEXIST) break;
        }
        const int err = errno;
        close(anonymous);
        errno = err;
        if (err != ENOENT && err != EPERM && err != EOPNOTSUPP && err != EXDEV) return -1;
    }
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        Random_letters(&name[name.size() - 6], 6);
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

}  // namespace

void Remove_stale_temporaries(const std::string& file) {
    const std::string folder = Folder_of(file), prefix = "." + Base_of(file) + ".";
    DIR* d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return;
    while (const dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n.size() != prefix.size() + 6 || n.compare(0, prefix.size(), prefix) != 0) continue;
        bool letters = true;
        for (std::size_t k = prefix.size(); k < n.size(); ++k) letters = letters && Is_letter(n[k]);
        if (!letters) continue;
        const std::string path = folder + n;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        // Only a regular file of this user, unlocked (its run is gone), and
        // still the one under that name once the lock is held.
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            unlink(path.c_str());
        close(fd);
    }
    closedir(d);
}

std::string Reached_file(const std::string& name) {
    int error = 0;
    return Reached_file(name, error);
}

std::string Reached_file(const std::string& name, int& error) {
    const Reached r = Follow(name);
    error = r.error;
    return r.error ? name : r.path;
}

std::string Replace_refusal(const std::string& file) {
    struct stat st, folder;
    const std::string f = Folder_of(file);
    if (lstat(file.c_str(), &st) != 0 || stat(f.empty() ? "." : f.c_str(), &folder) != 0) return "";
    if ((folder.st_mode & S_ISVTX) && st.st_uid != geteuid() && folder.st_uid != geteuid() && geteuid() != 0)
        return System_error_text(EPERM) + std::string(" (a file of another owner in a folder with the sticky bit)");
    return "";
}

mode_t New_file_mode() {
    // The umask can only be read by setting it; this runs before the threads
    // of a run exist.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

Signals_deferred::Signals_deferred() { deferring.fetch_add(1); }

Signals_deferred::~Signals_deferred() {
    if (deferring.fetch_sub(1) == 1) {
        const int sig = pending_signal.load();
        if (sig != 0) End_by(sig);
    }
}

void Remove_temporaries_on_signals() {
    for (int sig : Handled_signals) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = On_signal;
        sigemptyset(&sa.sa_mask);
        for (int other : Handled_signals) sigaddset(&sa.sa_mask, other);
        sa.sa_flags = SA_RESTART;
        sigaction(sig, &sa, nullptr);
    }
}

void Remove_temporaries() noexcept {
    for (int i = 0; i < Slot_count; ++i) {
        int expected = 2;
        if (slot_state[i].compare_exchange_strong(expected, 1)) {
            unlink(slot_names[i]);
            slot_state[i].store(0);
        }
    }
}

int Remove_on_signal(const std::string& name) {
    const Signals_deferred hold;
    return Take_slot(name);
}

void Forget_on_signal(int slot) {
    const Signals_deferred hold;
    Free_slot(slot);
}

bool Same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    const bool ea = stat(a.c_str(), &sa) == 0, eb = stat(b.c_str(), &sb) == 0;
    if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (ea != eb) return false;
    return Resolved_path(a) == Resolved_path(b);
}

bool Names_descriptor(const std::string& name, int fd) {
    struct stat sn, sf;
    return stat(name.c_str(), &sn) == 0 && fstat(fd, &sf) == 0 && sn.st_dev == sf.st_dev &&
           sn.st_ino == sf.st_ino;
}

Output_file::~Output_file() { Discard(); }

Expected<> Output_file::Open(const std::string& target) {
    Discard();
    target_ = target;
    in_place_ = false;
    // A device or a FIFO, however it is reached (/dev/stdout is a link the
    // system resolves itself), is written in place, as a redirection writes
    // it. (A FIFO waits here for its reader.)
    struct stat reached;
    if (stat(target.c_str(), &reached) == 0 && !S_ISREG(reached.st_mode) && !S_ISDIR(reached.st_mode)) {
        const int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return Error_text(target, errno);
        file_ = target;
        fd_ = fd;
        in_place_ = true;
        return {};
    }
    const Reached r = Follow(target);
    if (r.error != 0) return Error_text(target, r.error);
    file_ = r.path;
    if (r.exists && S_ISDIR(r.st.st_mode)) return Fail("cannot write " + Shown_argument(target) + ": it is a directory");
    // Not a file that can be replaced (a socket, say).
    if (r.exists && !S_ISREG(r.st.st_mode)) return Error_text(target, ENXIO);
    if (r.exists && faccessat(AT_FDCWD, file_.c_str(), W_OK, AT_EACCESS) != 0) return Error_text(target, errno);
    if (r.exists) {
        const std::string why = Replace_refusal(file_);
        if (!why.empty()) return Fail("cannot write " + Shown_argument(target) + ": " + why);
    }
    Remove_stale_temporaries(file_);

    const Signals_deferred hold;
    std::string name;
    const int fd = Create_locked_temporary(file_, name);
    if (fd < 0) {
        const int err = errno;
        Failure f = Error_text(target, err);
        // The file is there (so is its folder) yet no file can be made beside it: say so, or /proc's
        // files read as missing.
        if (err == EACCES || err == EROFS || r.exists) f.text += " (no temporary file can be made in its folder)";
        return f;
    }
    slot_ = Take_slot(name);
    if (slot_ < 0) {
        close(fd);
        unlink(name.c_str());
        return Error_text(target, name.size() >= Name_capacity ? ENAMETOOLONG : EMFILE);
    }
    fd_ = fd;
    lock_fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    temp_ = name;
    if (r.exists) {
        // The owner where the user may give it (root), then the bits.
        if (r.st.st_uid != geteuid() || r.st.st_gid != getegid())
            if (fchown(fd, r.st.st_uid, r.st.st_gid) != 0) {
                // Not ours to give: the new file is the user's.
            }
        fchmod(fd, r.st.st_mode & 07777);
    } else {
        fchmod(fd, New_file_mode());
    }
    return {};
}

Expected<> Output_file::Write(std::string_view data) {
    if (fd_ < 0) return Error_text(target_, EBADF);
    while (!data.empty()) {
        const ssize_t n = write(fd_, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error_text(target_, errno);
        }
        if (n == 0) return Error_text(target_, ENOSPC);
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Expected<> Output_file::Finish() {
    if (fd_ < 0) return {};
    int err = 0;
    if (!in_place_ && fsync(fd_) != 0 && errno != EINVAL) err = errno;
    if (close(fd_) != 0 && err == 0 && errno != EINTR) err = errno;
    fd_ = -1;
    if (err != 0) return Error_text(target_, err);
    return {};
}

Expected<> Output_file::Commit() {
    if (auto done = Finish(); !done) return done;
    if (temp_.empty()) return {};
    const Signals_deferred hold;
    if (rename(temp_.c_str(), file_.c_str()) != 0) return Error_text(target_, errno);
    Free_slot(slot_);
    slot_ = -1;
    temp_.clear();
    if (lock_fd_ >= 0) close(lock_fd_);
    lock_fd_ = -1;
    return {};
}

void Output_file::Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temp_.empty()) {
        const Signals_deferred hold;
        unlink(temp_.c_str());
        Free_slot(slot_);
        slot_ = -1;
        temp_.clear();
    }
    if (lock_fd_ >= 0) close(lock_fd_);
    lock_fd_ = -1;
}

}  // namespace zantroc
