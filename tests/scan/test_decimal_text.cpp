// SPDX-License-Identifier: GPL-3.0-or-later
// The one reader of decimal text, the exact moves of its exponent, the
// ranges of decimals and the model parameters' ranges that use it.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scan/decimal_text.h"
#include "scan/model_parameters.h"

namespace {

using namespace zantroc;

TEST(DecimalText, OneGrammarRoundedOnce) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"1", 1.0},          {"+1.5", 1.5},      {"-2", -2.0},      {".5", 0.5},       {"5.", 5.0},
        {"1e6", 1e6},        {"1E-3", 0.001},    {"2.5e+2", 250.0}, {"0", 0.0},        {"-0", -0.0},
        {"0.1", 0.1},        {"4.9e-324", 0x1p-1074},  // the smallest subnormal, still a number
        // Not the C locale's decimals: hexadecimal, blanks, words, a comma.
        {"0x1", {}},         {" 1", {}},         {"1 ", {}},        {"", {}},          {".", {}},
        {"e5", {}},          {"1e", {}},         {"1e+", {}},       {"inf", {}},       {"nan", {}},
        {"1,5", {}},         {"--1", {}},        {"1.2.3", {}},     {"1e5.5", {}},
        // Beyond a double: too large, or so small that it would be 0.
        {"1e400", {}},       {"-1e400", {}},     {"1e-400", {}},
    };
    for (const auto& c : cases) {
        const auto v = Read_decimal(c.text);
        EXPECT_EQ(v.has_value(), c.value.has_value()) << c.text;
        EXPECT_EQ(Is_decimal_text(c.text), c.value.has_value() || std::string(c.text).find("e-400") != std::string::npos ||
                                               std::string(c.text).find("e400") != std::string::npos)
            << c.text;
        if (v && c.value) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*v), std::bit_cast<std::uint64_t>(*c.value)) << c.text;
        }
    }
    // Extended holds what a double does not.
    EXPECT_TRUE(Read_extended_decimal("1e400").has_value());
    EXPECT_TRUE(Read_extended_decimal("1e-400").has_value());
    EXPECT_FALSE(Read_extended_decimal("1e99999").has_value());
}

// A unit's power of ten moves the exponent: the product is rounded once, as
// if the user had typed it, where multiplying the rounded double would not be.
TEST(DecimalText, ShiftedExactly) {
    const struct {
        const char* text;
        int places;
        const char* shifted;
        double value;
    } cases[] = {
        {"1.5", 6, "1.5e6", 1.5e6},      {"5.0772", 3, "5.0772e3", 5077.2}, {"0.29", 9, "0.29e9", 290000000.0},
        {"2e4", 3, "2e7", 2e7},           {"5e-1", 3, "5e2", 500.0},      {"-7", 3, "-7e3", -7000.0},
        {"100", 0, "100", 100.0},         {"1E+2", -3, "1e-1", 0.1},  // the exponent's own text replaced
    };
    for (const auto& c : cases) {
        const std::string s = Shifted_decimal(c.text, c.places);
        EXPECT_EQ(s, c.shifted);
        EXPECT_EQ(Read_decimal(s), c.value) << s;
    }
    // The case that needs it: 5.0772 x 1e3 in doubles is not 5077.2.
    EXPECT_NE(*Read_decimal("5.0772") * 1e3, 5077.2);
}

TEST(DecimalText, RangesFormedWithoutDrift) {
    using V = std::vector<std::string>;
    const struct {
        const char* text;
        V values;
    } cases[] = {
        {"0.3:0.6:0.1", {"0.3", "0.4", "0.5", "0.6"}},
        {"0.30:0.6:0.1", {"0.30", "0.40", "0.50", "0.60"}},
        {"0.1:0.3:0.05", {"0.10", "0.15", "0.20", "0.25", "0.30"}},
        {"0.1:0.35:0.1", {"0.10", "0.20", "0.30"}},  // B not on the lattice: the last value below it
        {"1e6:3e6:5e5", {"1.0e6", "1.5e6", "2.0e6", "2.5e6", "3.0e6"}},
        {"2e5:1e6:2e5", {"2e5", "4e5", "6e5", "8e5", "10e5"}},
        {"0:3e6:1e6", {"0", "1000000", "2000000", "3000000"}},
        {"4:6", {"4", "5", "6"}},
        {"-1:1", {"-1", "0", "1"}},
        {"1.5:1.5:0.1", {"1.5"}},
        {"4:5:0.25", {"4.00", "4.25", "4.50", "4.75", "5.00"}},
    };
    for (const auto& c : cases) {
        const auto r = Decimal_range(c.text);
        ASSERT_TRUE(r) << c.text << ": " << r.error();
        EXPECT_EQ(*r, c.values) << c.text;
    }
    // The tenth of 0.1:1:0.1 is the double of "1.0", not ten additions of 0.1.
    const auto tenth = Decimal_range("0.1:1:0.1");
    ASSERT_TRUE(tenth);
    EXPECT_EQ(Read_decimal(tenth->back()), 1.0);
    double sum = 0;
    for (int k = 0; k < 10; ++k) sum += 0.1;
    EXPECT_NE(sum, 1.0);
}

