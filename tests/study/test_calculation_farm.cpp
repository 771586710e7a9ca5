// SPDX-License-Identifier: GPL-3.0-or-later
// The farm of Calculations with a stand-in solver: a round's Calculations
// before those asked ahead, an ahead one moved to the round's queue or
// dropped before it starts, results whatever their order, and a failure that
// is not a Calculation's own reaching the caller rather than hanging it;
// Calculations lent to workers outside the farm.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/batch_solver.h"
#include "model/errors.h"
#include "study/calculation_farm.h"
#include "scan_support.h"

namespace zantroc {
namespace {

// A solved point of gain E_inj / 1000, within every limit.
Solver_result Gain_of_step(double E_inj) { return Admitted_point(E_inj); }

// One pair: density step 1, energy step e.
Run_settings Pair(int e) { return Settings(1, 1, e, e); }

// Every result the farm has left, by number.
std::map<std::uint64_t, Combination_result> Drain(Calculation_farm& farm, std::vector<std::uint64_t>* order = nullptr) {
    std::map<std::uint64_t, Combination_result> done;
    std::uint64_t id;
    Combination_result r;
    while (farm.Wait_done(id, r)) {
        EXPECT_TRUE(done.emplace(id, r).second) << "Calculation " << id << " twice";
        if (order) order->push_back(id);
    }
    return done;
}

TEST(CalculationFarm, ARoundsCalculationsGoBeforeThoseAskedAheadWhichMayBeMovedOrDropped) {
    // One thread, held on the first point until the queues are filled; then
    // it must take the round's Calculations first (the promoted one with
    // them), then what is left ahead, and never the one dropped.
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    std::vector<int> solved;  // energy steps, in the order solved
    const Point_at_a_time solver([&](Plasma_configuration, Scaling_law, double, double E_inj, double, double, double) {
        std::unique_lock<std::mutex> lock(m);
        if (solved.empty()) cv.wait(lock, [&] { return go; });
        solved.push_back(static_cast<int>(E_inj / 1000));
        return Gain_of_step(E_inj);
    });
    Calculation_farm farm(1, &solver);
    ASSERT_EQ(farm.Threads(), 1u);
    const std::uint64_t first = farm.Submit(Pair(1), false);
    // Whether the thread has taken the first point yet or not, it is the
    // first of the round's queue.
    const std::uint64_t dropped = farm.Submit(Pair(2), true);
    const std::uint64_t promoted = farm.Submit(Pair(3), true);
    const std::uint64_t kept = farm.Submit(Pair(4), true);
    const std::uint64_t second = farm.Submit(Pair(5), false);
    EXPECT_TRUE(farm.Promote(promoted));
    EXPECT_FALSE(farm.Promote(second));  // not asked ahead
    // The thread holds the first point alone (the stand-in takes one at a
    // time), so every ahead one is still queued: all but the promoted one go.
    const std::vector<std::uint64_t> gone = farm.Drop_ahead();
    EXPECT_EQ(gone, (std::vector<std::uint64_t>{dropped, kept}));
    const std::uint64_t again = farm.Submit(Pair(4), true);
    {
        const std::lock_guard<std::mutex> lock(m);
        go = true;
    }
    cv.notify_all();
    std::vector<std::uint64_t> order;
    const auto done = Drain(farm, &order);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{first, second, promoted, again}));
    EXPECT_EQ(solved, (std::vector<int>{1, 5, 3, 4}));
    ASSERT_EQ(done.size(), 4u);
    for (const auto& [id, r] : done) {
        EXPECT_EQ(r.outcome, Combination_outcome::Solution);
        EXPECT_EQ(r.pairs, 1u);
    }
    EXPECT_EQ(done.at(second).pair.e, 5);
    EXPECT_EQ(done.at(again).pair.e, 4);
}

TEST(CalculationFarm, ResultsOfManyThreadsEachOnceAndFailuresReachTheCaller) {
    // Points of step 7 overflow: their Calculations end in the error, the
    // others are solved; every one comes back once. A failure that is not
    // a Calculation's own (the stand-in's runtime_error) is thrown to the
    // caller.
    const Point_at_a_time solver([](Plasma_configuration, Scaling_law, double, double E_inj, double, double, double) {
        if (E_inj == 7000) Raise_fp_error(Error_kind::Fp_overflow);
        if (E_inj == 9000) throw std::runtime_error("the stand-in fails");
        return Gain_of_step(E_inj);
    });
    {
        Calculation_farm farm(4, &solver);
        std::map<std::uint64_t, int> step;
        for (int round = 0; round < 3; ++round)
            for (int e = 1; e <= 8; ++e) step[farm.Submit(Pair(e), e % 3 == 0)] = e;
        const auto done = Drain(farm);
        ASSERT_EQ(done.size(), step.size());
        for (const auto& [id, r] : done) {
            const int e = step.at(id);
            EXPECT_EQ(r.outcome, e == 7 ? Combination_outcome::Error : Combination_outcome::Solution) << e;
            if (e != 7) {
                EXPECT_EQ(r.pair.e, e);
            }
        }
    }
    Calculation_farm farm(3, &solver);
    for (int e = 1; e <= 9; ++e) farm.Submit(Pair(e), false);
    EXPECT_THROW(Drain(farm), std::runtime_error);
}

