// SPDX-License-Identifier: GPL-3.0-or-later
// The front of two objectives against the definition applied to every pair
// of points, on seeded random sets full of ties, and on cases made by hand
// for the rules of ties; the knee on fronts whose farthest point is known.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "search/front.h"

namespace zantroc {
namespace {

using Values = std::vector<std::array<double, 2>>;

// Every point beaten by no other, by the definition, in the front's order.
std::vector<std::size_t> Brute_front(const Values& v, const Front_directions& up) {
    auto better = [&](double a, double b, bool max) { return max ? a > b : a < b; };
    auto no_worse = [&](double a, double b, bool max) { return max ? a >= b : a <= b; };
    std::vector<std::size_t> front;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (std::isnan(v[i][0]) || std::isnan(v[i][1])) continue;
        bool beaten = false;
        for (std::size_t j = 0; j < v.size() && !beaten; ++j)
            beaten = no_worse(v[j][0], v[i][0], up[0]) && no_worse(v[j][1], v[i][1], up[1]) &&
                     (better(v[j][0], v[i][0], up[0]) || better(v[j][1], v[i][1], up[1]));
        if (!beaten) front.push_back(i);
    }
    // Ordered by the first value, the second, the index.
    std::stable_sort(front.begin(), front.end(), [&](std::size_t a, std::size_t b) {
        return v[a][0] != v[b][0] ? v[a][0] < v[b][0] : v[a][1] < v[b][1];
    });
    return front;
}

const Front_directions Directions[] = {{true, true}, {true, false}, {false, true}, {false, false}};

TEST(Front, EqualsTheDefinitionOnSeededRandomSets) {
    std::mt19937_64 rng(20270102);
    int cases = 0;
    for (int size : {0, 1, 2, 3, 10, 100, 1000})
        for (int levels : {3, 20, 1 << 30})  // many ties, some, almost none
            for (int repeat = 0; repeat < 5; ++repeat) {
                std::uniform_int_distribution<int> level(0, levels);
                Values v(size);
                for (auto& p : v) p = {level(rng) * 0.25 - 2, level(rng) * 0.5 - 3};
                for (const auto& up : Directions) {
                    SCOPED_TRACE(testing::Message() << size << " points, " << levels << " levels, max " << up[0]
                                                    << up[1] << ", repeat " << repeat);
                    const std::vector<std::size_t> front = Front_of(v, up);
                    EXPECT_EQ(front, Brute_front(v, up));
                    for (std::size_t i : front)
                        for (std::size_t j = 0; j < v.size(); ++j) EXPECT_FALSE(Beats(v[j], v[i], up));
                    ++cases;
                }
            }
    EXPECT_EQ(cases, 7 * 3 * 5 * 4);
}

struct Tie_case {
    const char* name;
    Values values;
    Front_directions up;
    std::vector<std::size_t> front;
};

TEST(Front, TiesByTheRules) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Tie_case cases[] = {
        // Equal on the first, better on the second: beats.
        {"tie on the first", {{1, 5}, {1, 4}}, {true, true}, {0}},
        {"tie on the first, second minimised", {{1, 5}, {1, 4}}, {true, false}, {1}},
        // Equal on the second, better on the first: beats.
        {"tie on the second", {{2, 4}, {1, 4}}, {true, true}, {0}},
        {"tie on the second, first minimised", {{2, 4}, {1, 4}}, {false, true}, {1}},
        // Equal on both: neither beats, both stay, in the order given.
        {"equal on both", {{1, 4}, {1, 4}}, {true, true}, {0, 1}},
        {"equal on both, beaten together", {{1, 4}, {1, 4}, {2, 4}}, {true, true}, {2}},
        {"equal pair and a trade-off", {{3, 1}, {1, 4}, {1, 4}}, {true, true}, {1, 2, 0}},
        // A trade-off: all stay, ordered by the first objective.
        {"trade-off", {{3, 1}, {1, 3}, {2, 2}}, {true, true}, {1, 2, 0}},
        {"trade-off, minimised both", {{3, 1}, {1, 3}, {2, 2}, {3, 3}}, {false, false}, {1, 2, 0}},
        // Max Q against min V: the bigger reactor must give more Q.
        {"Q against V", {{1.0, 10}, {1.5, 20}, {1.2, 30}, {2.0, 40}}, {true, false}, {0, 1, 3}},
        // -0 and +0 are one value.
        {"signed zeros", {{0.0, 1}, {-0.0, 1}}, {true, true}, {0, 1}},
        {"not a number", {{nan, 9}, {1, nan}, {0, 0}}, {true, true}, {2}},
        {"one point", {{7, 7}}, {false, true}, {0}},
        {"none", {}, {true, true}, {}},
    };
    for (const Tie_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Front_of(c.values, c.up), c.front);
    }
}

TEST(Front, KneeIsTheFarthestFromTheLineThroughTheEnds) {
    // On the unit square's scale: (0,0) .. (1,1) with (0.2, 0.8) far above
    // the diagonal and (0.6, 0.7) nearer it.
    const Values v{{0, 0}, {0.6, 0.7}, {0.2, 0.8}, {1, 1}};
    EXPECT_EQ(Front_knee(v, {0, 2, 1, 3}), 2u);
    // Spans do not weigh: the same front in W and m^3.
    Values scaled;
    for (const auto& p : v) scaled.push_back({p[0] * 1e9, p[1] * 1e-3});
    EXPECT_EQ(Front_knee(scaled, {0, 2, 1, 3}), 2u);
    // Two points, or one: the first.
    EXPECT_EQ(Front_knee(v, {1, 3}), 1u);
    EXPECT_EQ(Front_knee(v, {3}), 3u);
    // All on the line: the first of equals (distance 0 everywhere).
    EXPECT_EQ(Front_knee(Values{{0, 0}, {1, 1}, {2, 2}}, {0, 1, 2}), 0u);
}

}  // namespace
}  // namespace zantroc
