// SPDX-License-Identifier: GPL-3.0-or-later
// Files and texts in the tests: a whole file read as bytes, and console
// lines with their CR LF ends.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>

namespace zantroc_test {

// The bytes of a file; "" when it cannot be read.
inline std::string Read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Reads a FIFO on a thread of its own until its writer closes it. Take()
// joins the thread and gives the bytes. Should no writer ever come (the
// program under test failed before it opened the FIFO), Take() opens it for
// writing itself and closes it again, so that the reader sees the end instead
// of waiting forever; bytes a writer left in the FIFO are still read.
class Fifo_reader {
public:
    explicit Fifo_reader(std::string path)
        : path_(std::move(path)), thread_([this] {
              text_ = Read_file(path_);
              done_ = true;
          }) {}
    ~Fifo_reader() {
        if (thread_.joinable()) Take();
    }
    Fifo_reader(const Fifo_reader&) = delete;
    Fifo_reader& operator=(const Fifo_reader&) = delete;

    std::string Take() {
        while (!done_) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {  // the reader has it open, or is opening it: now it ends
                ::close(fd);
                break;
            }
            // The reader has not opened it yet, or has just ended.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        thread_.join();
        return text_;
    }

private:
    std::string path_;
    std::string text_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The lines, each ended by CR LF, as the console writes them.
inline std::string Crlf(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) (s += l) += "\r\n";
    return s;
}

}  // namespace zantroc_test
