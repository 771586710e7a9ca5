// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "io/write_all.h"

namespace zantroc {

namespace {

// A failed query or a reported width below 20, such as 0, falls back to 80 columns.
int Columns(int fd) {
    struct winsize ws;
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col >= 20) return ws.ws_col;
    return 80;
}

}  // namespace

// value_or evaluates its argument in either case, so isatty is called even when the choice is
// forced, and its answer is then dropped.
bool Progress_wanted(std::optional<bool> forced, int fd) { return forced.value_or(isatty(fd) == 1); }

std::string Progress_time(double seconds) {
    const long long s = seconds > 0 ? static_cast<long long>(seconds) : 0;
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
    return buf;
}

// Everything to the right of the bar is built first, because the bar gets only the room that this
// text and `before` leave.
std::string Progress_text(const Progress_state& p, double elapsed, int width) {
    // The count done as wide as the total, so that the line keeps its length
    // as the count grows.
    const std::string all = std::to_string(p.total);
    std::string count = std::to_string(p.done);
    if (count.size() < all.size()) count.insert(0, all.size() - count.size(), ' ');
    std::string tail = "  " + count + " / " + all + " " + std::string(p.unit) + "  " + Progress_time(elapsed) + " elapsed";
    // The estimate scales the elapsed time by what remains over what is done: 30 of 120 after 15 s
    // gives 15 * 90 / 30 = 45, shown as "0:45 left".
    if (p.time_left) {
        if (p.done > 0 && p.done <= p.total)
            tail += ", " + Progress_time(elapsed * static_cast<double>(p.total - p.done) / static_cast<double>(p.done)) +
                    " left";
        else
            tail += ", --:-- left";
    }
    if (!p.after.empty()) tail += "  " + p.after;
    if (p.best) {
        char best[48];
        // Four significant digits: 12.3456 is shown as 12.35.
        std::snprintf(best, sizeof best, "%.4g", *p.best);
        tail += "  best " + std::string(p.best_name) + " " + best;
    }
    const int room = width - static_cast<int>(p.before.size() + tail.size()) - 2;
    // The cut takes the end of the text first, so the best value goes before the count does. A
    // negative width counts as 0.
    if (room < 5) return (p.before + tail).substr(0, static_cast<std::size_t>(std::max(width, 0)));
    const int cells = std::min(room, 40);
    // A total of 0 shows a full bar and avoids the division. Capping done at total keeps `full`
    // within `cells`, so the count of '-' below cannot go negative. With 40 cells, 1 of 3 gives 13
    // '#' and 27 '-'.
    const int full = p.total == 0 ? cells
                                  : static_cast<int>(static_cast<double>(cells) *
                                                     static_cast<double>(std::min(p.done, p.total)) /
                                                     static_cast<double>(p.total));
    return p.before + "[" + std::string(static_cast<std::size_t>(full), '#') +
           std::string(static_cast<std::size_t>(cells - full), '-') + "]" + tail;
}

// Nothing is drawn yet, but the elapsed time already counts from here.
Progress_line::Progress_line(int fd) : fd_(fd), start_(std::chrono::steady_clock::now()), last_(start_) {}

Progress_line::~Progress_line() { Clear(); }

// One clock reading serves both the 100 ms limit and the elapsed time. The limit applies only
// while a line is on show, so the first call and the first one after Clear draw at once.
void Progress_line::Show(const Progress_state& state, bool now) {
    const auto t = std::chrono::steady_clock::now();
    if (shown_ && !now && state.done < state.total && t - last_ < std::chrono::milliseconds(100)) return;
    last_ = t;
    const double elapsed = std::chrono::duration<double>(t - start_).count();
    // One column short of the terminal's width, so that the line never
    // wraps; "\033[K" erases what a longer line left. A line that cannot be
    // drawn is not an error.
    (void)Write_all(fd_, "\r" + Progress_text(state, elapsed, Columns(fd_) - 1) + "\033[K");
    shown_ = true;
}

// Does nothing when no line is on show, so the destructor after an explicit Clear writes no second
// erase sequence.
void Progress_line::Clear() {
    if (!shown_) return;
    shown_ = false;
    (void)Write_all(fd_, "\r\033[K");
}

}  // namespace zantroc
