// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of the headless programs, on CLI11: the settings table's
// options, "--jobs", the help and version of this family of programs, and the
// usage errors they share.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace zantroc
