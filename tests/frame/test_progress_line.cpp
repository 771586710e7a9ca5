// SPDX-License-Identifier: GPL-3.0-or-later
// The text of the progress line: the bar, the counts and the times, within
// the terminal's width. How the programs draw it on standard error is in
// their own tests (tests/cli/test_cli_edges.cpp and the sweep's and the
// search's).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <unistd.h>

#include "frame/progress_line.h"

namespace {

TEST(ProgressBar, Lines) {
    const struct {
        std::uint64_t done, total;
        double elapsed;
        int width;
        std::string line;
    } cases[] = {
        // 80 columns less the 41 of the text and the two brackets: 37 cells.
        {0, 10, 0.0, 80, "[" + std::string(37, '-') + "]   0 / 10 pairs  0:00 elapsed, --:-- left"},
        // Half done in 30 s: as long again to go. A text of 40: 38 cells.
        {5, 10, 30.0, 80, "[" + std::string(19, '#') + std::string(19, '-') + "]   5 / 10 pairs  0:30 elapsed, 0:30 left"},
        {10, 10, 75.5, 80, "[" + std::string(38, '#') + "]  10 / 10 pairs  1:15 elapsed, 0:00 left"},
        // At most 40 cells on a wide terminal.
        {1, 4, 3600.0, 200, "[" + std::string(10, '#') + std::string(30, '-') + "]  1 / 4 pairs  1:00:00 elapsed, 3:00:00 left"},
        // Too narrow for a bar: the counts alone, cut to the width.
        {1, 2, 1.0, 20, "  1 / 2 pairs  0:01 "},
    };
    for (const auto& c : cases) {
        zantroc::Progress_state state;
        state.done = c.done, state.total = c.total;
        const std::string line = zantroc::Progress_text(state, c.elapsed, c.width);
        EXPECT_EQ(line, c.line);
        EXPECT_LE(line.size(), static_cast<std::size_t>(c.width));
    }
}

// A search's line: its round ahead of the bar, no time left (the round is
// not the whole search), what was evaluated in all and the best value.
TEST(ProgressBar, TheRoundTheCountsAndTheBestSoFar) {
    zantroc::Progress_state state;
    state.before = "round 2: ";
    state.done = 3, state.total = 4;
    state.unit = "points";
    state.time_left = false;
    state.after = "7 evaluated";
    state.best = 12.345678;
    // 9 ahead, "  3 / 4 points  1:01 elapsed  7 evaluated  best Q 12.35" (55)
    // and the brackets leave 14 cells of 80, of which 3/4 is 10.
    EXPECT_EQ(zantroc::Progress_text(state, 61.0, 80), "round 2: [" + std::string(10, '#') + std::string(4, '-') +
                                                           "]  3 / 4 points  1:01 elapsed  7 evaluated  best Q 12.35");
    EXPECT_EQ(zantroc::Progress_text(state, 61.0, 30), "round 2:   3 / 4 points  1:01 ");
    state.best.reset();
    state.after.clear();
    state.time_left = true;
    state.done = 0;
    // 60 columns less 9 ahead, 40 after and the brackets: 9 cells.
    EXPECT_EQ(zantroc::Progress_text(state, 0.0, 60),
              "round 2: [" + std::string(9, '-') + "]  0 / 4 points  0:00 elapsed, --:-- left");
}

// Each drawing starts at the line's start and erases what a longer one before
// it left; the end erases the line.
TEST(ProgressBar, EachDrawingErasesWhatTheOneBeforeLeft) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    {
        zantroc::Progress_line line(p[1]);
        zantroc::Progress_state state;
        state.total = 2;
        state.after = "a long text after the times";
        line.Show(state, true);
        state.after.clear();
        state.done = 2;
        line.Show(state, true);
    }
    close(p[1]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    close(p[0]);
    const std::size_t second = got.find('\r', 1), last = got.rfind('\r');
    ASSERT_NE(second, std::string::npos);
    ASSERT_LT(second, last);
    EXPECT_EQ(got.substr(second - 3, 3), "\033[K");
    EXPECT_NE(got.substr(0, second).find("a long text after the times"), std::string::npos);
    EXPECT_EQ(got.substr(last - 3, 3), "\033[K");
    EXPECT_EQ(got.substr(last), "\r\033[K");
}

}  // namespace
