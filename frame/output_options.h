// SPDX-License-Identifier: GPL-3.0-or-later
// The output options of the headless programs on CLI11, set up one way in
// every program: --csv FILE|-, the picture's option (--map or --plot FILE),
// --progress and --no-progress. Each value is taken as soon as it is parsed,
// the last of a repeated option winning; a name that cannot be one ends the
// parsing as a usage error.
#pragma once

#include <string_view>

#include "frame/output_bundle.h"

namespace CLI {
class App;
}

namespace zantroc {

struct Output_option_help {
    std::string_view csv;
    std::string_view picture_option;  // "--map", "--plot"; "" for none
    std::string_view picture_word;    // "map", "plot": what cannot go to standard output
    std::string_view picture;
    std::string_view progress, no_progress;
};

// --csv and the picture's option.
void Add_output_options(CLI::App& app, Output_bundle::Asked& asked, const Output_option_help& help);
// --progress and --no-progress (after the program's own options, in its help).
void Add_progress_options(CLI::App& app, std::optional<bool>& progress, const Output_option_help& help);

}  // namespace zantroc
