// SPDX-License-Identifier: GPL-3.0-or-later
// What a lattice search holds: the set of evaluated points in about 16 bytes
// a point and never much more than a bit per point of the domain, the scores
// of the points that count given back as kept, and rounds of bounded size on
// a domain of a hundred million points and more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "search/lattice_cache.h"
#include "search/lattice_search.h"

namespace zantroc {
namespace {

struct Set_case {
    const char* name;
    std::uint64_t size;
    std::uint64_t count, stride;  // numbers 0, stride, 2 stride, ... (count of them), each modulo size
    bool dense;                   // a bit a number at the end
};

std::uint64_t Bits_bytes(std::uint64_t size) { return (size + 63) / 64 * 8; }

TEST(NumberSet, HoldsWhatWasInsertedInTheSmallerForm) {
    const Set_case cases[] = {
        {"SmallDomainBitsFromTheStart", 5000, 3000, 7, true},
        {"SparseInAHugeDomain", std::uint64_t{1} << 42, 20000, 219902325555ULL, false},
        {"DenseInAMillion", 1000000, 300000, 3, true},
        {"EveryNumberOfALargeDomain", 200000, 200000, 1, true},
        {"ALastNumberAtTheTop", 1000003, 2, 1000002, false},
    };
    for (const Set_case& c : cases) {
        SCOPED_TRACE(c.name);
        Number_set set(c.size);
        std::set<std::uint64_t> expected;
        std::vector<std::uint64_t> inserted;
        for (std::uint64_t k = 0; k < c.count; ++k) {
            const std::uint64_t v = k * c.stride % c.size;
            EXPECT_EQ(set.Insert(v), expected.insert(v).second) << v;
            inserted.push_back(v);
        }
        EXPECT_EQ(set.Count(), expected.size());
        EXPECT_EQ(set.Dense(), c.dense);
        // A second insertion changes nothing.
        for (std::uint64_t v : inserted) ASSERT_FALSE(set.Insert(v)) << v;
        EXPECT_EQ(set.Count(), expected.size());
        for (std::uint64_t v : inserted) ASSERT_TRUE(set.Contains(v)) << v;
        // Numbers beside those inserted are not held unless inserted.
        for (std::uint64_t v : inserted)
            for (std::uint64_t w : {v + 1, v + 2})
                if (w < c.size) {
                    ASSERT_EQ(set.Contains(w), expected.count(w) == 1) << w;
                }
        // The room: at most 8 KiB, 32 bytes a number or the bits.
        const std::uint64_t bound = std::max<std::uint64_t>(8192, std::min(32 * set.Count(), Bits_bytes(c.size)));
        EXPECT_LE(set.Bytes(), bound);
        if (c.dense) {
            EXPECT_EQ(set.Bytes(), Bits_bytes(c.size));
        }
    }
}

// A mark (a point over a limit) is kept on the number itself: it survives
// the table's growth and its change to bits, is seen only where it was
// set, and takes no entry of its own (a set of marked numbers is no larger
// in a table than one without marks).
TEST(NumberSet, KeepsEachMarkThroughGrowthAndTheChangeToBits) {
    const Set_case cases[] = {
        {"BitsFromTheStart", 5000, 3000, 7, true},
        {"ATableThatGrowsIntoBits", 200000, 150000, 1, true},
        {"ATableInAHugeDomain", std::uint64_t{1} << 42, 20000, 219902325555ULL, false},
    };
    for (const Set_case& c : cases) {
        SCOPED_TRACE(c.name);
        Number_set set(c.size), unmarked(c.size);
        std::set<std::uint64_t> marked;
        std::vector<std::uint64_t> inserted;
        for (std::uint64_t k = 0; k < c.count; ++k) {
            const std::uint64_t v = k * c.stride % c.size;
            set.Insert(v), unmarked.Insert(v);
            inserted.push_back(v);
            // Every third number, marked at once or (every sixth) later.
            if (k % 3 == 0 && k % 6 != 0) set.Mark(v), marked.insert(v);
        }
        for (std::uint64_t k = 0; k < c.count; k += 6) set.Mark(inserted[k]), marked.insert(inserted[k]);
        EXPECT_EQ(set.Dense(), c.dense);
        EXPECT_EQ(set.Count(), unmarked.Count());
        for (std::uint64_t v : inserted) {
            ASSERT_TRUE(set.Contains(v)) << v;
            ASSERT_EQ(set.Marked(v), marked.count(v) == 1) << v;
        }
        // Numbers not held are not marked.
        for (std::uint64_t v : inserted) {
            if (v + 1 < c.size && !set.Contains(v + 1)) {
                ASSERT_FALSE(set.Marked(v + 1)) << v + 1;
            }
        }
        if (!c.dense) {
            EXPECT_EQ(set.Bytes(), unmarked.Bytes());
        } else {
            EXPECT_EQ(set.Bytes(), 2 * Bits_bytes(c.size));
        }
    }
}

TEST(LatticeCache, GivesBackEachPointsScoreAndOnlyThoseThatCount) {
    // An empty box between two others; the last one of four coordinates.
    const std::vector<Lattice_box> boxes{Lattice_box{{10, 0, 0, 0}, {200, 3, 255, 3000}},
                                         Lattice_box{{5, 0, 9, 0}, {5, 0, 8, 0}},
                                         Lattice_box{{0, 0, 0, 65535}, {255, 255, 255, 65535}}};
    Lattice_cache cache(boxes);
    const std::vector<std::pair<Lattice_point, Lattice_score>> points{
        {Lattice_point{0, {10, 0, 0, 0}}, Lattice_score{true, 1.5}},
        {Lattice_point{0, {200, 3, 255, 3000}}, Lattice_score{}},
        {Lattice_point{0, {11, 2, 100, 2999}}, Lattice_score{true, -2}},
        {Lattice_point{2, {0, 0, 0, 65535}}, Lattice_score{true, 0.25}},
        {Lattice_point{2, {255, 255, 255, 65535}}, Lattice_score{true, 7}},
        {Lattice_point{2, {17, 200, 3, 65535}}, Lattice_score{}},
    };
    for (const auto& [p, s] : points) {
        EXPECT_FALSE(cache.Find(p));
        EXPECT_TRUE(cache.Insert(p));
        EXPECT_FALSE(cache.Insert(p));
        cache.Keep(p, s);
    }
    EXPECT_EQ(cache.Evaluated(), points.size());
    std::vector<std::pair<Lattice_point, Lattice_score>> counted;
    for (const auto& [p, s] : points) {
        const std::optional<Lattice_score> found = cache.Find(p);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->counts, s.counts);
        EXPECT_EQ(found->objective, s.objective);
        if (s.counts) counted.emplace_back(p, s);
    }
    // The points beside them were not evaluated.
    EXPECT_FALSE(cache.Find(Lattice_point{0, {10, 0, 0, 1}}));
    EXPECT_FALSE(cache.Find(Lattice_point{2, {254, 255, 255, 65535}}));
    auto back = cache.Counted();
    std::sort(back.begin(), back.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ASSERT_EQ(back.size(), counted.size());
    std::sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = 0; k < back.size(); ++k) {
        EXPECT_EQ(back[k].first, counted[k].first) << k;
        EXPECT_TRUE(back[k].second.counts);
        EXPECT_EQ(back[k].second.objective, counted[k].second.objective);
    }
}

// The search on domains too large for one round, the evaluation a formula:
// every round within its bound, every point evaluated once.
struct Huge_case {
    const char* name;
    std::vector<Lattice_box> boxes;
    std::function<Lattice_score(const Lattice_point&)> f;
    std::uint64_t at_most;   // points evaluated
    std::optional<Lattice_point> best;
};

TEST(LatticeSearchMemory, RoundsStayBoundedOnHugeDomains) {
    // Radius 10 to 200, density steps 0 to 255, energy steps 0 to 3000: a
    // hundred and forty-six million points.
    const Lattice_box hostile{{10, 0, 0, 0}, {200, 0, 255, 3000}};
    const Huge_case cases[] = {
        // A hill whose top is inside: the first sampling is capped, then the
        // pattern search climbs.
        {"HillInAHugeBox",
         {hostile},
         [](const Lattice_point& p) {
             const double a = (p.x[0] - 90) / 8.0, n = p.x[2] - 40.0, e = (p.x[3] - 1200) / 40.0;
             return Lattice_score{true, 10 - 0.01 * (a * a + n * n + e * e)};
         },
         2 * 65536 + 50000, Lattice_point{0, {90, 0, 40, 1200}}},
        // Four boxes (two configurations, two scalings): each capped.
        {"FourHugeBoxes",
         {hostile, hostile, hostile, hostile},
         [](const Lattice_point& p) {
             const double n = p.x[2] - 100.0, e = (p.x[3] - 2000) / 40.0;
             return Lattice_score{true, p.box - 0.01 * (n * n + e * e)};
         },
         4 * 2 * 65536 + 50000, Lattice_point{3, {10, 0, 100, 2000}}},
        // Nothing counts: every point of two million is evaluated, level by
        // level of the sampling, in rounds of at most the bound.
        {"NothingCountsInTwoMillion",
         {Lattice_box{{10, 0, 0, 0}, {29, 0, 99, 999}}},
         [](const Lattice_point&) { return Lattice_score{}; },
         2000000, std::nullopt},
    };
    for (const Huge_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t size = 0;
        std::vector<std::uint64_t> first;  // each box's first place in the lattice's order
        for (const Lattice_box& b : c.boxes) first.push_back(size), size += b.Size();
        std::vector<bool> seen(size, false);
        std::uint64_t largest = 0, evaluated = 0, twice = 0;
        const Lattice_search_result r =
            Lattice_search(c.boxes, [&](const std::vector<Lattice_point>& points, std::vector<Lattice_score>& scores,
                                        unsigned, Lattice_lookahead*) {
                largest = std::max<std::uint64_t>(largest, points.size());
                for (std::size_t k = 0; k < points.size(); ++k) {
                    const Lattice_box& b = c.boxes[points[k].box];
                    std::uint64_t v = 0;
                    for (int d = 0; d < Lattice_dimensions; ++d)
                        v = v * static_cast<std::uint64_t>(b.hi[d] - b.lo[d] + 1) + (points[k].x[d] - b.lo[d]);
                    v += first[points[k].box];
                    if (seen[v]) ++twice;
                    seen[v] = true;
                    scores[k] = c.f(points[k]);
                }
                evaluated += points.size();
            });
        EXPECT_LE(largest, Lattice_round_points);
        EXPECT_EQ(twice, 0u);
        EXPECT_EQ(r.evaluated, evaluated);
        EXPECT_EQ(r.size, size);
        EXPECT_LE(r.evaluated, c.at_most);
        ASSERT_EQ(r.best.has_value(), c.best.has_value());
        if (!c.best) {
            EXPECT_EQ(r.evaluated, size);
            EXPECT_GE(r.rounds, size / Lattice_round_points);
            continue;
        }
        EXPECT_EQ(*r.best, *c.best);
        EXPECT_TRUE(r.local_maximum);
    }
}

}  // namespace
}  // namespace zantroc
