// SPDX-License-Identifier: GPL-3.0-or-later
// The swept settings of a design study: the values each form of --sweep
// gives, the forms refused, and the order of the combinations.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "study/axes.h"

namespace zantroc {
namespace {

TEST(SweepAxes, ValuesOfEachForm) {
    struct Case {
        const char* text;
        const char* name;
        std::vector<std::string> values;
    } cases[] = {
        {"rp-dm=10:20:5", "rp-dm", {"10", "15", "20"}},
        {"rp-dm=10:21:5", "rp-dm", {"10", "15", "20"}},
        {"nd-min=7:7", "nd-min", {"7"}},
        {"he3=3:5", "he3", {"3", "4", "5"}},
        {"scaling=Kovrizhnikh,Bohm", "scaling", {"Kovrizhnikh", "Bohm"}},
        {"he3=0,20,35", "he3", {"0", "20", "35"}},
        {"configuration=SP", "configuration", {"SP"}},
        // A model parameter's decimal range: each value as typed, no drift.
        {"thermal-efficiency=0.3:0.6:0.1", "thermal-efficiency", {"0.3", "0.4", "0.5", "0.6"}},
        {"field=5:7:0.5", "field", {"5.0", "5.5", "6.0", "6.5", "7.0"}},
        {"beta-max=0.05:0.1:0.025", "beta-max", {"0.050", "0.075", "0.100"}},
        {"field=4:6", "field", {"4", "5", "6"}},
        {"thermal-efficiency=0.39,0.45,0.5", "thermal-efficiency", {"0.39", "0.45", "0.5"}},
        // With an exponent: in A's exponent, or plain when A has none.
        {"heat-load-max=1e6:3e6:5e5", "heat-load-max", {"1.0e6", "1.5e6", "2.0e6", "2.5e6", "3.0e6"}},
        {"heat-load-max=0:3e6:1e6", "heat-load-max", {"0", "1000000", "2000000", "3000000"}},
        {"heat-load-max=1e6,2.5e6", "heat-load-max", {"1e6", "2.5e6"}},
    };
    for (const Case& c : cases) {
        const auto a = Parse_sweep_axis(c.text);
        ASSERT_TRUE(a) << c.text << ": " << a.error();
        EXPECT_EQ(a->name, c.name) << c.text;
        EXPECT_EQ(a->values, c.values) << c.text;
    }
}

TEST(SweepAxes, MalformedAxesAreRefused) {
    for (const char* text : {"rp-dm", "=1:2", "rp-dm=", "rp-dm=1:2:0", "rp-dm=5:1", "rp-dm=1:x", "rp-dm=1:2:3:4",
                             "he3=1,,2", "he3=1,", "rp-dm=1.5:3", "rp-dm=0:99999999:1", "field=5:7:0",
                             "field=7:5:0.5", "field=1e3:2e3", "field=5:x", "field=0:1:0.0000001"}) {
        const auto a = Parse_sweep_axis(text);
        ASSERT_FALSE(a) << text;
        EXPECT_EQ(a.error().rfind("option --sweep", 0), 0u) << a.error();
    }
}

// A range of a model parameter is the decimal lattice every program forms:
// without a step only between whole numbers, each error naming the range.
TEST(SweepAxes, DecimalRangesNeedTheirStep) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"thermal-efficiency=0.1:0.3",
         "option --sweep thermal-efficiency: the range '0.1:0.3' has a decimal end: give its step, A:B:STEP"},
        {"field=1:2.5", "option --sweep field: the range '1:2.5' has a decimal end: give its step, A:B:STEP"},
        {"field=1e3:2e3", "option --sweep field: the range '1e3:2e3' has a decimal end: give its step, A:B:STEP"},
        {"field=5:7:0", "option --sweep field: the step of '5:7:0' is not above 0"},
        {"field=0x5:7:1", "option --sweep field: '0x5' in '0x5:7:1' is not a decimal number"},
    };
    for (const auto& c : cases) {
        const auto a = Parse_sweep_axis(c.text);
        ASSERT_FALSE(a) << c.text;
        EXPECT_EQ(a.error(), c.error);
    }
}

TEST(SweepAxes, TheFirstAxisVariesSlowest) {
    const std::vector<Sweep_axis> axes{{"rp-dm", {"10", "20", "30"}, "10:30:10"},
                                       {"scaling", {"Kovrizhnikh", "Bohm"}, "Kovrizhnikh,Bohm"}};
    ASSERT_EQ(Combination_count(axes), 6u);
    const std::vector<std::vector<std::string>> expected{{"10", "Kovrizhnikh"}, {"10", "Bohm"}, {"20", "Kovrizhnikh"},
                                                         {"20", "Bohm"},        {"30", "Kovrizhnikh"}, {"30", "Bohm"}};
    for (std::uint64_t c = 0; c < 6; ++c) EXPECT_EQ(Combination_values(axes, c), expected[c]) << c;
    const std::vector<Sweep_axis> huge(5, Sweep_axis{"he3", std::vector<std::string>(70000, "1"), ""});
    EXPECT_EQ(Combination_count(huge), std::nullopt);
}

}  // namespace
}  // namespace zantroc
