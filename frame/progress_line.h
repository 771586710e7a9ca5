// SPDX-License-Identifier: GPL-3.0-or-later
// The one progress line of the headless programs, on standard error: a bar of
// what is done of a known total, the time elapsed, the time left where the
// pace tells it, and the best value so far; redrawn in place at most ten
// times a second, each drawing erasing what the one before left, and erased
// at the end so that what follows starts on a clean line.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zantroc {

// Whether the line is drawn on `fd`: as forced (--progress, --no-progress),
// else only when it is a terminal.
bool Progress_wanted(std::optional<bool> forced, int fd);

// A duration in whole seconds as M:SS, or H:MM:SS from an hour on.
std::string Progress_time(double seconds);

// What the line says.
struct Progress_state {
    std::string before;                 // ahead of the bar: "round 2: "
    std::uint64_t done = 0, total = 0;  // counted in `unit`
    std::string_view unit = "pairs";
    bool time_left = true;              // false when the total is not the whole work
    std::string after;                  // after the times: "3 / 4 combinations"
    std::optional<double> best;         // the best value so far, named by best_name
    std::string_view best_name = "Q";
};

// The text of the line after `elapsed` seconds, at most `width` characters:
// "[####------]  1234 / 65535 pairs  0:12 elapsed, 1:03 left  best Q 12.35".
// The time left is drawn from the pace so far ("--:--" before the first).
// Too narrow for a bar: the rest alone, cut to the width.
std::string Progress_text(const Progress_state& state, double elapsed, int width);

class Progress_line {
public:
    explicit Progress_line(int fd);
    ~Progress_line();  // Clear()
    Progress_line(const Progress_line&) = delete;
    Progress_line& operator=(const Progress_line&) = delete;

    // Draws the line, at most ten times a second unless `now` (and always
    // once everything is done).
    void Show(const Progress_state& state, bool now = false);
    // Erases the line; the next Show draws it again.
    void Clear();

private:
    int fd_;
    std::chrono::steady_clock::time_point start_, last_;
    bool shown_ = false;
};

}  // namespace zantroc
