// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog program started as a user starts it: --help and --version answer
// without a display, and with no usable display the program says so in one
// line on standard error and exits 1 instead of aborting inside Qt.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "cli_runner.h"

namespace {

using zantroc_test::Run_program;
using zantroc_test::Run_setup;

// The child's environment: no display of any kind, and the Qt platform given
// (unset when empty).
Run_setup Without_display(std::string platform, std::string display = "") {
    Run_setup setup;
    setup.in_child = [platform, display] {
        unsetenv("WAYLAND_DISPLAY");
        if (display.empty()) unsetenv("DISPLAY");
        else setenv("DISPLAY", display.c_str(), 1);
        if (platform.empty()) unsetenv("QT_QPA_PLATFORM");
        else setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    };
    return setup;
}

TEST(ProgramStart, VersionAndHelpNeedNoDisplay) {
    for (const char* platform : {"xcb", ""}) {
        const auto version = Run_program({ZANTROC_DIALOG, "--version"}, Without_display(platform));
        EXPECT_EQ(version.status, 0) << platform << ": " << version.err;
        EXPECT_EQ(version.out, "zantroc " ZANTROC_VERSION "\n");
        EXPECT_EQ(version.err, "");

        const auto help = Run_program({ZANTROC_DIALOG, "--help"}, Without_display(platform));
        EXPECT_EQ(help.status, 0) << platform << ": " << help.err;
        EXPECT_EQ(help.out.rfind("Usage: zantroc\n       zantroc --help | --version\n", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos);
        EXPECT_EQ(help.err, "");
    }
}

TEST(ProgramStart, AnAnswerThatCannotBeWrittenEndsWithStatusOne) {
    for (const char* option : {"--version", "--help"}) {
        Run_setup setup = Without_display("xcb");
        setup.close_stdout = true;
        const auto r = Run_program({ZANTROC_DIALOG, option}, setup);
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.signal, 0) << option;
    }
}

// No display to connect to, a display that does not answer, a platform that
// does not exist: one line, status 1, no signal, nothing on standard output.
TEST(ProgramStart, NoUsableDisplayIsOneLineAndStatusOne) {
    struct Case {
        const char* what;
        Run_setup setup;
    };
    const std::vector<Case> cases = {
        {"xcb without DISPLAY", Without_display("xcb")},
        {"no platform named and no display", Without_display("")},
        {"xcb with a display no server holds", Without_display("xcb", ":2147")},
        {"a platform that does not exist", Without_display("no-such-platform")},
    };
    const std::string start = "zantroc: no usable display: ";
    for (const Case& c : cases) {
        const auto r = Run_program({ZANTROC_DIALOG}, c.setup);
        EXPECT_EQ(r.signal, 0) << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err.rfind(start, 0), 0u) << c.what << ": " << r.err;
        ASSERT_FALSE(r.err.empty()) << c.what;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what << ": " << r.err;
        EXPECT_GT(r.err.size(), start.size() + 1) << c.what << ": the line says why";
    }
}

}  // namespace