TEST(CalculationFarm, OnlyUnstartedCalculationsAreLentARoundsFirstAndTheirResultsTakenAsTheThreads) {
    // One thread, held on the first point once it has started it: what is
    // lent is what no thread has started, the round's before those asked
    // ahead, with their keys; a result comes back once, only for what was
    // lent; what is queued can be dropped; a Lend that waits ends when
    // lending stops, and none lends after that.
    std::mutex m;
    std::condition_variable cv;
    bool started = false, go = false;
    const Point_at_a_time solver([&](Plasma_configuration, Scaling_law, double, double E_inj, double, double, double) {
        std::unique_lock<std::mutex> lock(m);
        started = true;
        cv.notify_all();
        cv.wait(lock, [&] { return go; });
        return Gain_of_step(E_inj);
    });
    Calculation_farm farm(1, &solver);
    const std::uint64_t held = farm.Submit(Pair(1), false, {1});
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return started; });
    }
    const std::uint64_t ahead = farm.Submit(Pair(2), true, {2});
    const std::uint64_t round = farm.Submit(Pair(3), false, {3, -4});
    const std::uint64_t late = farm.Submit(Pair(4), false, {4});
    std::vector<Lent_calculation> lent;
    ASSERT_TRUE(farm.Lend(5, lent));
    ASSERT_EQ(lent.size(), 2u);
    EXPECT_EQ(lent[0].id, round);
    EXPECT_EQ(lent[0].key, (Calculation_key{3, -4}));
    EXPECT_EQ(lent[1].id, late);
    EXPECT_EQ(lent[1].key, (Calculation_key{4}));
    EXPECT_FALSE(lent[0].ahead || lent[1].ahead);
    EXPECT_FALSE(farm.Promote(round));  // lent: no longer queued
    Combination_result from_afar;
    from_afar.outcome = Combination_outcome::No_solution;
    from_afar.pairs = 1, from_afar.not_solved = 1;
    EXPECT_TRUE(farm.Lent_done(round, Combination_result(from_afar)));
    EXPECT_FALSE(farm.Lent_done(round, Combination_result(from_afar)));  // once
    EXPECT_FALSE(farm.Lent_done(ahead, Combination_result(from_afar)));  // not lent
    EXPECT_FALSE(farm.Lent_done(held, Combination_result(from_afar)));   // the thread's
    // No round's left: the ahead one is lent next.
    ASSERT_TRUE(farm.Lend(5, lent));
    ASSERT_EQ(lent.size(), 1u);
    EXPECT_EQ(lent[0].id, ahead);
    EXPECT_TRUE(lent[0].ahead);
    const std::uint64_t dropped = farm.Submit(Pair(5), true, {5});
    EXPECT_EQ(farm.Drop_queued(), 1u);  // never solved nor lent
    std::thread waiting([&] {
        std::vector<Lent_calculation> none;
        EXPECT_FALSE(farm.Lend(1, none));
        EXPECT_TRUE(none.empty());
    });
    farm.Stop_lending();
    waiting.join();
    EXPECT_TRUE(farm.Lent_done(late, Combination_result(from_afar)));
    {
        const std::lock_guard<std::mutex> lock(m);
        go = true;
    }
    cv.notify_all();
    farm.Submit(Pair(6), false, {6});
    EXPECT_FALSE(farm.Lend(1, lent));
    EXPECT_TRUE(farm.Lent_done(ahead, Combination_result(from_afar)));
    const auto done = Drain(farm);
    ASSERT_EQ(done.size(), 5u);
    EXPECT_EQ(done.count(dropped), 0u);
    for (const std::uint64_t id : {round, late, ahead}) EXPECT_EQ(done.at(id).outcome, Combination_outcome::No_solution);
    EXPECT_EQ(done.at(held).outcome, Combination_outcome::Solution);
    EXPECT_EQ(done.at(held).pair.e, 1);
}

}  // namespace
}  // namespace zantroc
