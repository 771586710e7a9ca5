/*
 * Draws a one-line bar with a count, the time elapsed and an estimate of the time left, writing
 * straight to a descriptor. The constructor starts the clock and draws at 0; Update drops calls
 * that come too soon and hands the others to Draw, which builds the text from the total, the clock
 * and the terminal's width. Draw sets shown_ and Clear resets it, so an Update after a Clear draws
 * at once, and the destructor erases only a line still on show.
 */
#include "frame/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace zantroc {

namespace {

// write may take only part of the bytes, so the loop goes on from `at`; a call interrupted by a
// signal is repeated.
void Write_all(int fd, const std::string& s) {
    std::size_t at = 0;
    while (at < s.size()) {
        const ssize_t n = write(fd, s.data() + at, s.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a bar that cannot be drawn is not an error
        at += static_cast<std::size_t>(n);
    }
}

int Columns(int fd) {
    struct winsize ws;
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col >= 20) return ws.ws_col;
    return 80;
}

}  // namespace

bool Progress_wanted(std::optional<bool> forced, int fd) { return forced.value_or(isatty(fd) == 1); }

std::string Progress_time(double seconds) {
    // A negative or NaN duration fails the comparison and counts as 0. Fractions are cut off: 59.9
    // gives "0:59", and 3725 gives "1:02:05".
    const long long s = seconds > 0 ? static_cast<long long>(seconds) : 0;
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
    return buf;
}

std::string Progress_line(std::uint64_t done, std::uint64_t total, double elapsed, int width) {
    // The count of pairs done as wide as the total, so that the bar keeps its
    // length as the count grows.
    const std::string all = std::to_string(total);
    std::string count = std::to_string(done);
    if (count.size() < all.size()) count.insert(0, all.size() - count.size(), ' ');
    std::string tail = "  " + count + " / " + all + " pairs  " + Progress_time(elapsed) + " elapsed, ";
    // The subtraction is unsigned, so done must not exceed total here. 250 of 1000 after 10 s
    // gives 10 * 750 / 250 = 30, shown as "0:30 left".
    if (done > 0 && done <= total)
        tail += Progress_time(elapsed * static_cast<double>(total - done) / static_cast<double>(done)) + " left";
    else
        tail += "--:-- left";
    // The 2 is for the brackets. With width 79 and a tail of 46 characters, 31 cells remain; 32768
    // of 65535 then fills 15 of them.
    const int room = width - static_cast<int>(tail.size()) - 2;
    if (room < 5) return tail.substr(0, static_cast<std::size_t>(std::max(width, 0)));
    const int cells = std::min(room, 40);
    const int full = total == 0 ? cells
                                : static_cast<int>(static_cast<double>(cells) * static_cast<double>(done) /
                                                   static_cast<double>(total));
    return "[" + std::string(static_cast<std::size_t>(full), '#') +
           std::string(static_cast<std::size_t>(cells - full), '-') + "]" + tail;
}

Progress_bar::Progress_bar(int fd, std::uint64_t total)
    : fd_(fd), total_(total), start_(std::chrono::steady_clock::now()), last_(start_) {
    Draw(0);
}

Progress_bar::~Progress_bar() { Clear(); }

void Progress_bar::Update(std::uint64_t done) {
    const auto now = std::chrono::steady_clock::now();
    // The 100 ms count from the last drawing, not from the last call, so frequent calls cannot put
    // off a redraw for good.
    if (shown_ && done < total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    Draw(done);
}

void Progress_bar::Draw(std::uint64_t done) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // The line is one column short of the terminal's width, so that it never
    // wraps; "\033[K" erases what a longer line left.
    Write_all(fd_, "\r" + Progress_line(done, total_, elapsed, Columns(fd_) - 1) + "\033[K");
    shown_ = true;
}

void Progress_bar::Clear() {
    if (!shown_) return;
    shown_ = false;
    Write_all(fd_, "\r\033[K");
}

}  // namespace zantroc
