// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/csv_writer.h"

#include "io/write_all.h"

namespace zantroc {

Csv_writer::Csv_writer(int fd, std::string shown) : fd_(fd), shown_(std::move(shown)) { buffer_.reserve(Chunk + 1024); }

void Csv_writer::Put(std::string_view lines) {
    buffer_ += lines;
    bytes_ += lines.size();
    if (buffer_.size() >= Chunk) Flush();
}

void Csv_writer::Flush() {
    auto written = Write_all(fd_, buffer_);
    // What could not be written is dropped: the run ends with the error.
    buffer_.clear();
    if (!written) throw Csv_write_error{"cannot write " + shown_ + ": " + written.error()};
}

}  // namespace zantroc
