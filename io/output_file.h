// SPDX-License-Identifier: GPL-3.0-or-later
// Output files written as a careful tool writes them (POSIX, no Qt).
//
// A target that exists and is not a regular file (a terminal, /dev/null, a
// FIFO) is opened and written in place. Any other target is replaced only when
// its new content is complete: the data goes to a temporary file created with
// O_EXCL next to the file the target names (a symlink is followed, and the link
// stays), written through the descriptor that created it, and renamed over that
// file at the end. A replaced file keeps its permission bits (and, where the
// user may, its owner); a new file gets 0666 less the umask. An existing
// target that the user may not write is refused when the file is opened, as a
// shell redirection would refuse it.
//
// SIGINT, SIGTERM and SIGHUP, once Remove_temporaries_on_signals() has run,
// remove every temporary file still open and then end the process by the same
// signal: the targets stay as they were.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "io/expected.h"

namespace zantroc {

class Output_file {
public:
    Output_file() = default;
    ~Output_file();  // Discard()
    Output_file(const Output_file&) = delete;
    Output_file& operator=(const Output_file&) = delete;

    // Prepares `target` for writing. Fails ("cannot write <target>: ...", the
    // name shown as Shown_argument shows it) when it cannot be written, or
    // when it could not be replaced at the end (a file of another owner in a
    // folder with the sticky bit). Temporary files of a dead run on the same
    // target are removed first.
    Expected<> Open(const std::string& target);

    bool Is_open() const { return fd_ >= 0; }
    // True when the target is a special file written in place.
    bool In_place() const { return in_place_; }
    int fd() const { return fd_; }
    // The name as given, and the file it names (symlinks followed).
    const std::string& target() const { return target_; }
    const std::string& file() const { return file_; }
    // The temporary file, "" when writing in place or when none is open.
    const std::string& temporary() const { return temp_; }

    // Writes all of `data`.
    Expected<> Write(std::string_view data);

    // Makes the data durable and closes the descriptor; a temporary file then
    // waits for Commit. On failure the temporary file stays until Commit or
    // Discard.
    Expected<> Finish();

    // Finish(), then renames the temporary file over the file the target
    // names. Several commits in a row can be kept from a signal as one by
    // holding a Signals_deferred around them.
    Expected<> Commit();

    // Closes and removes the temporary file; the target stays as it was.
    void Discard();

private:
    std::string target_, file_, temp_;
    int fd_ = -1;
    int lock_fd_ = -1;  // holds the temporary file's lock until Commit or Discard
    int slot_ = -1;  // in the list of temporary files a signal removes
    bool in_place_ = false;
};

// While one lives, SIGINT, SIGTERM and SIGHUP wait: the handler notes the
// signal, and the last guard to end acts on it (removes the temporary files
// and ends the process by that signal). Output_file holds one while it
// creates or renames a temporary file, so that a signal can never leave a
// temporary file unrecorded, or half of a group of files replaced.
class Signals_deferred {
public:
    Signals_deferred();
    ~Signals_deferred();
    Signals_deferred(const Signals_deferred&) = delete;
    Signals_deferred& operator=(const Signals_deferred&) = delete;
};

// Installs the handlers of SIGINT, SIGTERM and SIGHUP that remove the
// temporary files and end the process by the same signal. A signal that the
// process ignored at start (nohup, a background job) stays ignored.
void Remove_temporaries_on_signals();

// Removes every temporary file still open, now. Async-signal-safe: for paths
// that end the process without the destructors.
void Remove_temporaries() noexcept;

// A file of the program's own (a lock) that a signal removes with the
// temporary files, until Forget_on_signal(the returned slot). -1 when it
// cannot be noted.
int Remove_on_signal(const std::string& name);
void Forget_on_signal(int slot);

// True when the two names reach the same file: the same device and inode when
// both exist, the same resolved path (symlinks of the last component followed,
// the folder made canonical) when neither does.
bool Same_file(const std::string& a, const std::string& b);

// True when `name` exists and is the same file as the open descriptor `fd`.
bool Names_descriptor(const std::string& name, int fd);

// The temporary files of an Output_file are locked (flock) by the run that
// writes them for as long as they exist. Removes those of `file` (".NAME.XXXXXX"
// beside it, of this user) whose run has died: a SIGKILL leaves them behind.
void Remove_stale_temporaries(const std::string& file);

// The file a name reaches, its symlinks followed (it may not exist yet); the
// name itself when it cannot be followed, with the reason's errno in
// `error` (ELOOP for a loop of links), else 0.
std::string Reached_file(const std::string& name);
std::string Reached_file(const std::string& name, int& error);

// Why `file` (reached, no symlink) could not be replaced by a rename in its
// folder, or "" when it can: a file of another owner in a sticky folder
// (/tmp) cannot be, unless the folder is this user's or the user is root.
std::string Replace_refusal(const std::string& file);

// The mode a newly created file gets: 0666 less the umask.
mode_t New_file_mode();

}  // namespace zantroc
