// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/output_options.h"

#include <string>

#include <CLI/CLI.hpp>

#include "frame/command_line.h"

namespace zantroc {

// Declares the options that say which files a run writes and whether it shows progress. Nothing is
// opened here: the callbacks only store into the caller's `asked` and `progress`, which must
// therefore outlive the parse. A refused file name travels as a usage failure through
// Option_reader to whoever parses the command line.
void Add_output_options(CLI::App& app, Output_bundle::Asked& asked, const Output_option_help& help) {
    app.add_option_function<std::string>(
           "--csv",
           Option_reader([&asked](const std::string& v) -> Expected<> {
               if (v.empty()) return Usage_failure("option --csv needs a file name");
               asked.csv = v;
               return {};
           }),
           std::string(help.csv))
        ->type_name("FILE|-")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // A program that draws no picture names no picture option.
    if (help.picture_option.empty()) return;
    // The callback runs during the parse, after this function has returned, so it captures its own
    // copies of these two strings.
    const std::string option(help.picture_option), word(help.picture_word);
    app.add_option_function<std::string>(
           option,
           Option_reader([&asked, option, word](const std::string& v) -> Expected<> {
               if (v.empty()) return Usage_failure("option " + option + " needs a file name");
               if (v == "-")
                   return Usage_failure("option " + option + " needs a file name: the " + word +
                                        " cannot go to standard output");
               asked.picture = v;
               return {};
           }),
           std::string(help.picture))
        ->type_name("FILE")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

void Add_progress_options(CLI::App& app, std::optional<bool>& progress, const Output_option_help& help) {
    // With neither flag `progress` keeps the caller's value. Each flag acts as it is met, so
    // "--progress --no-progress" ends as false.
    app.add_flag_callback("--progress", [&progress] { progress = true; }, std::string(help.progress))
        ->trigger_on_parse();
    app.add_flag_callback("--no-progress", [&progress] { progress = false; }, std::string(help.no_progress))
        ->trigger_on_parse();
}

}  // namespace zantroc
