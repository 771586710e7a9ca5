// The text of the progress line: the bar, the counts and the times, within
// the terminal's width. How the programs draw it on standard error is in
// their own tests (tests/cli/test_cli_edges.cpp and the sweep's and the
// search's).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "frame/progress_bar.h"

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
        const std::string line = zantroc::Progress_line(c.done, c.total, c.elapsed, c.width);
        EXPECT_EQ(line, c.line);
        EXPECT_LE(line.size(), static_cast<std::size_t>(c.width));
    }
}

}  // namespace
