// A one-line progress bar on a terminal: pairs done of all, the time elapsed
// and the time left, redrawn in place and erased at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zantroc {

// Whether a bar is drawn on `fd`: as forced (--progress, --no-progress), else
// only when it is a terminal.
bool Progress_wanted(std::optional<bool> forced, int fd);

// The text of the bar for `done` of `total` after `elapsed` seconds, at most
// `width` characters: "[####------]  1234 / 65535 pairs  0:12 elapsed, 1:03 left".
// The time left is drawn from the pace so far ("--:--" before the first pair).
std::string Progress_line(std::uint64_t done, std::uint64_t total, double elapsed, int width);

// A duration in whole seconds as M:SS, or H:MM:SS from an hour on.
std::string Progress_time(double seconds);

class Progress_bar {
public:
    // Draws the bar at 0 on `fd`.
    Progress_bar(int fd, std::uint64_t total);
    ~Progress_bar();  // Clear()
    Progress_bar(const Progress_bar&) = delete;
    Progress_bar& operator=(const Progress_bar&) = delete;

    // Redraws the bar, at most ten times a second (and always at the last pair).
    void Update(std::uint64_t done);
    // Erases the line, so that what follows starts on a clean one; the next
    // Update draws it again.
    void Clear();

private:
    void Draw(std::uint64_t done);

    int fd_;
    std::uint64_t total_;
    std::chrono::steady_clock::time_point start_, last_;
    bool shown_ = false;
};

}  // namespace zantroc
