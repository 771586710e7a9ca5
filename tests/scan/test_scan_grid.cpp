// SPDX-License-Identifier: GPL-3.0-or-later
// The grid of a scan: the pairs its two ranges span, their numbering in scan
// order and back, empty ranges.
#include <gtest/gtest.h>

#include <cstdint>

#include "scan/scan_grid.h"
#include "scan_support.h"

namespace zantroc {
namespace {

TEST(ScanGrid, CountsOfTheRangesBothEndsIncluded) {
    const struct {
        int min_nD, max_nD, min_E, max_E;
        unsigned densities;
        std::uint64_t energies;
    } cases[] = {
        {10, 20, 15, 70, 11, 56},             // the start-up settings
        {7, 7, 3, 3, 1, 1},                   // one pair
        {8, 7, 3, 9, 0, 7},                   // a lower density bound above the upper one
        {3, 9, 8, 7, 7, 0},                   // the same for the energies
        {0, 255, 0, 65535, 256, 65536},       // the whole width of both fields
        {255, 0, 65535, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const Scan_grid g(Settings(c.min_nD, c.max_nD, c.min_E, c.max_E));
        SCOPED_TRACE(testing::Message() << c.min_nD << ".." << c.max_nD << " " << c.min_E << ".." << c.max_E);
        EXPECT_EQ(g.Densities(), c.densities);
        EXPECT_EQ(g.Energies(), c.energies);
        EXPECT_EQ(g.Count(), c.densities * c.energies);
    }
}

TEST(ScanGrid, PairsInScanOrderAndTheirIndexBack) {
    const Scan_grid g(Settings(3, 4, 7, 9));
    const int ns[] = {3, 3, 3, 4, 4, 4}, es[] = {7, 8, 9, 7, 8, 9};
    ASSERT_EQ(g.Count(), 6u);
    for (std::uint64_t i = 0; i < 6; ++i) {
        const Scan_pair p = g.Pair(i);
        EXPECT_EQ(p.n, ns[i]);
        EXPECT_EQ(p.e, es[i]);
        EXPECT_EQ(g.n_of(i), ns[i]);
        EXPECT_EQ(g.e_of(i), es[i]);
        EXPECT_EQ(p.nD, ns[i] * 1e19);
        EXPECT_EQ(p.E_inj, es[i] * 1000.0);
        EXPECT_EQ(g.Index(p.n, p.e), i);
    }
    for (const auto& [n, e] : {std::pair{2, 7}, {5, 7}, {3, 6}, {3, 10}}) EXPECT_EQ(g.Index(n, e), std::nullopt) << n << ' ' << e;
    // The last pair of the widest grid: its energy in 10 eV still exact.
    const Scan_grid wide(Settings(0, 255, 0, 65535));
    const Scan_pair last = wide.Pair(wide.Count() - 1);
    EXPECT_EQ(last.n, 255);
    EXPECT_EQ(last.e, 65535);
    EXPECT_EQ(last.E_inj, 65535000.0);
    EXPECT_EQ(wide.Index(255, 65535), wide.Count() - 1);
}

}  // namespace
}  // namespace zantroc
