// SPDX-License-Identifier: GPL-3.0-or-later
// The search's own options as zantroc-optimize reads them, one table each:
// --vary NAME=A:B over the lattice's coordinates (whole numbers as a box
// reads them, within the coordinate's field, A at most B), --vary of a
// categorical setting over the words it takes, --require NAME>=X or
// NAME<=X on a report quantity, and a setting both fixed and varied.
//
// Every row comes from the rules of the manual page (zantroc-optimize(1),
// and zantroc-cli(1) for how a number and a word are read). A refused value
// is a usage error that names the option and shows the value (a control
// character escaped); its wording is the program's, so a row states only
// what it must name. A new form of a value is a new row.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "search/optimize_problem.h"

namespace zantroc {
namespace {

// The coordinate's index in the lattice, by the name --vary gives it.
std::size_t Coordinate_of(std::string_view name) {
    for (std::size_t d = 0; d < Coordinates.size(); ++d)
        if (Coordinates[d].name == name) return d;
    ADD_FAILURE() << "no coordinate " << name;
    return 0;
}

// Whether a refusal is a usage error of `option` naming `names`, and keeps
// no raw control character.
void Expect_refusal(const Expected<>& taken, const std::string& option, const std::string& names,
                    const std::string& text) {
    ASSERT_FALSE(taken) << text << " was taken";
    const std::string& e = taken.error();
    EXPECT_EQ(e.rfind("option " + option + ": ", 0), 0u) << text << ": " << e;
    EXPECT_NE(e.find(names), std::string::npos) << text << ": " << e << " does not name " << names;
    for (const char c : e) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << text << ": " << e;
}

TEST(SearchOptions, VaryACoordinateOverWholeNumbers) {
    const struct {
        const char* text;
        const char* coordinate;
        int a, b;
    } rows[] = {
        {"rp-dm=20:80", "rp-dm", 20, 80},
        {"he3=0:35", "he3", 0, 35},
        {"nd=5:40", "nd", 5, 40},
        {"einj=20:120", "einj", 20, 120},
        // A range of one value.
        {"rp-dm=40:40", "rp-dm", 40, 40},
        // The fields' edges: 0 to 255, 0 to 65535 for the energy step.
        {"rp-dm=0:255", "rp-dm", 0, 255},
        {"he3=0:255", "he3", 0, 255},
        {"nd=0:255", "nd", 0, 255},
        {"einj=0:65535", "einj", 0, 65535},
        // As a box reads a number: leading spaces, one sign, then digits.
        {"nd= 5:  6", "nd", 5, 6},
        {"nd=+5:+6", "nd", 5, 6},
        {"nd=-0:7", "nd", 0, 7},
        {"einj=0007:010", "einj", 7, 10},
    };
    for (const auto& r : rows) {
        Optimize_problem p;
        const Expected<> taken = p.Take_vary(r.text);
        ASSERT_TRUE(taken) << r.text << ": " << taken.error();
        const std::size_t d = Coordinate_of(r.coordinate);
        for (std::size_t k = 0; k < Coordinates.size(); ++k) {
            if (k != d) {
                EXPECT_FALSE(p.ranges[k]) << r.text << " varies " << Coordinates[k].name;
                continue;
            }
            ASSERT_TRUE(p.ranges[k]) << r.text;
            EXPECT_EQ(*p.ranges[k], (std::array<int, 2>{r.a, r.b})) << r.text;
        }
        EXPECT_TRUE(p.configurations.empty() && p.scalings.empty() && p.requirements.empty()) << r.text;
    }
}

TEST(SearchOptions, VaryACategoricalSettingOverItsWords) {
    const struct {
        const char* text;
        std::vector<std::string> configurations, scalings;
    } rows[] = {
        {"configuration=WR,SP", {"WR", "SP"}, {}},
        // In the order given: the domain's order follows it.
        {"configuration=SP,WR", {"SP", "WR"}, {}},
        {"configuration=SP", {"SP"}, {}},
        {"scaling=Kovrizhnikh,Bohm", {}, {"Kovrizhnikh", "Bohm"}},
        {"scaling=Bohm", {}, {"Bohm"}},
    };
    for (const auto& r : rows) {
        Optimize_problem p;
        const Expected<> taken = p.Take_vary(r.text);
        ASSERT_TRUE(taken) << r.text << ": " << taken.error();
        EXPECT_EQ(p.configurations, r.configurations) << r.text;
        EXPECT_EQ(p.scalings, r.scalings) << r.text;
        for (const auto& range : p.ranges) EXPECT_FALSE(range) << r.text;
    }
}

TEST(SearchOptions, VaryTakesEachSettingOnceAndTheirOrderIsFree) {
    Optimize_problem p;
    for (const char* text : {"einj=10:200", "scaling=Bohm,Kovrizhnikh", "nd=1:60", "configuration=WR", "rp-dm=30:50",
                             "he3=0:5"})
        ASSERT_TRUE(p.Take_vary(text)) << text;
    EXPECT_EQ(p.ranges[Coordinate_of("rp-dm")], (std::array<int, 2>{30, 50}));
    EXPECT_EQ(p.ranges[Coordinate_of("he3")], (std::array<int, 2>{0, 5}));
    EXPECT_EQ(p.ranges[Coordinate_of("nd")], (std::array<int, 2>{1, 60}));
    EXPECT_EQ(p.ranges[Coordinate_of("einj")], (std::array<int, 2>{10, 200}));
    EXPECT_EQ(p.configurations, std::vector<std::string>{"WR"});
    EXPECT_EQ(p.scalings, (std::vector<std::string>{"Bohm", "Kovrizhnikh"}));
}

TEST(SearchOptions, VaryRefusals) {
    const struct {
        std::vector<std::string> before;  // taken first, each accepted
        std::string text;
        std::string names;  // what the error must name
    } rows[] = {
        // Not NAME=VALUES.
        {{}, "nd", "'nd'"},
        {{}, "", "''"},
        // No such setting: the pair's bounds are varied as nd and einj (the
        // model's parameters are varied by their names, see
        // test_optimize_problem.cpp).
        {{}, "nd-min=1:2", "'nd-min'"},
        {{}, "=1:2", "''"},
        {{}, "ND=1:2", "'ND'"},
        {{}, "fields=4:6", "'fields'"},
        {{}, "jobs=1:2", "'jobs'"},
        // Not A:B.
        {{}, "nd=5", "'nd=5'"},
        {{}, "nd=5:", "'nd=5:'"},
        {{}, "nd=:6", "'nd=:6'"},
        {{}, "nd=5:6:1", "'nd=5:6:1'"},
        {{}, "nd=5,6", "'nd=5,6'"},
        // Not whole numbers as a box reads them.
        {{}, "nd=5.0:6", "'nd=5.0:6'"},
        {{}, "nd=5 :6", "'nd=5 :6'"},
        {{}, "nd=5:6 ", "'nd=5:6 '"},
        {{}, "nd=0x5:6", "'nd=0x5:6'"},
        {{}, "nd=++5:6", "'nd=++5:6'"},
        {{}, "nd=-:6", "'nd=-:6'"},
        {{}, "einj=1e2:200", "'einj=1e2:200'"},
        {{}, "einj=0:99999999999", "'einj=0:99999999999'"},
        // Outside the field.
        {{}, "nd=-1:5", "'nd=-1:5'"},
        {{}, "rp-dm=0:256", "'rp-dm=0:256'"},
        {{}, "he3=0:256", "'he3=0:256'"},
        {{}, "nd=0:256", "'nd=0:256'"},
        {{}, "einj=0:65536", "'einj=0:65536'"},
        {{}, "einj=-1:0", "'einj=-1:0'"},
        // A above B.
        {{}, "nd=6:5", "'nd=6:5'"},
        {{}, "einj=65535:0", "'einj=65535:0'"},
        // Words the setting does not take, or none.
        {{}, "configuration=WR,XX", "'XX'"},
        {{}, "configuration=wr", "'wr'"},
        {{}, "configuration=", "''"},
        {{}, "configuration=WR,", "''"},
        {{}, "configuration=,SP", "''"},
        {{}, "configuration=WR, SP", "' SP'"},
        {{}, "scaling=bohm", "'bohm'"},
        {{}, "scaling=Kovrizhnikh:Bohm", "'Kovrizhnikh:Bohm'"},
        // A word twice.
        {{}, "configuration=WR,WR", "WR"},
        {{}, "scaling=Bohm,Kovrizhnikh,Bohm", "Bohm"},
        // A setting varied twice, even over the same values.
        {{"nd=5:6"}, "nd=5:6", "nd"},
        {{"einj=1:2"}, "einj=3:4", "einj"},
        {{"configuration=WR"}, "configuration=SP", "configuration"},
        {{"scaling=Bohm"}, "scaling=Bohm", "scaling"},
        // A control character is shown escaped, never written as it is.
        {{}, "nd=\x1b[2J:5", "\\x1b[2J"},
        {{}, "na\nme=1:2", "na\\nme"},
    };
    for (const auto& r : rows) {
        Optimize_problem p;
        for (const std::string& b : r.before) ASSERT_TRUE(p.Take_vary(b)) << b;
        Expect_refusal(p.Take_vary(r.text), "--vary", r.names, r.text);
    }
}

TEST(SearchOptions, RequireABoundOnAReportQuantity) {
    const struct {
        const char* text;
        const char* name;
        bool at_least;
        double bound;
    } rows[] = {
        {"Q>=1", "Q", true, 1},
        {"Q<=10", "Q", false, 10},
        {"Pe_plant>=-1.5e8", "Pe_plant", true, -1.5e8},
        {"Beta<=0.05", "Beta", false, 0.05},
        {"SHP<=2e6", "SHP", false, 2e6},
        {"SNP<=1.5E6", "SNP", false, 1.5e6},
        {"L<=100", "L", false, 100},
        {"H<=120.5", "H", false, 120.5},
        {"Vreactor<=5e4", "Vreactor", false, 5e4},
        {"E_equi>=1e5", "E_equi", true, 1e5},
        // Other fields of the sweep's rows: the point's, the plant's.
        {"Pfusion>=1e9", "Pfusion", true, 1e9},
        {"Pinput<=2e8", "Pinput", false, 2e8},
        {"Poutput>=0", "Poutput", true, 0},
        // The bound as a decimal number: a sign, a fraction, an exponent.
        {"Q>=+2", "Q", true, 2},
        {"Q>=.5", "Q", true, 0.5},
        {"Q>=5.", "Q", true, 5},
        {"Q>=-0", "Q", true, 0},
        {"Q>=1e-3", "Q", true, 1e-3},
        {"SHP<=1.7976931348623157e308", "SHP", false, 1.7976931348623157e308},
    };
    for (const auto& r : rows) {
        Optimize_problem p;
        const Expected<> taken = p.Take_require(r.text);
        ASSERT_TRUE(taken) << r.text << ": " << taken.error();
        ASSERT_EQ(p.requirements.size(), 1u) << r.text;
        const Requirement& q = p.requirements[0];
        EXPECT_EQ(q.name, r.name) << r.text;
        EXPECT_EQ(q.at_least, r.at_least) << r.text;
        EXPECT_EQ(q.bound, r.bound) << r.text;  // the nearest double, as a literal is read
        EXPECT_EQ(p.objective.name, "Q") << r.text;
        EXPECT_TRUE(p.objective.maximize) << r.text;
        for (const auto& range : p.ranges) EXPECT_FALSE(range) << r.text;
    }
}

TEST(SearchOptions, RequirementsAddUpInTheirOrder) {
    Optimize_problem p;
    for (const char* text : {"Q>=1", "SHP<=2e6", "Q<=30", "Q>=1"}) ASSERT_TRUE(p.Take_require(text)) << text;
    ASSERT_EQ(p.requirements.size(), 4u);
    const struct {
        const char* name;
        bool at_least;
        double bound;
    } expected[] = {{"Q", true, 1}, {"SHP", false, 2e6}, {"Q", false, 30}, {"Q", true, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p.requirements[i].name, expected[i].name) << i;
        EXPECT_EQ(p.requirements[i].at_least, expected[i].at_least) << i;
        EXPECT_EQ(p.requirements[i].bound, expected[i].bound) << i;
    }
}

TEST(SearchOptions, RequireRefusals) {
    const struct {
        std::string text;
        std::string names;
    } rows[] = {
        // Not NAME>=X or NAME<=X.
        {"Q", "'Q'"},
        {"", "''"},
        {"Q=1", "'Q=1'"},
        {"Q>1", "'Q>1'"},
        {"Q<1", "'Q<1'"},
        {"Q=>1", "'Q=>1'"},
        {"Q =< 1", "'Q =< 1'"},
        // No report quantity of that name (names are case-sensitive).
        {">=1", "''"},
        {"q>=1", "'q'"},
        {"Pe_Plant>=1", "'Pe_Plant'"},
        {"Q >=1", "'Q '"},
        // A text column bounds nothing.
        {"outcome>=1", "'outcome'"},
        // No finite number.
        {"Q>=", "''"},
        {"Q>=x", "'x'"},
        {"Q>=1x", "'1x'"},
        {"Q>=1 ", "'1 '"},
        {"Q>=1,5", "'1,5'"},
        {"Q>=1>=2", "'1>=2'"},
        {"Q>=inf", "'inf'"},
        {"Q>=-infinity", "'-infinity'"},
        {"Q>=nan", "'nan'"},
        {"Q>=1e999", "'1e999'"},
        {"Q>=-1e999", "'-1e999'"},
        // A control character is shown escaped.
        {"Q>=\x07", "\\x07"},
    };
    for (const auto& r : rows) {
        Optimize_problem p;
        Expect_refusal(p.Take_require(r.text), "--require", r.names, r.text);
        EXPECT_TRUE(p.requirements.empty()) << r.text;
    }
}

// A setting may be fixed or varied, not both: the error names the fixed
// option. The pair's coordinates conflict with either bound of their window.
TEST(SearchOptions, ASettingBothFixedAndVariedIsRefused) {
    const struct {
        std::optional<std::int32_t> Settings_values::*number;
        std::optional<std::string> Settings_values::*word;
        const char* vary;
        const char* option;
    } rows[] = {
        {&Settings_values::rp_dm, nullptr, "rp-dm=30:40", "--rp-dm"},
        {&Settings_values::he3, nullptr, "he3=0:5", "--he3"},
        {&Settings_values::nd_min, nullptr, "nd=5:6", "--nd-min"},
        {&Settings_values::nd_max, nullptr, "nd=5:6", "--nd-max"},
        {&Settings_values::einj_min, nullptr, "einj=5:6", "--einj-min"},
        {&Settings_values::einj_max, nullptr, "einj=5:6", "--einj-max"},
        {nullptr, &Settings_values::configuration, "configuration=WR,SP", "--configuration"},
        {nullptr, &Settings_values::scaling, "scaling=Bohm", "--scaling"},
    };
    for (const auto& r : rows) {
        Optimize_problem p;
        ASSERT_TRUE(p.Take_vary(r.vary)) << r.vary;
        EXPECT_TRUE(p.Conflict()) << r.vary << " alone";
        if (r.number) p.fixed.*r.number = 10;
        else p.fixed.*r.word = "WR";
        const Expected<> c = p.Conflict();
        ASSERT_FALSE(c) << r.option << " and --vary " << r.vary;
        EXPECT_EQ(c.error().rfind(std::string("option ") + r.option + " ", 0), 0u) << c.error();
    }
    // Fixing one setting and varying another is no conflict.
    Optimize_problem p;
    p.fixed.rp_dm = 40;
    p.fixed.nd_min = 5;
    p.fixed.configuration = "SP";
    ASSERT_TRUE(p.Take_vary("einj=25:30"));
    ASSERT_TRUE(p.Take_vary("he3=0:5"));
    ASSERT_TRUE(p.Take_vary("scaling=Bohm,Kovrizhnikh"));
    EXPECT_TRUE(p.Conflict()) << p.Conflict().error();
}

}  // namespace
}  // namespace zantroc
