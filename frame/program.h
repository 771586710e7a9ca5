// SPDX-License-Identifier: GPL-3.0-or-later
// The frame of the headless programs (zantroc-cli, zantroc-sweep,
// zantroc-optimize): how each starts, reports what went wrong and ends, and
// how a rank other than 0 of an MPI job keeps quiet.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "io/expected.h"

namespace zantroc {

// Runs `body` as the program's main and returns its exit status. First the
// closed standard descriptors are held (no file the program opens can take
// the number of standard output), SIGPIPE is ignored (a closed pipe gives an
// I/O error, not a silent end) and the floating-point environment is set.
// Any exception that leaves `body` (std::bad_alloc, std::system_error of a
// thread that cannot be started, ...) ends the program with one line on
// standard error and status 1, never an abort.
int Program_main(const char* program, const std::function<int()>& body);

// Reports `failure` on standard error and returns the exit status of its
// kind: "PROGRAM: TEXT (try 'PROGRAM --help')" and 2 for a usage failure,
// "PROGRAM: TEXT" and 1 otherwise.
int Report_failure(std::string_view program, const Failure& failure);

// "PROGRAM: note: TEXT" on standard error: what the user should know of a run
// that goes on (standard output stays as it is without the note).
void Report_note(std::string_view program, std::string_view text);

// The line of an I/O error of the console lines on standard output, the
// run-time library's text after the program and what it was writing:
// "PROGRAM: cannot write the report to standard output: Disque plein."
void Report_lines_error(std::string_view program, std::string_view what, const std::string& io_text);

// A rank other than 0 of an MPI job reads the same command line as rank 0
// and ends as it does, silently: its standard output and error go to
// /dev/null until Speak_again, which gives back standard error (for a failure
// of its own). Fails when /dev/null cannot be opened.
class Quiet_rank {
public:
    static Expected<Quiet_rank> Start();
    void Speak_again();

private:
    int saved_stderr_ = -1;
};

// The output files a program was asked for, as its options give them.
struct Output_names {
    std::optional<std::string> csv;      // "-": standard output
    std::optional<std::string> picture;  // the map or the plot
    std::string_view picture_option;     // "--map" or "--plot"
    // Whether standard output has its own output (the lines, or the CSV of
    // "-"), so that no named file may go there even when it is no regular
    // file.
    bool stdout_taken = false;
};

// The usage failures of the output names: the CSV and the picture naming one
// file, or either naming the regular file standard output goes to (it would
// be replaced at the end, and the lines printed into it lost); either naming
// the pipe, socket or terminal of standard output when it is taken.
Expected<> Check_output_names(const Output_names& names);

}  // namespace zantroc
