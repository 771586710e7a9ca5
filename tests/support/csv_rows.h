// SPDX-License-Identifier: GPL-3.0-or-later
// The programs' texts as the tests read them: a text split at a separator,
// and the rows of a CSV with CR LF line ends and no quoted fields, by column
// name.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zantroc_test {

// The parts of `text` between the separators `at` (one more than there are
// separators).
inline std::vector<std::string> Split(const std::string& text, const std::string& at) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t k; (k = text.find(at, from)) != std::string::npos; from = k + at.size())
        parts.push_back(text.substr(from, k - from));
    parts.push_back(text.substr(from));
    return parts;
}

// A row of a CSV by column name.
using Row = std::map<std::string, std::string>;

// The rows under the header; a text that does not end its last line, or a
// row of another width than the header, fails the test.
inline std::vector<Row> Rows(const std::string& csv) {
    std::vector<std::string> lines = Split(csv, "\r\n");
    EXPECT_EQ(lines.back(), "");
    lines.pop_back();
    std::vector<Row> rows;
    if (lines.empty()) return rows;
    const std::vector<std::string> header = Split(lines[0], ",");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = Split(lines[i], ",");
        EXPECT_EQ(f.size(), header.size()) << lines[i];
        Row r;
        for (std::size_t k = 0; k < header.size() && k < f.size(); ++k) r[header[k]] = f[k];
        rows.push_back(r);
    }
    return rows;
}

}  // namespace zantroc_test
