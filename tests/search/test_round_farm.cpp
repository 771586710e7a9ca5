// SPDX-License-Identifier: GPL-3.0-or-later
// A search's rounds on one farm of threads, with a stand-in solver and a
// lookahead that names the next points of a fixed sequence of rounds (and
// points no round asks for): every round's points handed over once, in the
// round's order and only in their round, the same for any threads with or
// without the lookahead; what the lookahead named used when a round asks for
// it; each point solved once; what is held bounded.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "engine/batch_solver.h"
#include "model/errors.h"
#include "search/round_farm.h"
#include "scan_support.h"

namespace zantroc {
namespace {

// The rounds: points of density step 1 and energy steps 1, 2, 3, ... in
// turn; a point of step 13, 26, ... overflows.
const std::vector<std::size_t> Round_sizes{1, 3, 1, 7, 2, 20, 1, 40, 5};
Lattice_point Step(int e, int n = 1) { return Lattice_point{0, {0, 0, n, e}}; }

std::vector<std::vector<Lattice_point>> Rounds() {
    std::vector<std::vector<Lattice_point>> rounds;
    int e = 1;
    for (const std::size_t size : Round_sizes) {
        rounds.emplace_back();
        for (std::size_t k = 0; k < size; ++k) rounds.back().push_back(Step(e++));
    }
    return rounds;
}

// Names the next `next` points of the sequence after each one scored, and
// `stray` points of density step 2 that no round asks for.
class Sequence_lookahead : public Lattice_lookahead {
public:
    Sequence_lookahead(int next, int stray) : next_(next), stray_(stray) {}
    void Scored(const Lattice_point& p, const Lattice_score&, std::vector<Lattice_point>& likely) override {
        if (p.x[2] != 1) return;
        for (int d = 1; d <= next_; ++d) likely.push_back(Step(p.x[3] + d));
        for (int d = 0; d < stray_; ++d) likely.push_back(Step(1000 + stray_ * p.x[3] + d, 2));
    }

private:
    int next_, stray_;
};

struct Taken {
    unsigned round;
    std::size_t k;
    Lattice_point p;
    Combination_outcome outcome;
    int n, e;
    std::uint64_t pairs;
    double Q;
    bool counts;
    double objective;
    auto Tie() const { return std::tie(round, k, p, outcome, n, e, pairs, Q, counts, objective); }
    bool operator==(const Taken& o) const { return Tie() == o.Tie(); }
};

struct Farm_run {
    std::vector<Taken> taken;
    std::vector<std::vector<Lattice_score>> scores;
    Round_farm::Counters ahead;
    std::map<std::pair<int, int>, int> solves;  // by (density step, energy step)
};

Farm_run Search(unsigned jobs, Lattice_lookahead* lookahead, std::size_t held = 0) {
    Farm_run run;
    std::mutex m;
    const Point_at_a_time solver([&](Plasma_configuration, Scaling_law, double nD, double E_inj, double, double, double) {
        {
            const std::lock_guard<std::mutex> lock(m);
            ++run.solves[{static_cast<int>(nD / 1e19 + 0.5), static_cast<int>(E_inj / 1000 + 0.5)}];
        }
        if (static_cast<int>(E_inj / 1000 + 0.5) % 13 == 0) Raise_fp_error(Error_kind::Fp_overflow);
        return Admitted_point(E_inj);
    });
    Round_farm farm(
        jobs, [](const Lattice_point& p) { return Settings(p.x[2], p.x[2], p.x[3], p.x[3]); },
        [](const Lattice_point&, const Combination_result& r) {
            return r.outcome == Combination_outcome::Solution ? Lattice_score{true, r.best.Q} : Lattice_score{};
        },
        &solver, held);
    unsigned round = 0;
    for (const std::vector<Lattice_point>& points : Rounds()) {
        ++round;
        std::vector<Lattice_score> scores(points.size());
        farm.Evaluate(points, scores, lookahead, [&](std::size_t k, const Combination_result& r, const Lattice_score& s) {
            run.taken.push_back({round, k, points[k], r.outcome, r.pair.n, r.pair.e, r.pairs, r.best.Q, s.counts,
                                 s.objective});
        });
        run.scores.push_back(scores);
    }
    run.ahead = farm.Ahead();
    return run;
}

TEST(RoundFarm, EveryRoundsPointsInOrderOnceTheSameForAnyThreadsWithOrWithoutLookahead) {
    const Farm_run reference = Search(1, nullptr);
    // By the rules: each round's points in its order, each its own pair, the
    // steps of 13 in error, the others solved with a gain.
    std::size_t at = 0;
    unsigned round = 0;
    for (const std::vector<Lattice_point>& points : Rounds()) {
        ++round;
        for (std::size_t k = 0; k < points.size(); ++k, ++at) {
            ASSERT_LT(at, reference.taken.size());
            const Taken& t = reference.taken[at];
            EXPECT_EQ(t.round, round);
            EXPECT_EQ(t.k, k);
            EXPECT_EQ(t.p, points[k]);
            const bool error = points[k].x[3] % 13 == 0;
            EXPECT_EQ(t.pairs, error ? 0u : 1u);  // the error ends the Calculation at its one pair
            EXPECT_EQ(t.outcome, error ? Combination_outcome::Error : Combination_outcome::Solution) << points[k].x[3];
            EXPECT_EQ(t.counts, !error);
            if (!error) {
                EXPECT_EQ(t.e, points[k].x[3]);
            }
            EXPECT_EQ(reference.scores[round - 1][k].counts, t.counts);
        }
    }
    EXPECT_EQ(at, reference.taken.size());
    for (const auto& [pair, count] : reference.solves) EXPECT_EQ(count, 1) << pair.second;

    // Each round's first six points were named by the round before's last
    // one, and asked ahead then (none dropped before the round asked); more
    // may have been, named by points solved ahead, but none of the first
    // round.
    std::uint64_t named = 0, later = 0;
    for (std::size_t r = 1; r < Round_sizes.size(); ++r) {
        named += std::min<std::size_t>(6, Round_sizes[r]);
        later += Round_sizes[r];
    }
    for (const unsigned jobs : {1u, 2u, 5u})
        for (const bool ahead : {false, true}) {
            SCOPED_TRACE(testing::Message() << jobs << " threads, lookahead " << ahead);
            Sequence_lookahead lookahead(6, 2);
            const Farm_run run = Search(jobs, ahead ? &lookahead : nullptr);
            EXPECT_EQ(run.taken, reference.taken);
            for (std::size_t r = 0; r < run.scores.size(); ++r)
                for (std::size_t k = 0; k < run.scores[r].size(); ++k) {
                    EXPECT_EQ(run.scores[r][k].counts, reference.scores[r][k].counts);
                    EXPECT_EQ(run.scores[r][k].objective, reference.scores[r][k].objective);
                }
            // No point solved twice: those of the rounds once each, the
            // strays at most once.
            for (const auto& [pair, count] : run.solves) {
                if (pair.first == 1) {
                    EXPECT_EQ(count, 1) << pair.second;
                } else {
                    EXPECT_LE(count, 1) << pair.second;
                }
            }
            if (ahead) {
                EXPECT_GE(run.ahead.used, named);
                EXPECT_LE(run.ahead.used, later);
            } else {
                EXPECT_EQ(run.ahead.used, 0u);
                EXPECT_EQ(run.ahead.asked, 0u);
            }
        }
}

TEST(RoundFarm, WhatIsSolvedAheadStaysWithinItsBound) {
    // Ten strays named at every score, four held at most: the oldest go (a
    // round's point among them is solved again in its round), the rounds'
    // points are as ever.
    const Farm_run reference = Search(1, nullptr);
    Sequence_lookahead lookahead(3, 10);
    const Farm_run run = Search(2, &lookahead, 4);
    EXPECT_EQ(run.taken, reference.taken);
    EXPECT_LE(run.ahead.most_held, 4u);
    EXPECT_GT(run.ahead.asked, 0u);
    EXPECT_GT(run.ahead.dropped, 0u);
    // Every solve was asked once: by its round, or ahead.
    std::uint64_t solves = 0, round_points = 0;
    for (const auto& [pair, count] : run.solves) solves += static_cast<std::uint64_t>(count);
    for (const std::size_t size : Round_sizes) round_points += size;
    EXPECT_LE(solves, round_points + run.ahead.asked);
}

// A round's points start the costliest foreseen first: next to a point that
// did not settle (the longest to solve), then next to one that counts or
// with nothing known around it, then next to one over a limit (the
// quickest); the same cost in the round's order. On one thread the solver
// meets them in that order, and they are still taken in the round's.
TEST(RoundFarm, ARoundStartsItsCostliestForeseenPointsFirst) {
    std::vector<int> started;  // the energy steps of density step 2, as solved
    const Point_at_a_time solver([&](Plasma_configuration, Scaling_law, double nD, double E_inj, double, double, double) {
        if (static_cast<int>(nD / 1e19 + 0.5) == 2) started.push_back(static_cast<int>(E_inj / 1000 + 0.5));
        return Admitted_point(E_inj);
    });
    // By energy step: 1 and 2 over a limit, 3 and 4 counting, the others
    // neither.
    Round_farm farm(
        1, [](const Lattice_point& p) { return Settings(p.x[2], p.x[2], p.x[3], p.x[3]); },
        [](const Lattice_point& p, const Combination_result&) {
            return Lattice_score{p.x[3] == 3 || p.x[3] == 4, 1, p.x[3] <= 2};
        },
        &solver);
    const auto evaluate = [&](const std::vector<Lattice_point>& points) {
        std::vector<Lattice_score> scores(points.size());
        std::vector<std::size_t> taken;
        farm.Evaluate(points, scores, nullptr,
                      [&](std::size_t k, const Combination_result&, const Lattice_score&) { taken.push_back(k); });
        ASSERT_EQ(taken.size(), points.size());
        for (std::size_t k = 0; k < taken.size(); ++k) EXPECT_EQ(taken[k], k);
    };
    std::vector<Lattice_point> first, second;
    for (int e = 1; e <= 6; ++e) first.push_back(Step(e, 1));
    evaluate(first);
    // Each point's neighbour at density step 1 is known, but for energy
    // step 7's: nothing is known around it.
    for (int e = 1; e <= 7; ++e) second.push_back(Step(e, 2));
    evaluate(second);
    EXPECT_EQ(started, (std::vector<int>{5, 6, 3, 4, 7, 1, 2}));
}

}  // namespace
}  // namespace zantroc