TEST(DecimalText, RangeErrorsNameWhatWasTyped) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"0.1:0.3", "the range '0.1:0.3' has a decimal end: give its step, A:B:STEP"},
        {"1:2.5", "the range '1:2.5' has a decimal end: give its step, A:B:STEP"},
        {"1e6:3e6", "the range '1e6:3e6' has a decimal end: give its step, A:B:STEP"},
        {"0.3:0.1:0.1", "the range '0.3:0.1:0.1' ends below its start"},
        {"0.1:0.3:0", "the step of '0.1:0.3:0' is not above 0"},
        {"0.1:0.3:-0.1", "the step of '0.1:0.3:-0.1' is not above 0"},
        {"0.1:x:0.1", "'x' in '0.1:x:0.1' is not a decimal number"},
        {"0.1: 0.3:0.1", "' 0.3' in '0.1: 0.3:0.1' is not a decimal number"},
        {"0x1:2", "'0x1' in '0x1:2' is not a decimal number"},
        {"1:2:3:4", "'1:2:3:4' is not A:B or A:B:STEP"},
        // Numbers no double holds, at either end or as the step.
        {"1e-400:1:0.5", "'1e-400' in '1e-400:1:0.5' is not a decimal number within the range of a double"},
        {"-1e-400:1:0.5", "'-1e-400' in '-1e-400:1:0.5' is not a decimal number within the range of a double"},
        {"1:1e999:0.5", "'1e999' in '1:1e999:0.5' is not a decimal number within the range of a double"},
        {"0:1:1e-400", "'1e-400' in '0:1:1e-400' is not a decimal number within the range of a double"},
        {"0:1:4.9e-325", "'4.9e-325' in '0:1:4.9e-325' is not a decimal number within the range of a double"},
        {"0:1:1e-6", "the range '0:1:1e-6' is too long"},
        {"1:2:1e-19", "the range '1:2:1e-19' is too long"},
        {"1234567890123456789:1234567890123456790", "the range '1234567890123456789:1234567890123456790' is too long"},
    };
    for (const auto& c : cases) {
        const auto r = Decimal_range(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.error);
    }
}

// The ranges of the model's parameters, at their boundaries.
TEST(ModelParameterRanges, EachBoundaryAndItsReason) {
    const struct {
        const char* name;
        const char* text;
        bool taken;
    } cases[] = {
        {"bend-ratio", "1", true},          {"bend-ratio", "0.999", false},   {"bend-ratio", "0.5", false},
        {"bend-ratio", "1e400", true},      // extended holds it
        {"injection-factor", "1", true},    {"injection-factor", "0.99", false},
        {"thermal-efficiency", "1", true},  {"thermal-efficiency", "1.0000001", false},
        {"thermal-efficiency", "0", false}, {"field", "1e-300", true},        {"field", "0", false},
        {"field", "1e-400", false},         {"length-ratio", "0.1", true},    {"beta-max", "2", true},
    };
    for (const auto& c : cases) {
        Model_parameters m;
        EXPECT_EQ(Set_parameter(m, *Find_model_parameter(c.name), c.text), c.taken) << c.name << ' ' << c.text;
    }
    EXPECT_EQ(Range_text(*Find_model_parameter("bend-ratio")),
              "a decimal number of at least 1 (a bend's radius is at least the pipe's)");
    EXPECT_EQ(Range_text(*Find_model_parameter("field")), "a decimal number above 0");
}

}  // namespace
