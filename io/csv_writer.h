// SPDX-License-Identifier: GPL-3.0-or-later
// The one CSV writer of the headless programs: rows gathered and written to
// a descriptor about 64 KiB at a time (Write_all), so that what a run holds
// does not grow with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zantroc {

// A CSV write that failed: ends the run. `text` is "cannot write NAME: reason".
struct Csv_write_error {
    std::string text;
};

class Csv_writer {
public:
    // Writes to `fd`; `shown` names it in the error, as the user sees it
    // ("the CSV to standard output", "out.csv").
    Csv_writer(int fd, std::string shown);
    ~Csv_writer() = default;
    Csv_writer(const Csv_writer&) = delete;
    Csv_writer& operator=(const Csv_writer&) = delete;

    // Adds whole lines; writes when a piece is full. Raises Csv_write_error.
    void Put(std::string_view lines);
    // Writes what is still held. Raises Csv_write_error.
    void Flush();
    // The bytes put so far.
    std::uint64_t Bytes() const { return bytes_; }

    static constexpr std::size_t Chunk = 65536;

private:
    int fd_;
    std::string shown_, buffer_;
    std::uint64_t bytes_ = 0;
};

}  // namespace zantroc
