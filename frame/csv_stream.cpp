#include "frame/csv_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/argument_text.h"

namespace zantroc {

Csv_stream::Csv_stream(int fd, std::string what) : fd_(fd), what_(std::move(what)) {
    buffer_.reserve(Chunk + 1024);
    buffer_ = Csv_header_line();
}

void Csv_stream::Pair_handled(const Scan_pair& pair, const Solver_result& result, const Pair_verdict& verdict) {
    buffer_ += Csv_row(Entry_of(pair, result, verdict));
    if (buffer_.size() >= Chunk) Flush();
}

void Csv_stream::Flush() {
    std::size_t at = 0;
    while (at < buffer_.size()) {
        const ssize_t n = write(fd_, buffer_.data() + at, buffer_.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            buffer_.clear();
            throw Csv_write_error{"cannot write " + Shown_argument(what_) + ": " + std::strerror(err)};
        }
        at += static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

}  // namespace zantroc
