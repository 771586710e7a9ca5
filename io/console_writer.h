// The console text writer: composes the program's output lines from texts,
// characters, fixed and scientific reals and whole numbers, ends each line with
// CR LF and hands the bytes to a POSIX descriptor (standard output by default)
// through write(2).
//
// The stream is taken at the first operation: a character device selects
// console mode (the 128-byte buffer is written at every line end), a regular
// file, pipe or socket selects buffered mode (written when the buffer is full
// and when the writer is closed). Anything else leaves the stream unopened with
// the pending I/O error 105. A failed write sets the pending I/O error; EndLine
// raises it (Run_error of kind Io) after the line is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zantroc {

// The formats, as pure functions (the writer appends exactly these bytes).
std::string Format_fixed(long double x, int w, int d);
std::string Format_scientific(long double x, int w);
std::string Format_integer(std::int64_t n);

class Text_writer {
public:
    static constexpr std::size_t Buffer_size = 128;

    explicit Text_writer(int fd = 1);
    ~Text_writer();  // writes what remains; a failure here is lost
    Text_writer(const Text_writer&) = delete;
    Text_writer& operator=(const Text_writer&) = delete;

    void WriteText(std::string_view s);
    void WriteChar(char c);
    void WriteFixed(long double x, int w, int d);
    void WriteScientific(long double x, int w);
    void WriteInteger(std::int64_t n);
    void EndLine();

    // Writes the bytes still buffered and releases the stream (the descriptor is
    // not closed). Returns the pending I/O error number, 0 when none, and clears
    // it. The next operation takes the stream again.
    int Close();

    bool Opened() const { return opened_; }

    // Runs before each system write of the buffer (a progress bar on the
    // same terminal erases itself there). Empty by default.
    std::function<void()> Before_write;
    bool Console_mode() const { return console_; }

private:
    void Take_stream();
    // False when the stream is unopened or a write failed on the way (the rest
    // of the bytes is then dropped).
    bool Append(const char* p, std::size_t n);
    // Writes the buffer and empties it; on failure sets the pending error,
    // discards the bytes and returns false.
    bool Flush();

    int fd_;
    bool opened_ = false;
    bool console_ = false;
    int pending_error_ = 0;
    std::size_t used_ = 0;
    char buffer_[Buffer_size];
};

// The process-wide writer on standard output. Its remaining bytes are written
// when the process ends normally.
Text_writer& Console();

// Translation of errno to the run-time library's I/O error numbers.
int Io_code_of_errno(int err);

}  // namespace zantroc
