// SPDX-License-Identifier: GPL-3.0-or-later
// zantroc: the dialog program. The form takes the settings; each Calculation
// writes its lines to standard output, the console of the program.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/form1.h"
#include "scan/run_settings.h"
#include "app/toolkit.h"
#include "io/standard_descriptors.h"
#include "model/fp_env.h"
#include "model/version.h"

namespace {

constexpr const char* Program = "zantroc";

constexpr const char* Help =
    "Usage: zantroc\n"
    "       zantroc --help | --version\n"
    "\n"
    "The dialog program of Zantroc: the form takes the settings, and each\n"
    "Calculation writes its lines to standard output with CR LF line ends,\n"
    "exactly as zantroc-cli writes them. It needs a display.\n"
    "\n"
    "  --help       this text\n"
    "  --version    the version\n"
    "\n"
    "Exit status: 0, or 1 when the window was closed during a run or when no\n"
    "display could be used.\n"
    "See zantroc(1); zantroc-cli(1) runs the same Calculation without a display.\n";

// --help and --version are answered before any window system is touched, so
// that they work without a display. Returns the exit status when the program
// ends here: 0, or 1 when the answer could not be written.
std::optional<int> Answer_command_line(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const bool help = std::strcmp(argv[i], "--help") == 0;
        if (!help && std::strcmp(argv[i], "--version") != 0) continue;
        const std::string text = help ? Help : std::string(Program) + " " + zantroc::Program_version + "\n";
        const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
        return written ? 0 : 1;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    // Closed standard descriptors are held first, so that neither the X
    // connection nor any file takes the number of standard output.
    zantroc::Hold_standard_descriptors();
    // A closed pipe on standard output must give an I/O error, not end the
    // process silently.
    std::signal(SIGPIPE, SIG_IGN);
    if (const auto status = Answer_command_line(argc, argv)) return *status;
    zantroc::Fp_init();

    std::optional<zantroc::tk::Platform_start_guard> no_display_guard(Program);
    zantroc::tk::Application application(argc, argv);
    no_display_guard.reset();
    application.setWindowIcon(application.style()->standardIcon(QStyle::SP_ComputerIcon));

    // The single record of the user's choices, for the life of the process.
    static zantroc::Run_settings settings;
    TForm1 Form1(settings);
    // 0, or 1 when the window was closed during a run. The console stream is
    // closed, and its buffered text written, as the process ends.
    return application.Run(Form1);
}
