// SPDX-License-Identifier: GPL-3.0-or-later
// A list of values that names one value twice, as its option reads the
// values: the one rule of every list the programs and Python take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/settings_table.h"

namespace zantroc {
namespace {

TEST(RepeatedValue, OneValueTwiceAsTheOptionReadsIt) {
    const struct {
        const char* option;
        std::vector<std::string> values;
        const char* repeat;  // "" when every value differs
    } cases[] = {
        {"he3", {"0", "5", "10"}, ""},
        {"he3", {"5", "5"}, "names 5 twice"},
        // A whole number as a box reads it: a sign or leading zeros change
        // nothing.
        {"rp-dm", {"40", "+40"}, "names 40 and +40 twice"},
        {"rp-dm", {"40", "45", "040"}, "names 40 and 040 twice"},
        {"nd-min", {"-0", "0"}, "names -0 and 0 twice"},
        // A parameter as the model reads its decimal.
        {"field", {"5", "6", "5.0"}, "names 5 and 5.0 twice"},
        {"field", {"5e0", "50e-1"}, "names 5e0 and 50e-1 twice"},
        // Apart in the 18th digit: apart in the long double the model takes.
        {"field", {"0.1", "0.10000000000000001"}, ""},
        // Words exactly.
        {"configuration", {"WR", "SP"}, ""},
        {"scaling", {"Bohm", "Kovrizhnikh", "Bohm"}, "names Bohm twice"},
        // Of several repeats the first in order that an earlier value equals,
        // with the first value it equals.
        {"he3", {"1", "2", "3", "2", "1", "1"}, "names 2 twice"},
        {"field", {"7", "6", "6.00", "7.0", "6.0"}, "names 6 and 6.00 twice"},
        // A text the option does not read is its own value.
        {"he3", {"x", "y", "x"}, "names x twice"},
    };
    for (const auto& c : cases) {
        const Settings_option* option = Find_settings_option(c.option);
        ASSERT_NE(option, nullptr) << c.option;
        const std::optional<std::string> repeat = Repeated_value(*option, c.values);
        EXPECT_EQ(repeat.value_or(""), c.repeat) << c.option << " " << c.values.size();
    }
}

// A long list is sorted, not compared pair by pair: 200,000 values of a
// whole number, every one apart but the last.
TEST(RepeatedValue, ALongListAtOnce) {
    std::vector<std::string> values;
    for (int k = 0; k < 200000; ++k) values.push_back(std::to_string(k));
    const Settings_option& einj = *Find_settings_option("einj-max");
    EXPECT_EQ(Repeated_value(einj, values), std::nullopt);
    values.push_back("0199998");
    EXPECT_EQ(Repeated_value(einj, values).value_or(""), "names 199998 and 0199998 twice");
}

}  // namespace
}  // namespace zantroc
