// SPDX-License-Identifier: GPL-3.0-or-later
// The search for a front on landscapes whose front is known by evaluating
// every point: the front of the points it evaluated is that front, point
// for point, each point evaluated once and in rounds counted from 1.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "search/front.h"
#include "search/front_search.h"

#include <algorithm>

namespace zantroc {
namespace {

using Landscape = std::function<Front_score(const Lattice_point&)>;

struct Front_search_case {
    const char* name;
    std::vector<Lattice_box> boxes;
    Landscape f;
    int slice_objective;  // the one the slice alone sets
};

void PrintTo(const Front_search_case& c, std::ostream* os) { *os << c.name; }

// The front's points of the points given, by their values made to be maximised.
std::set<Lattice_point> Front_points(const std::vector<std::pair<Lattice_point, Front_score>>& points) {
    std::vector<std::array<double, 2>> values;
    std::vector<Lattice_point> counted;
    for (const auto& [p, s] : points)
        if (s.counts) values.push_back(s.up), counted.push_back(p);
    std::set<Lattice_point> front;
    for (std::size_t k : Front_of(values, {true, true})) front.insert(counted[k]);
    return front;
}

class FrontSearch : public testing::TestWithParam<Front_search_case> {};

TEST_P(FrontSearch, FindsTheExhaustiveFront) {
    const Front_search_case& c = GetParam();
    std::vector<std::pair<Lattice_point, Front_score>> all;
    Evaluate_every_point(c.boxes, [&](const std::vector<Lattice_point>& points, std::vector<Lattice_score>&, unsigned,
                                          Lattice_lookahead*) {
        for (const Lattice_point& p : points) all.emplace_back(p, c.f(p));
    });
    const std::set<Lattice_point> expected = Front_points(all);
    ASSERT_GE(expected.size(), 3u) << "a front, not a best point";
    std::vector<std::pair<Lattice_point, Front_score>> seen;
    std::set<Lattice_point> once;
    unsigned last_round = 0;
    const Front_search_result r =
        Slice_front_search(c.boxes, [&](const std::vector<Lattice_point>& points, std::vector<Front_score>& scores,
                                  unsigned round, Lattice_lookahead*) {
            EXPECT_EQ(round, last_round + 1);
            last_round = round;
            ASSERT_EQ(scores.size(), points.size());
            for (std::size_t k = 0; k < points.size(); ++k) {
                EXPECT_TRUE(once.insert(points[k]).second) << "evaluated twice";
                scores[k] = c.f(points[k]);
                seen.emplace_back(points[k], scores[k]);
            }
        }, c.slice_objective);
    EXPECT_EQ(r.size, all.size());
    EXPECT_EQ(r.evaluated, seen.size());
    EXPECT_EQ(Front_points(seen), expected);
    // Each slice's search walks every column of its planes (a few points a
    // column): a third of the points at most, not every one.
    EXPECT_LT(r.evaluated, all.size() / 3) << "a search, not every point";
}

// Every point once, in the lattice's order (box, then coordinates, the last
// fastest), in full rounds but the last; and while a round is evaluated, the
// next one's points offered in its order, all of them by its last score.
TEST(FrontSearch, EveryPointInOrderTheNextRoundOffered) {
    const std::vector<Lattice_box> boxes{Lattice_box{{1, 0, 0, 0}, {1, 0, 399, 299}}, Lattice_box{{1, 0, 2, 0}, {1, 0, 1, 9}},
                                         Lattice_box{{0, 0, 0, 0}, {1, 1, 99, 99}}};
    std::vector<std::vector<Lattice_point>> rounds, offered;
    const std::uint64_t count = Evaluate_every_point(
        boxes, [&](const std::vector<Lattice_point>& points, std::vector<Lattice_score>& scores, unsigned round,
                   Lattice_lookahead* look) {
            EXPECT_EQ(round, rounds.size() + 1);
            EXPECT_EQ(scores.size(), points.size());
            rounds.push_back(points);
            offered.emplace_back();
            std::vector<Lattice_point> likely;
            for (const Lattice_point& p : points) {
                likely.clear();
                look->Scored(p, Lattice_score{}, likely);
                offered.back().insert(offered.back().end(), likely.begin(), likely.end());
            }
        });
    std::vector<Lattice_point> expected;
    for (int b : {0, 2})
        for (int i = boxes[b].lo[0]; i <= boxes[b].hi[0]; ++i)
            for (int j = boxes[b].lo[1]; j <= boxes[b].hi[1]; ++j)
                for (int k = boxes[b].lo[2]; k <= boxes[b].hi[2]; ++k)
                    for (int l = boxes[b].lo[3]; l <= boxes[b].hi[3]; ++l) expected.push_back(Lattice_point{b, {i, j, k, l}});
    ASSERT_EQ(count, expected.size());
    ASSERT_EQ(rounds.size(), (expected.size() + Lattice_round_points - 1) / Lattice_round_points);
    std::vector<Lattice_point> all;
    for (std::size_t r = 0; r < rounds.size(); ++r) {
        if (r + 1 < rounds.size()) {
            EXPECT_EQ(rounds[r].size(), Lattice_round_points);
        }
        all.insert(all.end(), rounds[r].begin(), rounds[r].end());
        EXPECT_EQ(offered[r], r + 1 < rounds.size() ? rounds[r + 1] : std::vector<Lattice_point>{}) << "round " << r + 1;
    }
    EXPECT_EQ(all, expected);
}

// Q-like: a hill in the pair's plane whose top rises with the radius up to
// rp 39, then falls; the volume grows with the radius.
Front_score Q_against_volume(const Lattice_point& p) {
    const double rp = p.x[0], dn = p.x[2] - (20 - 0.1 * rp), de = (p.x[3] - (30 + 0.5 * rp)) / 3.0;
    const double top = 2 - 0.002 * (rp - 39) * (rp - 39);
    if (dn * dn + de * de > 150) return Front_score{};  // not admitted
    return Front_score{true, {top - 0.01 * (dn * dn + de * de), -rp * rp * rp}};
}

// The volume first, minimised, against a hill whose top moves along the
// energy with the radius and falls past rp 30.
Front_score Volume_against_hill(const Lattice_point& p) {
    const double rp = p.x[0], dn = p.x[2] - 12, de = (p.x[3] - (40 + rp)) / 4.0;
    return Front_score{true, {-rp * rp, 1 + 0.01 * std::min(rp, 30.0) - 0.001 * (dn * dn + de * de)}};
}

// The slices' searches decide from their rounds' scores alone: an
// evaluation that solves ahead what the group's lookahead offers (after each
// score of the round, in a seeded random order, the next one offered, its
// score reported as the problem's objective's) leaves every round as it was,
// and some of the rounds' points were solved ahead.
TEST(FrontSearch, TheSameRoundsWhateverIsSolvedAhead) {
    // Fewer slices than the cases above: each is searched twice here. The
    // slice's objective the second (the problem's objective told to the
    // slices) and the first (only whether a point counts).
    const Front_search_case cases[] = {
        {"QAgainstVolume", {Lattice_box{{34, 0, 5, 20}, {44, 0, 40, 120}}}, Q_against_volume, 1},
        {"VolumeAgainstHill", {Lattice_box{{26, 0, 5, 20}, {31, 1, 40, 120}}}, Volume_against_hill, 0},
    };
    for (const Front_search_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<Lattice_point>> plain, ahead_rounds;
        Slice_front_search(c.boxes, [&](const std::vector<Lattice_point>& points, std::vector<Front_score>& scores, unsigned,
                                        Lattice_lookahead*) {
            plain.push_back(points);
            for (std::size_t k = 0; k < points.size(); ++k) scores[k] = c.f(points[k]);
        }, c.slice_objective);
        std::mt19937 random(7);
        std::set<Lattice_point> evaluated;
        std::map<Lattice_point, Front_score> ahead;
        std::size_t hits = 0;
        const auto first = [](const Front_score& s) { return Lattice_score{s.counts, s.counts ? s.up[0] : 0}; };
        Slice_front_search(c.boxes, [&](const std::vector<Lattice_point>& points, std::vector<Front_score>& scores, unsigned,
                                        Lattice_lookahead* look) {
            ASSERT_NE(look, nullptr);
            ahead_rounds.push_back(points);
            const std::set<Lattice_point> round(points.begin(), points.end());
            std::vector<Lattice_point> offered, likely;
            auto report = [&](const Lattice_point& p, const Front_score& s) {
                likely.clear();
                look->Scored(p, first(s), likely);
                for (const Lattice_point& q : likely) {
                    EXPECT_FALSE(evaluated.count(q) || round.count(q)) << "offered a point evaluated or asked";
                    EXPECT_TRUE(c.boxes[q.box].Holds(q.x)) << "offered a point outside the boxes";
                }
                offered.insert(offered.end(), likely.begin(), likely.end());
            };
            std::vector<std::size_t> order(points.size());
            for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
            std::shuffle(order.begin(), order.end(), random);
            for (std::size_t k = 0; k < points.size(); ++k) {
                scores[k] = c.f(points[k]);
                if (ahead.erase(points[k])) ++hits, report(points[k], scores[k]);
            }
            for (std::size_t k : order) {
                report(points[k], scores[k]);
                while (!offered.empty()) {
                    const Lattice_point q = offered.back();
                    offered.pop_back();
                    if (ahead.count(q) || round.count(q)) continue;
                    ahead.emplace(q, c.f(q));
                    report(q, c.f(q));
                    break;
                }
            }
            evaluated.insert(points.begin(), points.end());
        }, c.slice_objective);
        EXPECT_EQ(ahead_rounds, plain);
        EXPECT_GT(hits, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Landscapes, FrontSearch,
    testing::Values(Front_search_case{"QAgainstVolume", {Lattice_box{{20, 0, 5, 20}, {60, 0, 40, 120}}}, Q_against_volume, 1},
                    Front_search_case{"VolumeAgainstHill", {Lattice_box{{20, 0, 5, 20}, {40, 2, 40, 120}}},
                                      Volume_against_hill, 0},
                    Front_search_case{"TwoBoxes",
                                      {Lattice_box{{20, 0, 5, 20}, {60, 0, 40, 120}},
                                       Lattice_box{{20, 0, 5, 20}, {40, 0, 30, 80}}},
                                      [](const Lattice_point& p) {
                                          Front_score s = Q_against_volume(p);
                                          if (p.box == 1) s.up[0] -= 0.05, s.up[1] *= 0.5;  // a smaller, worse design
                                          return s;
                                      },
                                      1}),
    [](const testing::TestParamInfo<Front_search_case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zantroc
