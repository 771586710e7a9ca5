// SPDX-License-Identifier: GPL-3.0-or-later
// The note of a search that may take hours or write gigabytes: from the
// domain's size and the first round's pace, only past an hour or 4 GB,
// the length in minutes, hours, days or years and the CSV in GB, TB or PB.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "numeric_locale.h"
#include "search/search_report.h"

namespace zantroc {
namespace {

struct Note_case {
    const char* what;
    std::uint64_t size;
    bool every_point;
    Round_pace pace;
    const char* note;  // nullptr: none
};

// The words of how to stop are the caller's; the programs' are the signals.
const std::string Tail_search = "; the search evaluates as many as the landscape asks, up to every one"
                                " (SIGINT or SIGTERM ends it and replaces no file)";
const std::string Tail_every = ", and the search evaluates every one (SIGINT or SIGTERM ends it and replaces no file)";

TEST(LongSearchNote, SaidPastAnHourOrFourGigabytes) {
    // 131072 points a round: a domain of k rounds at s seconds a round takes
    // k s seconds; at b bytes a point it writes b times its points.
    const Note_case cases[] = {
        {"a small domain", 1000000, false, {131072, 2.0, 131072 * 90.0}, nullptr},
        {"just under an hour", 1799 * 131072ULL, false, {131072, 2.0, std::nullopt}, nullptr},
        {"an hour exactly", 1800 * 131072ULL, false, {131072, 2.0, std::nullopt}, nullptr},
        {"just over an hour", 1801 * 131072ULL, false, {131072, 2.0, std::nullopt},
         "the domain holds 236060672 points: at the first round's pace (131072 points in 2.0 s) every one would take "
         "about 1.0 hours"},
        {"4 GB of CSV exactly, quickly", 10000000, false, {1000, 0.01, 400000}, nullptr},
        {"just over 4 GB of CSV", 10000025, true, {1000, 0.01, 400000},
         "the domain holds 10000025 points: at the first round's pace (1000 points in 0.01 s) every one would take "
         "about 1.7 minutes and write about 4.0 GB of CSV"},
        {"days", 100000 * 131072ULL, false, {131072, 2.0, std::nullopt},
         "the domain holds 13107200000 points: at the first round's pace (131072 points in 2.0 s) every one would "
         "take about 2.3 days"},
        {"a domain of years and terabytes", 4398046511104ULL, false, {131072, 2.1, 131072 * 94.0},
         "the domain holds 4398046511104 points: at the first round's pace (131072 points in 2.1 s) every one would "
         "take about 2.2 years and write about 413 TB of CSV"},
        {"petabytes", 4398046511104ULL * 4, true, {131072, 2.1, 131072 * 94.0},
         "the domain holds 17592186044416 points: at the first round's pace (131072 points in 2.1 s) every one would "
         "take about 8.9 years and write about 1.7 PB of CSV"},
        {"no round measured", 4398046511104ULL, false, {0, 0, std::nullopt}, nullptr},
    };
    for (const Note_case& c : cases) {
        const std::optional<std::string> note = Long_search_note(c.size, c.every_point, c.pace, Signals_end_search);
        const std::optional<std::string> other = Long_search_note(c.size, c.every_point, c.pace, "Ctrl-C ends it");
        if (!c.note) {
            EXPECT_FALSE(note) << c.what << ": " << *note;
            EXPECT_FALSE(other) << c.what << ": " << *other;
            continue;
        }
        ASSERT_TRUE(note) << c.what;
        EXPECT_EQ(*note, c.note + (c.every_point ? Tail_every : Tail_search)) << c.what;
        ASSERT_TRUE(other) << c.what;
        EXPECT_EQ(*other, c.note + std::string(c.every_point ? ", and the search evaluates every one"
                                                             : "; the search evaluates as many as the landscape asks, "
                                                               "up to every one") +
                              " (Ctrl-C ends it)")
            << c.what;
    }
}

// A study's pairs at the pace of its first ones: said only past an hour.
TEST(LongStudyNote, SaidPastAnHour) {
    const struct {
        const char* what;
        std::uint64_t pairs;
        Round_pace pace;
        const char* note;  // nullptr: none
    } cases[] = {
        {"an hour exactly", 3600 * 131072ULL, {131072, 1.0, std::nullopt}, nullptr},
        {"just over an hour", 3601 * 131072ULL, {131072, 1.0, std::nullopt},
         "the study has 471990272 pairs to solve: at the pace of the first 131072 (in 1.0 s) they would take about "
         "1.0 hours"},
        // 1002700800 / 4096 = 244800 times 0.5 s: 122400 s, 34 hours.
        {"hours, from a slow start", 1002700800, {4096, 0.5, std::nullopt},
         "the study has 1002700800 pairs to solve: at the pace of the first 4096 (in 0.50 s) they would take about "
         "34 hours"},
        {"nothing measured", 1002700800, {0, 0, std::nullopt}, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> note = Long_study_note(c.pairs, c.pace, Signals_end_study);
        if (!c.note) {
            EXPECT_FALSE(note) << c.what << ": " << *note;
            continue;
        }
        ASSERT_TRUE(note) << c.what;
        EXPECT_EQ(*note, std::string(c.note) + " (SIGINT or SIGTERM ends it; --resume keeps the complete rows of a "
                                               "--csv FILE)")
            << c.what;
    }
}

// A Python script that sets the user's locale (a decimal comma) changes no
// number of the search's texts.
TEST(LongSearchNote, NumbersKeepTheirPointWhateverTheLocale) {
    const zantroc_test::Numeric_locale comma("comma", "<U002C>");
    ASSERT_TRUE(comma.ok());
    ASSERT_EQ(comma.One_and_a_half(), "1,5");
    const auto note = Long_search_note(4398046511104ULL, false, {131072, 2.1, 131072 * 94.0}, Signals_end_search);
    ASSERT_TRUE(note);
    EXPECT_EQ(*note,
              "the domain holds 4398046511104 points: at the first round's pace (131072 points in 2.1 s) every one would "
              "take about 2.2 years and write about 413 TB of CSV" +
                  Tail_search);
    EXPECT_EQ(Value_text("Q", 1.8245813565766416), "1.82458");
    EXPECT_EQ(Value_text("Pe_plant", -12345678.9), "-12.3457 MW");
}

}  // namespace
}  // namespace zantroc
