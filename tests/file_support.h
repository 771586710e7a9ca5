// Files and texts in the tests: a whole file read as bytes, and console
// lines with their CR LF ends.
#pragma once

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

namespace zantroc_test {

// The bytes of a file; "" when it cannot be read.
inline std::string Read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The lines, each ended by CR LF, as the console writes them.
inline std::string Crlf(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) (s += l) += "\r\n";
    return s;
}

}  // namespace zantroc_test
