// SPDX-License-Identifier: GPL-3.0-or-later
// The lattice search on landscapes whose best point is known by evaluating
// every point: it finds that point (the first in the lattice's order among
// equals), evaluates each point once and only inside the boxes, and fewer
// than all of them where nothing settles alone. The search walks every
// column of every plane (a few points each, at the top and the foot of its
// run of points that count), so its share is at least a few points per
// column; a root met alone among points that do not count makes it
// evaluate every point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "search/lattice_search.h"

namespace zantroc {
namespace {

using Landscape = std::function<Lattice_score(const Lattice_point&)>;

Lattice_box Box(std::array<int, 4> lo, std::array<int, 4> hi) { return Lattice_box{lo, hi}; }

Lattice_score Counts(double v) { return Lattice_score{true, v}; }

struct Search_case {
    const char* name;
    std::vector<Lattice_box> boxes;
    Landscape f;
    double max_share;  // of the points, at most evaluated
};

void PrintTo(const Search_case& c, std::ostream* os) { *os << c.name; }

// The best point by evaluating all of them, in the lattice's order.
std::optional<Lattice_point> Exhaustive_best(const Search_case& c, std::uint64_t& count) {
    std::optional<Lattice_point> best;
    Lattice_score best_score;
    count = 0;
    for (int b = 0; b < static_cast<int>(c.boxes.size()); ++b) {
        const Lattice_box& x = c.boxes[b];
        if (x.Size() == 0) continue;
        for (int i = x.lo[0]; i <= x.hi[0]; ++i)
            for (int j = x.lo[1]; j <= x.hi[1]; ++j)
                for (int k = x.lo[2]; k <= x.hi[2]; ++k)
                    for (int l = x.lo[3]; l <= x.hi[3]; ++l) {
                        const Lattice_point p{b, {i, j, k, l}};
                        const Lattice_score s = c.f(p);
                        ++count;
                        if (!best || Better(p, s, *best, best_score)) best = p, best_score = s;
                    }
    }
    if (best && !best_score.counts) best.reset();
    return best;
}

class LatticeSearch : public testing::TestWithParam<Search_case> {};

TEST_P(LatticeSearch, FindsTheExhaustiveBestEvaluatingEachPointOnce) {
    const Search_case& c = GetParam();
    std::uint64_t all = 0;
    const std::optional<Lattice_point> expected = Exhaustive_best(c, all);
    std::set<Lattice_point> seen;
    unsigned last_round = 0;
    const Lattice_search_result r =
        Lattice_search(c.boxes, [&](const std::vector<Lattice_point>& points, std::vector<Lattice_score>& scores,
                                    unsigned round, Lattice_lookahead*) {
            EXPECT_EQ(round, last_round + 1);
            last_round = round;
            ASSERT_EQ(scores.size(), points.size());
            for (std::size_t k = 0; k < points.size(); ++k) {
                EXPECT_TRUE(seen.insert(points[k]).second) << "evaluated twice";
                EXPECT_TRUE(c.boxes[points[k].box].Holds(points[k].x)) << "outside its box";
                scores[k] = c.f(points[k]);
            }
        });
    EXPECT_EQ(r.size, all);
    EXPECT_EQ(r.evaluated, seen.size());
    EXPECT_EQ(r.rounds, last_round);
    ASSERT_EQ(r.best.has_value(), expected.has_value());
    if (!expected) {
        EXPECT_EQ(r.evaluated, all) << "no point counts: every point is evaluated";
        return;
    }
    EXPECT_EQ(*r.best, *expected) << "box " << r.best->box << " at " << r.best->x[0] << "," << r.best->x[1] << ","
                                  << r.best->x[2] << "," << r.best->x[3];
    EXPECT_TRUE(r.local_maximum);
    EXPECT_LE(static_cast<double>(r.evaluated), c.max_share * static_cast<double>(all)) << r.evaluated << " of " << all;
}

// An evaluation that solves ahead whatever the search's lookahead offers,
// as a pool with idle threads would: the round's answers reported in a
// seeded random order, those solved ahead in an earlier round at once, and
// after each answer a point or two of those offered solved and reported as
// well. It records the rounds as the search asked them.
struct Solving_ahead {
    Solving_ahead(const Landscape& f, unsigned seed) : f(f), random(seed) {}
    const Landscape& f;
    std::mt19937 random;
    std::vector<std::vector<Lattice_point>> rounds;
    std::set<Lattice_point> evaluated;                 // by the rounds so far
    std::map<Lattice_point, Lattice_score> ahead;      // solved ahead, not asked yet
    std::uint64_t hits = 0, offered = 0;

