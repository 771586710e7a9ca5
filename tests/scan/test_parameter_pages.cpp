// SPDX-License-Identifier: GPL-3.0-or-later
// The manual pages that describe the model's parameters as options
// (zantroc-cli, zantroc-sweep, zantroc-optimize) hold exactly the
// parameters' table, in its order: each parameter with its unit, its default,
// its range and the reason for a range narrower than above 0. The pages are
// written by hand; this keeps them to the table.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "file_support.h"
#include "scan/model_parameters.h"

namespace {

using zantroc::Model_parameter;
using zantroc::Model_parameter_table;
using zantroc::Parameter_range;

// An option's entry on a page: ".BI \-\-NAME " X"" and the text after it
// up to the next paragraph, its lines joined by blanks.
struct Entry {
    std::string name;  // as typed: "heat-load-max"
    std::string text;
};

std::vector<Entry> Value_entries(const std::string& page) {
    const std::string head = ".BI \\-\\-", tail = " \" X\"";
    std::vector<Entry> entries;
    bool open = false;
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(head, 0) == 0 && line.ends_with(tail)) {
            std::string name;
            const std::string roff = line.substr(head.size(), line.size() - head.size() - tail.size());
            for (std::size_t k = 0; k < roff.size(); ++k)
                if (!(roff[k] == '\\' && k + 1 < roff.size() && roff[k + 1] == '-')) name += roff[k];
            entries.push_back({name, ""});
            open = true;
            continue;
        }
        if (!open) continue;
        for (const char* request : {".TP", ".PP", ".IP", ".SH", ".SS", ".RE"})
            if (line.rfind(request, 0) == 0) open = false;
        if (open) entries.back().text += (entries.back().text.empty() ? "" : " ") + line;
    }
    return entries;
}

// How an entry says the range: nothing for above 0, which the pages say of
// every parameter at once.
const char* Range_words(Parameter_range range) {
    switch (range) {
    case Parameter_range::Positive: return nullptr;
    case Parameter_range::Share: return "above 0 and at most 1";
    case Parameter_range::At_least_one: return "at least 1";
    }
    return nullptr;
}

TEST(ParameterPages, EachPageListsTheTableWithUnitsDefaultsAndRanges) {
    for (const char* page : {"/cli/zantroc-cli.1.in", "/sweep/zantroc-sweep.1.in", "/optimize/zantroc-optimize.1.in"}) {
        SCOPED_TRACE(page);
        const std::string text = zantroc_test::Read_file(std::string(ZANTROC_SOURCE_DIR) + page);
        ASSERT_FALSE(text.empty());
        const std::vector<Entry> entries = Value_entries(text);
        std::vector<std::string> names, table;
        for (const Entry& e : entries) names.push_back(e.name);
        for (const Model_parameter& p : Model_parameter_table) table.push_back(p.name);
        EXPECT_EQ(names, table);
        if (names != table) continue;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const Model_parameter& p = Model_parameter_table[k];
            const std::string& said = entries[k].text;
            SCOPED_TRACE(said);
            if (*p.unit) {
                EXPECT_NE(said.find(std::string("in ") + p.unit), std::string::npos) << p.name << ": its unit";
            }
            const std::size_t d = said.find(std::string("(default ") + p.default_text);
            if (d == std::string::npos) {
                ADD_FAILURE() << p.name << ": its default";
            } else {
                const char after = said[d + 9 + std::string(p.default_text).size()];
                EXPECT_TRUE(after == ')' || after == ':') << p.name << ": its default, not a longer number";
            }
            if (const char* range = Range_words(p.range)) {
                EXPECT_NE(said.find(range), std::string::npos) << p.name << ": its range";
            } else {
                EXPECT_EQ(said.find("at most 1"), std::string::npos) << p.name << ": no narrower range";
                EXPECT_EQ(said.find("at least 1"), std::string::npos) << p.name << ": no narrower range";
            }
            if (p.why) {
                EXPECT_NE(said.find(p.why), std::string::npos) << p.name << ": why its range";
            }
        }
    }
}

// zantroc-uncertainty(1) draws the parameters within their ranges: its
// sentence on the ranges names each parameter of a narrower range in the
// clause of that range, with the reason, and no other.
TEST(ParameterPages, TheUncertaintyPageGivesEveryNarrowerRange) {
    const std::string page = zantroc_test::Read_file(std::string(ZANTROC_SOURCE_DIR) + "/uncertainty/zantroc-uncertainty.1.in");
    const std::string head = "The range is that of the parameter's option: ";
    const std::size_t from = page.find(head);
    ASSERT_NE(from, std::string::npos);
    std::string sentence;  // up to its full stop, the lines joined, roff's \- as -
    for (std::size_t k = from + head.size(); k < page.size() && page[k] != '.'; ++k) {
        if (page[k] == '\\' && k + 1 < page.size() && page[k + 1] == '-') continue;
        sentence += page[k] == '\n' ? ' ' : page[k];
    }
    std::vector<std::string> clauses;
    for (std::size_t start = 0;;) {
        const std::size_t end = sentence.find("; ", start);
        clauses.push_back(sentence.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    SCOPED_TRACE(sentence);
    EXPECT_EQ(clauses.front(), "above 0");
    for (const Model_parameter& p : Model_parameter_table) {
        const char* range = Range_words(p.range);
        int named = 0;
        for (const std::string& clause : clauses) {
            if (clause.find(p.name) == std::string::npos) continue;
            ++named;
            if (!range) {
                ADD_FAILURE() << p.name << " is named, but its range is above 0: " << clause;
                continue;
            }
            EXPECT_EQ(clause.rfind(range, 0), 0U) << p.name << ": its range";
            if (p.why) {
                EXPECT_NE(clause.find(std::string(p.name) + " (" + p.why + ")"), std::string::npos) << p.name << ": why";
            }
        }
        EXPECT_EQ(named, range ? 1 : 0) << p.name;
    }
}

}  // namespace
