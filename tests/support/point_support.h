// SPDX-License-Identifier: GPL-3.0-or-later
// Comparing operating points in the tests: solved alike, and the 14 numbers
// of the field table the same to the bit.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "model/solver.h"

namespace zantroc {

inline std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

inline void Expect_same_point(const Operating_point& a, const Operating_point& b) {
    EXPECT_EQ(a.Solved, b.Solved);
    for (const Operating_point_field& f : Operating_point_fields)
        EXPECT_EQ(Bits(a.*f.member), Bits(b.*f.member)) << f.name;
}

}  // namespace zantroc