    void operator()(const std::vector<Lattice_point>& points, std::vector<Lattice_score>& scores, Lattice_lookahead* look) {
        rounds.push_back(points);
        const std::set<Lattice_point> round(points.begin(), points.end());
        std::deque<Lattice_point> queue;
        std::vector<Lattice_point> likely;
        auto report = [&](const Lattice_point& p, const Lattice_score& s) {
            likely.clear();
            look->Scored(p, s, likely);
            for (const Lattice_point& q : likely) {
                ++offered;
                // What is offered is neither evaluated nor in the round: it
                // could only be solved twice.
                EXPECT_FALSE(evaluated.count(q)) << "offered a point evaluated before";
                EXPECT_FALSE(round.count(q)) << "offered a point of the round";
                queue.push_back(q);
            }
        };
        std::vector<std::size_t> order(points.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::shuffle(order.begin(), order.end(), random);
        for (std::size_t k = 0; k < points.size(); ++k) {
            const auto it = ahead.find(points[k]);
            scores[k] = it != ahead.end() ? it->second : f(points[k]);
            if (it != ahead.end()) {
                ++hits;
                ahead.erase(it);
                report(points[k], scores[k]);
            }
        }
        for (std::size_t k : order) {
            report(points[k], scores[k]);
            for (int idle = std::uniform_int_distribution<int>(0, 2)(random); idle > 0 && !queue.empty(); --idle) {
                const Lattice_point q = queue.front();
                queue.pop_front();
                if (ahead.count(q) || round.count(q)) continue;
                const Lattice_score s = f(q);
                ahead.emplace(q, s);
                report(q, s);
            }
        }
        evaluated.insert(points.begin(), points.end());
    }
};

// The search's decisions come from its rounds' scores alone: solving ahead
// whatever it suggests, in any order, changes no round (its points and
// their order) and no result. And the suggestions are worth something on
// every landscape, one sampled level after level where none counts too:
// some points of the rounds were solved ahead.
TEST_P(LatticeSearch, TheSameRoundsWhateverIsSolvedAhead) {
    const Search_case& c = GetParam();
    // A domain of millions of points takes seconds to search thrice; the
    // smaller ones cross every phase.
    std::uint64_t size = 0;
    for (const Lattice_box& b : c.boxes) size += b.Size();
    if (size > 200000) GTEST_SKIP() << size << " points";
    std::vector<std::vector<Lattice_point>> plain;
    const Lattice_search_result expected =
        Lattice_search(c.boxes, [&](const std::vector<Lattice_point>& points, std::vector<Lattice_score>& scores, unsigned,
                                    Lattice_lookahead*) {
            plain.push_back(points);
            for (std::size_t k = 0; k < points.size(); ++k) scores[k] = c.f(points[k]);
        });
    for (unsigned seed : {1u}) {
        SCOPED_TRACE(seed);
        Solving_ahead eval(c.f, seed);
        const Lattice_search_result r =
            Lattice_search(c.boxes, [&](const std::vector<Lattice_point>& points, std::vector<Lattice_score>& scores,
                                        unsigned, Lattice_lookahead* look) {
                ASSERT_NE(look, nullptr);
                eval(points, scores, look);
            });
        EXPECT_EQ(eval.rounds, plain);
        EXPECT_EQ(r.best, expected.best);
        EXPECT_EQ(r.best_score.objective, expected.best_score.objective);
        EXPECT_EQ(r.evaluated, expected.evaluated);
        EXPECT_EQ(r.rounds, expected.rounds);
        EXPECT_EQ(r.local_maximum, expected.local_maximum);
        EXPECT_EQ(r.local_maxima, expected.local_maxima);
        EXPECT_EQ(r.other_maximum, expected.other_maximum);
        EXPECT_EQ(r.exhaustive, expected.exhaustive);
        EXPECT_GT(eval.hits, 0u) << eval.offered << " offered";
    }
}

// The exhaustive search's rounds are known before they are asked: while one
// is evaluated, the next one's points are offered in its order, all of them
// by the round's last score, and none after the last round.
TEST(LatticeSearch, TheExhaustiveSearchOffersItsNextRound) {
    const std::vector<Lattice_box> boxes{Box({1, 0, 0, 0}, {1, 0, 399, 299}), Box({0, 0, 0, 0}, {1, 1, 99, 99})};
    std::vector<std::vector<Lattice_point>> rounds, offered;
    const Lattice_search_result r =
        Lattice_exhaustive(boxes, [&](const std::vector<Lattice_point>& points, std::vector<Lattice_score>& scores,
                                      unsigned, Lattice_lookahead* look) {
            rounds.push_back(points);
            offered.emplace_back();
            std::vector<Lattice_point> likely;
            for (std::size_t k = 0; k < points.size(); ++k) {
                scores[k] = Counts(points[k].x[2]);
                likely.clear();
                look->Scored(points[k], scores[k], likely);
                offered.back().insert(offered.back().end(), likely.begin(), likely.end());
            }
        });
    EXPECT_EQ(r.evaluated, 160000u);
    ASSERT_EQ(rounds.size(), 2u);
    EXPECT_EQ(rounds[0].size(), Lattice_round_points);
    EXPECT_EQ(offered[0], rounds[1]);
    EXPECT_TRUE(offered[1].empty());
}

// An objective of the radius alone (as a reactor's volume is) ties at every
// pair of a radius: the result counts the points evaluated that share the
// best's value. Here the best radius is 3, where the points with n + e at
// most 12 count: 10 for each n of 0 to 3, then 9, 8, ... 4 for n of 4 to 9,
// 79 in all.
TEST(LatticeSearch, TheBestsValueSharedIsCounted) {
    const std::vector<Lattice_box> boxes{Box({0, 0, 0, 0}, {3, 0, 9, 9})};
    const auto score = [](const Lattice_point& p) {
        return p.x[2] + p.x[3] <= 12 ? Counts(p.x[0]) : Lattice_score{};
    };
    std::uint64_t shared = 0;  // points evaluated at radius 3 that count
    const auto evaluate = [&](const std::vector<Lattice_point>& points, std::vector<Lattice_score>& scores, unsigned,
                              Lattice_lookahead*) {
        for (std::size_t k = 0; k < points.size(); ++k) {
            scores[k] = score(points[k]);
            shared += scores[k].counts && points[k].x[0] == 3;
        }
    };
    const Lattice_search_result all = Lattice_exhaustive(boxes, evaluate);
    EXPECT_EQ(all.ties, 79u);
    EXPECT_EQ(shared, 79u);
    shared = 0;
    const Lattice_search_result found = Lattice_search(boxes, evaluate);
    ASSERT_TRUE(found.best);
    EXPECT_EQ(found.best->x[0], 3);
    EXPECT_EQ(found.ties, shared);
    EXPECT_GE(found.ties, 2u);
    // A value no other point has: no tie.
    const Lattice_search_result one = Lattice_exhaustive(boxes, [&](const std::vector<Lattice_point>& points,
                                                                    std::vector<Lattice_score>& scores, unsigned,
                                                                    Lattice_lookahead*) {
        for (std::size_t k = 0; k < points.size(); ++k) scores[k] = Counts(points[k].x[0] * 100 + points[k].x[2] * 10 + points[k].x[3]);
    });
    EXPECT_EQ(one.ties, 1u);
}

// A smooth hill in the pair's plane, its top at (n 17, e 49).
Lattice_score Hill(const Lattice_point& p) {
    const double dn = p.x[2] - 17, de = (p.x[3] - 49) / 3.0;
    return Counts(2 - 0.01 * (dn * dn + de * de));
}

// The straight pipes' plane, drawn to scale: a band of low values between
// density 7 and a staircase edge that moves along the energy with the
// radius; two density steps above that edge, just after each of its steps,
// points that settle only here and there (two in five, by a fixed hash) and
// are worth ten times as much, more the smaller the radius and the higher
// the density; every other
// point does not count.
Lattice_score Straight_pipes(const Lattice_point& p) {
    const int rp = p.x[0], n = p.x[2], e = p.x[3];
    const int along = e - 240 - 5 * (rp - 35) + 90;  // 0 .. along the staircase
    const int top = 13 - along / 45, after_step = along % 45;
    if (n >= 7 && n <= top) return Counts(0.05 + 0.002 * (n - 7) - 0.0001 * (e - 240));
    const unsigned hash = static_cast<unsigned>(rp * 7919 + e * 104729 + n * 31) % 5;
    if (n == top + 2 && after_step >= 5 && after_step <= 20 && hash < 2)
        return Counts(1.2 + 0.02 * (n - 12) - 0.03 * (rp - 35) - 0.0008 * after_step);
    return Lattice_score{};
}

INSTANTIATE_TEST_SUITE_P(
    Landscapes, LatticeSearch,
    testing::Values(
        Search_case{"Hill", {Box({45, 0, 5, 20}, {45, 0, 40, 120})}, Hill, 0.15},
        // The best point on a limit that runs across the plane: along a
        // diagonal, where no single coordinate improves.
        Search_case{"DiagonalLimit",
                    {Box({45, 0, 5, 20}, {45, 0, 60, 200})},
                    [](const Lattice_point& p) {
                        return 3 * p.x[2] + 2 * p.x[3] <= 301 ? Counts(p.x[2] + p.x[3]) : Lattice_score{};
                    },
                    0.2},
        // Four coordinates, the hill's top inside the radius and He3 too.
        Search_case{"FourCoordinates",
                    {Box({20, 0, 5, 20}, {80, 20, 40, 120})},
                    [](const Lattice_point& p) {
                        const double a = (p.x[0] - 41) / 4.0, b = p.x[1] - 7.0, n = p.x[2] - 17.0, e = (p.x[3] - 49) / 3.0;
                        return Counts(5 - 0.01 * (a * a + b * b + n * n + e * e));
                    },
                    0.15},
        // The better of two boxes (configurations), their hills elsewhere.
        Search_case{"SecondBox",
                    {Box({45, 0, 5, 30}, {45, 0, 40, 70}), Box({45, 0, 5, 250}, {45, 0, 40, 300})},
                    [](const Lattice_point& p) {
                        const double top = p.box == 0 ? 1.0 : 1.5, n = p.x[2] - (p.box == 0 ? 12 : 30);
                        return Counts(top - 0.001 * n * n - 0.0001 * p.x[3]);
                    },
                    0.25},
        // Holes of points that do not count, the best beside one.
        Search_case{"Holes",
                    {Box({45, 0, 5, 20}, {45, 0, 40, 120})},
                    [](const Lattice_point& p) {
                        if ((p.x[2] + p.x[3]) % 7 == 0) return Lattice_score{};
                        return Hill(p);
                    },
                    0.3},
        // Equal values everywhere: the first point of the lattice.
        Search_case{"AllEqual",
                    {Box({45, 0, 5, 20}, {45, 0, 40, 120})},
                    [](const Lattice_point&) { return Counts(1); },
                    0.2},
        // No point counts: all are evaluated, none is the best.
        Search_case{"NoneCounts", {Box({45, 0, 5, 20}, {45, 0, 12, 30})}, [](const Lattice_point&) { return Lattice_score{}; },
                    1.0},
        // A few points count, far from the coarse sample's first points.
        Search_case{"FewCount",
                    {Box({45, 0, 1, 1}, {45, 0, 60, 200})},
                    [](const Lattice_point& p) {
                        return p.x[2] >= 58 && p.x[3] <= 3 ? Counts(p.x[2] - p.x[3]) : Lattice_score{};
                    },
                    1.0},
        // Islands beyond the edge of the region that counts: roots that
        // settle alone, so every point is evaluated.
        Search_case{"StraightPipes", {Box({35, 0, 5, 240}, {55, 0, 24, 300})}, Straight_pipes, 1.0},
        // An empty box beside a full one.
        Search_case{"EmptyBox",
                    {Box({45, 0, 12, 30}, {45, 0, 11, 70}), Box({45, 0, 5, 20}, {45, 0, 40, 120})},
                    Hill, 0.15}),
    [](const testing::TestParamInfo<Search_case>& i) { return std::string(i.param.name); });

// Once a root alone along the density has been evaluated (both its density
// neighbours evaluated, neither counting nor over a limit), only every point
// is certain: from the next round on, the search evaluates the points left
// in full rounds, walking and climbing no more.
TEST(LatticeSearch, ARootMetAloneEndsTheWalksAtOnce) {
    const std::vector<Lattice_box> boxes{Box({35, 0, 5, 240}, {55, 0, 24, 300})};
    std::map<Lattice_point, Lattice_score> seen;
    auto alone_met = [&] {
        for (const auto& [p, s] : seen) {
            if (!s.counts) continue;
            bool alone = true;
            for (int sign : {-1, 1}) {
                Lattice_point q = p;
                q.x[2] += sign;
                const auto it = seen.find(q);
                alone = alone && it != seen.end() && !it->second.counts && !it->second.over_limit;
            }
            if (alone) return true;
        }
        return false;
    };
    std::optional<std::size_t> left;  // when a root alone was first met, the points not evaluated then
    unsigned rounds_after = 0;
    const Lattice_search_result r =
        Lattice_search(boxes, [&](const std::vector<Lattice_point>& points, std::vector<Lattice_score>& scores, unsigned,
                                  Lattice_lookahead*) {
            if (left) ++rounds_after;
            for (std::size_t k = 0; k < points.size(); ++k) seen[points[k]] = scores[k] = Straight_pipes(points[k]);
            if (!left && alone_met()) left = boxes[0].Size() - seen.size();
        });
    ASSERT_TRUE(left);
    EXPECT_TRUE(r.exhaustive);
    EXPECT_EQ(r.evaluated, boxes[0].Size());
    EXPECT_EQ(rounds_after, (*left + Lattice_round_points - 1) / Lattice_round_points);
}

// Roots that settle alone (counting only at the middle density of three,
// their neighbours neither counting nor over a limit): where the columns are
// few enough to walk, meeting one makes the search evaluate every point and
// prove its best; past Lattice_walked_columns the search only samples and
// climbs, and must not pass for complete.
TEST(LatticeSearch, OnlyAWalkedDomainIsCompletedAndSaysSo) {
    const Landscape lone_roots = [](const Lattice_point& p) {
        return p.x[2] == 6 ? Counts(1 + (p.x[3] % 97) * 0.001 + p.x[0] * 0.01) : Lattice_score{};
    };
    const struct {
        int energies;
        bool walked;
    } cases[] = {
        {1000, true},
        // Two radii of three densities: columns = 2 * energies.
        {static_cast<int>(Lattice_walked_columns / 2) + 1, false},
    };
    for (const auto& c : cases) {
        const std::vector<Lattice_box> boxes{Box({0, 0, 5, 0}, {1, 0, 7, c.energies - 1})};
        const Lattice_search_result r =
            Lattice_search(boxes, [&](const std::vector<Lattice_point>& points, std::vector<Lattice_score>& scores, unsigned,
                                  Lattice_lookahead*) {
                for (std::size_t k = 0; k < points.size(); ++k) scores[k] = lone_roots(points[k]);
            });
        SCOPED_TRACE(c.energies);
        EXPECT_EQ(r.columns_walked, c.walked);
        EXPECT_EQ(r.exhaustive, c.walked);
        EXPECT_EQ(r.evaluated == r.size, c.walked) << r.evaluated << " of " << r.size;
        ASSERT_TRUE(r.best);
    }
}

// A domain smaller than the first sampling is evaluated whole by it: the
// search then knows its maximum and says it is exhaustive, as the Search:
// line and Python report it.
TEST(LatticeSearch, ASearchThatEvaluatedEveryPointIsExhaustive) {
    const std::vector<Lattice_box> boxes{Box({40, 0, 14, 50}, {41, 0, 15, 51})};
    const Lattice_search_result r =
        Lattice_search(boxes, [](const std::vector<Lattice_point>& points, std::vector<Lattice_score>& scores, unsigned,
                                  Lattice_lookahead*) {
            for (std::size_t k = 0; k < points.size(); ++k)
                scores[k] = Counts(1 + points[k].x[0] * 0.001 + points[k].x[2] * 0.1 + points[k].x[3] * 0.01);
        });
    ASSERT_EQ(r.size, 8u);
    ASSERT_EQ(r.evaluated, r.size);
    EXPECT_TRUE(r.exhaustive);
    ASSERT_TRUE(r.best);
    EXPECT_EQ(r.best->x, (std::array<int, 4>{41, 0, 15, 51}));
}

}  // namespace
}  // namespace zantroc
