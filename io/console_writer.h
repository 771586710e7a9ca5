// SPDX-License-Identifier: GPL-3.0-or-later
// The console text writer: composes the program's output lines from texts,
// characters, fixed and scientific reals and whole numbers, ends each line with
// CR LF and hands the bytes to a sink: a POSIX descriptor (standard output by
// default) through write(2), a buffer in memory, or nothing.
//
// The stream is taken at the first operation. On a descriptor, a character
// device selects console mode (the 128-byte buffer is written at every line
// end), a regular file, pipe or socket selects buffered mode (written when the
// buffer is full and when the writer is closed). Anything else leaves the
// stream unopened with the pending I/O error 105. A failed write sets the
// pending I/O error; EndLine raises it (Run_error of kind Io) after the line is
// complete. The memory and null sinks take the stream in buffered mode and
// never fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "io/io_errors.h"

namespace zantroc {

// The formats, as pure functions (the writer appends exactly these bytes).
std::string Format_fixed(long double x, int w, int d);
std::string Format_scientific(long double x, int w);
std::string Format_integer(std::int64_t n);

// Where a writer's bytes go.
class Text_sink {
public:
    virtual ~Text_sink() = default;
    // Takes the stream, at the writer's first operation after it was made or
    // closed: true, with `console` set for a stream written at every line
    // end; or false, with the I/O error number in `error`.
    virtual bool Open(bool& console, int& error) = 0;
    // Writes n > 0 bytes as one write: 0, or the I/O error number.
    virtual int Write(const char* bytes, std::size_t n) = 0;
};

// A POSIX descriptor, written through write(2) (the descriptor is never closed).
class Descriptor_sink : public Text_sink {
public:
    explicit Descriptor_sink(int fd) : fd_(fd) {}
    bool Open(bool& console, int& error) override;
    int Write(const char* bytes, std::size_t n) override;

private:
    int fd_;
};

// A buffer in memory: everything written, in order.
class Memory_sink : public Text_sink {
public:
    bool Open(bool& console, int& error) override;
    int Write(const char* bytes, std::size_t n) override;
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// Nothing: the bytes are composed (so that every error of composing them is
// met) and dropped.
class Null_sink : public Text_sink {
public:
    bool Open(bool& console, int& error) override;
    int Write(const char*, std::size_t) override { return 0; }
};

class Text_writer {
public:
    static constexpr std::size_t Buffer_size = 128;

    // Writes to descriptor fd.
    explicit Text_writer(int fd = 1);
    // Writes to `sink`, which must outlive the writer.
    explicit Text_writer(Text_sink& sink);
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

    // Runs before each write of the buffer to the sink (a progress bar on
    // the same terminal erases itself there). Empty by default.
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

    Descriptor_sink descriptor_;  // the sink of a writer made with a descriptor
    Text_sink* sink_;
    bool opened_ = false;
    bool console_ = false;
    int pending_error_ = 0;
    std::size_t used_ = 0;
    char buffer_[Buffer_size];
};

// The process-wide writer on standard output. Its remaining bytes are written
// when the process ends normally.
Text_writer& Console();

}  // namespace zantroc
