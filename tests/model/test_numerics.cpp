// SPDX-License-Identifier: GPL-3.0-or-later
// Extended-precision helpers and the floating-point environment.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "error_support.h"
#include "model/fp_env.h"
#include "model/xprec.h"

using namespace zantroc;

namespace {

class Numerics : public ::testing::Test {
protected:
    void SetUp() override { Fp_init(); }
};

}  // namespace

TEST_F(Numerics, ExtendedPrecisionIsTheX87Format) {
    EXPECT_EQ(LDBL_MANT_DIG, 64);
    volatile ext one = 1.0L;
    EXPECT_NE(one + LDBL_EPSILON, one);  // 2^-63 is still resolved at run time
    EXPECT_EQ(LDBL_EPSILON, 0x1p-63L);
}

TEST_F(Numerics, PowerConventions) {
    struct Case { ext base, exponent, expected; };
    const Case cases[] = {
        {0.0L, 0.0L, 1.0L},      // exponent zero gives 1, even for base 0
        {-3.0L, 0.0L, 1.0L},
        {0.0L, 2.5L, 0.0L},      // base zero, positive exponent
        {0.0L, 3.0L, 0.0L},
        {-2.0L, 3.0L, -8.0L},    // integral exponent: repeated multiplication, any sign of base
        {2.0L, -2.0L, 0.25L},
        {-1.0L, 2147483647.0L, -1.0L},
        {10.0L, 2.0L, 100.0L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<double>(c.base)) + " ^ " + std::to_string(static_cast<double>(c.exponent)));
        EXPECT_EQ(Power(c.base, c.exponent), c.expected);
        EXPECT_EQ(Fp_flags() & Fp_fault_flags, 0u);
    }
    // A non-integral exponent goes through exp(exponent x ln(base)).
    EXPECT_EQ(Power(2.0L, 0.5L), std::exp(0.5L * std::log(2.0L)));
    EXPECT_EQ(Power(7.25L, 1.5L), std::exp(1.5L * std::log(7.25L)));
}

TEST_F(Numerics, PowerOfANegativeBaseOutsideTheIntegralRangeIsInvalid) {
    // 2147483648 is integral but beyond the repeated-multiplication range.
    EXPECT_EQ(Error_of([] { Store(Power(-1.0L, 2147483648.0L)); }), Text_fp_invalid);
    EXPECT_EQ(Error_of([] { Store(Power(-2.0L, 0.5L)); }), Text_fp_invalid);
    EXPECT_EQ(Error_of([] { Store(Power(-1.0L, 2147483647.0L)); }), "");
}

TEST_F(Numerics, PowerTellsIntegralExponentsExactly) {
    // Base -1: repeated multiplication gives +-1, exp(exponent x ln(-1)) an
    // invalid operation; so each case shows which way the exponent went.
    struct Case { ext exponent; ext expected; bool integral; };
    const Case cases[] = {
        {1.0L, -1.0L, true},
        {2.0L, 1.0L, true},
        {-3.0L, -1.0L, true},
        {0x1p30L, 1.0L, true},
        {-(0x1p30L + 1.0L), -1.0L, true},
        {-2147483647.0L, -1.0L, true},
        {-2147483648.0L, 0.0L, false},      // beyond the range, though integral
        {0x1p40L, 0.0L, false},
        {0x1p30L + 0.5L, 0.0L, false},       // the lowest bit that counts is a half
        {3.0L + 0x1p-61L, 0.0L, false},      // the last bits of the mantissa
        {1.0L - 0x1p-64L, 0.0L, false},
        {0x1p-70L, 0.0L, false},
        {-0.5L, 0.0L, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<double>(c.exponent)));
        if (c.integral) {
            EXPECT_EQ(Error_of([&] { EXPECT_EQ(Store(Power(-1.0L, c.exponent)), c.expected); }), "");
        } else {
            EXPECT_EQ(Error_of([&] { Store(Power(-1.0L, c.exponent)); }), Text_fp_invalid);
        }
    }
    // Infinite and NaN exponents take the exp-log way too.
    EXPECT_EQ(Power(2.0L, INFINITY), INFINITY);
    Fp_clear();
}

TEST_F(Numerics, FaultsRaiseTheirErrors) {
    volatile ext zero = 0.0L, huge = 1e300L, big = 1e39L, one = 1.0L;
    EXPECT_EQ(Error_of([&] { Store(one / zero); }), Text_fp_div_by_zero);
    EXPECT_EQ(Error_of([&] { Store(std::log(zero)); }), Text_fp_div_by_zero);
    EXPECT_EQ(Error_of([&] { Store(zero / zero); }), Text_fp_invalid);
    EXPECT_EQ(Error_of([&] { Store(std::sqrt(-one)); }), Text_fp_invalid);
    // Too large for the double it is stored into, though finite in extended.
    EXPECT_EQ(Error_of([&] { Store(huge * huge); }), Text_fp_overflow);
    EXPECT_EQ(Error_of([&] { Store_float(big); }), Text_fp_overflow);
    // An infinity made by a division by zero then met in an invalid operation:
    // the division is the first fault and the one reported.
    EXPECT_EQ(Error_of([&] { Store(one / zero - one / zero); }), Text_fp_div_by_zero);
    // The flags are cleared once the error is raised.
    EXPECT_EQ(Fp_flags() & Fp_fault_flags, 0u);
}

TEST_F(Numerics, DoubleArithmeticFaultsCountToo) {
    volatile double zero = 0.0, one = 1.0;
    EXPECT_EQ(Error_of([&] { volatile double q = one / zero; (void)q; Fp_check(); }), Text_fp_div_by_zero);
}

TEST_F(Numerics, UnderflowDenormalsAndInexactResultsAreSilent) {
    volatile ext tiny = 1e-320L, third = 1.0L / 3.0L, small = 1e-4000L;
    double d = 0;
    EXPECT_EQ(Error_of([&] { d = Store(tiny); }), "");
    EXPECT_GT(d, 0.0);  // a denormal double
    EXPECT_EQ(Error_of([&] { d = Store(small * small); }), "");
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(Error_of([&] { d = Store(third); }), "");
}

TEST_F(Numerics, GuardedIntegersAndRangeErrors) {
    EXPECT_EQ(Checked_add(2147483646, 1), 2147483647);
    EXPECT_EQ(Error_of([] { Checked_add(2147483647, 1); }), Text_int_overflow);
    EXPECT_EQ(Error_of([] { Checked_mul(65536, 32768); }), Text_int_overflow);
    EXPECT_EQ(Error_of([] { Raise_range_error(); }), Text_range_error);
    EXPECT_STREQ(Text_range_error, "Erreur de vérification d'étendue");
    EXPECT_STREQ(Text_int_overflow, "Débordement d'entier");
    EXPECT_STREQ(Text_fp_invalid, "Opération en virgule flottante incorrecte");
    EXPECT_STREQ(Text_fp_div_by_zero, "Division par zéro en virgule flottante");
    EXPECT_STREQ(Text_fp_overflow, "Débordement en virgule flottante");
}

