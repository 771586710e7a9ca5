// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

#include "io/argument_text.h"
#include "io/output_file.h"
#include "io/standard_descriptors.h"
#include "model/fp_env.h"

namespace zantroc {

namespace {

// The name is copied into a string first, because a string_view need not end in a null byte and %s
// relies on one.
void Line(std::string_view program, const std::string& text) {
    const std::string p(program);
    std::fprintf(stderr, "%s: %s\n", p.c_str(), text.c_str());
    std::fflush(stderr);
}

// For the tests of the lines above alone: ZANTROC_TEST_RAISE names an
// exception the program raises once it has started, as a failed allocation
// or a thread that could not start would raise it deep in a run. The name
// says what it is for; no user sets it by chance.
void Raise_for_a_test() {
    const char* what = std::getenv("ZANTROC_TEST_RAISE");
    // An unset variable ends it here, and a value that matches none of the names below throws
    // nothing either, so the run goes on as usual.
    if (!what) return;
    if (std::strcmp(what, "bad_alloc") == 0) throw std::bad_alloc();
    if (std::strcmp(what, "system_error") == 0)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread start");
    if (std::strcmp(what, "logic_error") == 0) throw std::logic_error("a test's fault");
    // An int is not derived from std::exception, so this one gets past the typed handlers of
    // Program_main and reaches its catch (...).
    if (std::strcmp(what, "other") == 0) throw 42;
}

}  // namespace

// The set-up stands before the try, so that the body already runs with descriptors, signal and
// floating-point state in place. The handlers go from the specific to the general: bad_alloc and
// system_error derive from std::exception, whose handler would take them if it stood first. Each
// handler prints its line and falls through to the status 1 at the end.
int Program_main(const char* program, const std::function<int()>& body) {
    Hold_standard_descriptors();
    std::signal(SIGPIPE, SIG_IGN);
    Fp_init();
    try {
        Raise_for_a_test();
        return body();
    } catch (const std::bad_alloc&) {
        Line(program, "out of memory");
    } catch (const std::system_error& e) {
        Line(program, std::string("a system call failed: ") + e.what());
    } catch (const std::exception& e) {
        Line(program, std::string("internal error: ") + e.what());
    } catch (...) {
        Line(program, "internal error: an exception of no known type");
    }
    return 1;
}

int Report_failure(std::string_view program, const Failure& failure) {
    if (failure.kind == Failure_kind::Usage) {
        const std::string p(program);
        std::fprintf(stderr, "%s: %s (try '%s --help')\n", p.c_str(), failure.text.c_str(), p.c_str());
    } else {
        Line(program, failure.text);
    }
    return Exit_status(failure.kind);
}

void Report_note(std::string_view program, std::string_view text) { Line(program, "note: " + std::string(text)); }

void Report_lines_error(std::string_view program, std::string_view what, const std::string& io_text) {
    // The closing period is added here, so io_text is expected to come without one.
    Line(program, "cannot write " + std::string(what) + " to standard output: " + io_text + ".");
}

// Both descriptors are obtained before either stream is redirected, so a failure leaves standard
// output and standard error as they were.
Expected<Quiet_rank> Quiet_rank::Start() {
    Quiet_rank q;
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Asking for a number from 3 on keeps the copy clear of the standard descriptors, and
    // close-on-exec keeps it out of a program started by exec.
    q.saved_stderr_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (null_fd < 0 || q.saved_stderr_ < 0) {
        if (null_fd >= 0) close(null_fd);
        if (q.saved_stderr_ >= 0) close(q.saved_stderr_);
        return Fail("cannot open /dev/null", Failure_kind::Internal);
    }
    // dup2 does not hand on the close-on-exec flag, so 1 and 2 stay open across an exec. Once both
    // refer to /dev/null, the descriptor it was opened on is no longer needed.
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    close(null_fd);
    return q;
}

// Standard output stays on /dev/null. Setting the member to -1 makes a second call return at once,
// rather than use a closed number that may since belong to another file.
void Quiet_rank::Speak_again() {
    if (saved_stderr_ < 0) return;
    dup2(saved_stderr_, 2);
    close(saved_stderr_);
    saved_stderr_ = -1;
}

Expected<> Check_output_names(const Output_names& names) {
    const std::string picture_option(names.picture_option);
    const bool csv_to_stdout = names.csv && *names.csv == "-";
    // With "-" the CSV has no file name to compare, so this check is left out and only the picture
    // is tested against standard output below.
    if (names.csv && names.picture && !csv_to_stdout && Same_file(*names.csv, *names.picture)) {
        const std::string csv = Shown_argument(*names.csv), picture = Shown_argument(*names.picture);
        return Usage_failure(csv == picture ? "options --csv and " + picture_option + " name the same file '" + csv + "'"
                                            : "options --csv '" + csv + "' and " + picture_option + " '" + picture +
                                                  "' name the same file");
    }
    struct stat out_st;
    // When fstat fails, stdout_mixes comes out false as well, and both checks against standard
    // output are skipped.
    const bool known = fstat(1, &out_st) == 0;
    const bool stdout_is_file = known && S_ISREG(out_st.st_mode);
    // A pipe, a socket or a terminal that another output takes as well
    // would show the two mixed; /dev/null takes both unharmed.
    const bool stdout_mixes = stdout_is_file || (names.stdout_taken && known &&
                                                 (S_ISFIFO(out_st.st_mode) || S_ISSOCK(out_st.st_mode) || isatty(1)));
    if (stdout_mixes && names.csv && !csv_to_stdout && Names_descriptor(*names.csv, 1))
        return Usage_failure("option --csv names the file standard output goes to, '" + Shown_argument(*names.csv) + "'");
    if (names.picture && stdout_mixes && Names_descriptor(*names.picture, 1))
        return Usage_failure("option " + picture_option + " names the file standard output goes to, '" +
                             Shown_argument(*names.picture) + "'");
    return {};
}

}  // namespace zantroc
