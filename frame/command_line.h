// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of the headless programs, on CLI11: the settings table's
// options, "--jobs", the help and version of this family of programs, and the
// usage errors they share.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "frame/program.h"
#include "io/expected.h"
#include "scan/settings_table.h"

namespace CLI {
class App;
}

namespace zantroc {

// An option's callback, as CLI11 calls it, made of a reader of the value
// that fails as everything here fails, with an Expected: a value the option
// does not take ends the parsing there, and Parse_command_line reports the
// failure as a usage failure ("PROGRAM: TEXT (try 'PROGRAM --help')", 2)
// whatever the kind its reader gave it.
using Value_reader = std::function<Expected<>(const std::string&)>;
std::function<void(const std::string&)> Option_reader(Value_reader read);

// Adds the eight options to `app`, as "--name VALUE" or "--name=VALUE"; each
// value goes to `values` as soon as it is parsed, the last of a repeated
// option winning. A value that is no such value ends the parsing with a usage
// error.
void Add_settings_options(CLI::App& app, Settings_values& values);

// Adds "--jobs N": the threads that solve points, 0 (every core) or more.
void Add_jobs_option(CLI::App& app, unsigned& jobs);

// Makes `app` a program of this family: no short options, "--help" and the
// help laid out as "Usage:" lines drawn from its options, `description`, the
// options and `footer`; and "--version", which prints `version`. Called after
// the options are added, so that --help and --version close the list.
void Set_up_program(CLI::App& app, std::string_view description, std::string_view footer,
                    std::string_view version);

// Parses the command line. Returns the exit status when the program ends
// here: 0 after the help or the version has been printed (1 when it could not
// be written), 2 after a malformed command line, reported on standard error
// in one line: "PROGRAM: TEXT (try 'PROGRAM --help')". Returns nullopt when
// the program goes on.
std::optional<int> Parse_command_line(CLI::App& app, int argc, const char* const* argv);

// The command line of a program every rank of an MPI job runs: rank 0 parses
// it as Parse_command_line does; any other rank parses it quietly (its
// standard output and error on /dev/null, see Quiet_rank) and so ends where
// rank 0 ends, silently. A rank that cannot be made quiet calls `abort` with
// the reason, which ends the job.
struct Ranked_command_line {
    std::optional<int> status;        // the program ends here, with this status
    std::optional<Quiet_rank> quiet;  // on a rank other than 0
};
Ranked_command_line Parse_ranked_command_line(CLI::App& app, int argc, const char* const* argv, bool rank0,
                                              const std::function<void(const std::string&)>& abort);

// Runs `build`, which makes a run's settings from the options: a setting out
// of its range ends the program with "PROGRAM: --rp-dm 300 is out of range
// 0..255 (...)", an error of the model with the model's text and a full stop,
// both with status 1. nullopt when the settings were made.
std::optional<int> Build_settings(std::string_view program, const std::function<void()>& build);

}  // namespace zantroc
