// SPDX-License-Identifier: GPL-3.0-or-later
// Points solved together on one thread give, bit for bit, what each gives
// alone, including its failure line or its error; so do points moved between
// the threads of an exchange.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/fp_env.h"
#include "engine/point_exchange.h"
#include "engine/point_scheduler.h"
#include "model/slowing_down.h"
#include "point_support.h"

using namespace zantroc;
using enum Plasma_configuration;
using enum Scaling_law;

namespace {

std::string Error_text(const std::exception_ptr& e) {
    if (!e) return "";
    try {
        std::rethrow_exception(e);
    } catch (const Run_error& r) {
        return r.what();
    }
}

Point_outcome Alone(const Point_request& r) {
    Point_outcome o;
    try {
        o.result = Reactor_operating_point(r.Configuration, r.Scaling, r.nD, r.E_inj, r.Rp, r.B, r.He3_ratio);
    } catch (...) {
        o.error = std::current_exception();
    }
    return o;
}

void Expect_same(const Point_outcome& a, const Point_outcome& b) {
    EXPECT_EQ(Error_text(a.error), Error_text(b.error));
    if (a.error || b.error) return;
    EXPECT_EQ(a.result.evaluations, b.result.evaluations);
    EXPECT_EQ(a.result.slowing_steps, b.result.slowing_steps);
    EXPECT_EQ(a.result.outcome, b.result.outcome);
    Expect_same_point(a.result.point, b.result.point);
}

// The points given in order to one scheduler of `together` points in hand and
// `lanes` lanes: each comes back once, as it came alone, and no fault flag is
// left behind.
void Expect_together_as_alone(const std::vector<Point_request>& points, const std::vector<Point_outcome>& alone,
                              int together, int lanes) {
    SCOPED_TRACE("together " + std::to_string(together) + " lanes " + std::to_string(lanes));
    std::vector<Point_outcome> got(points.size());
    std::vector<int> handed(points.size(), 0);
    std::size_t given = 0;
    Point_scheduler(together, lanes)
        .Run(
            [&](Point_request& r, std::uint64_t& tag, bool) {
                if (given == points.size()) return false;
                r = points[given];
                tag = given++;
                return true;
            },
            [&](std::uint64_t tag, Point_outcome&& s) {
                ++handed[tag];
                got[tag] = std::move(s);
            });
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        EXPECT_EQ(handed[i], 1);
        Expect_same(got[i], alone[i]);
    }
    EXPECT_EQ(Fp_flags() & Fp_fault_flags, 0u);
}

// Converging points of both models, a point that closes at once, one that
// never settles, a product that does not slow down, and four errors: nD 0 and
// E_inj 0 divide by zero in the confinement, an E_inj of 1e-300 (10^-299 eV)
// overflows in the electron term of the slowing-downs themselves, and a
// density that is not a number meets its first comparison in the confinement,
// an invalid operation; and an He3 ratio of 1e300 overflows in the rest of
// the first evaluation, after the slowing-downs.
std::vector<Point_request> Mixed_points() {
    return {
        {Whole_reactor, Kovrizhnikh, 1.5e20, 61000.0, 4.5, 5.0, 0.0},  {Whole_reactor, Bohm, 1.2e20, 30000.0, 4.5, 5.0, 0.0},
        {Straight_pipes, Kovrizhnikh, 1.3e20, 269000.0, 4.5, 5.0, 0.0}, {Whole_reactor, Kovrizhnikh, 1e18, 100.0, 4.5, 5.0, 0.0},
        {Whole_reactor, Kovrizhnikh, 1.4e20, 65000.0, 4.5, 5.0, 0.0},  {Whole_reactor, Kovrizhnikh, 1e19, 100000.0, 4.5, 5.0, 0.0},
        {Whole_reactor, Kovrizhnikh, 0.0, 30000.0, 4.5, 5.0, 0.0},     {Whole_reactor, Kovrizhnikh, 1.3e20, 59000.0, 4.5, 5.0, 0.035},
        {Whole_reactor, Kovrizhnikh, 1e20, 0.0, 4.5, 5.0, 0.0},        {Whole_reactor, Kovrizhnikh, 1e20, 1e-300, 4.5, 5.0, 0.0},
        {Whole_reactor, Kovrizhnikh, 1e20, 40000.0, 4.5, 5.0, 0.0},
        {Whole_reactor, Kovrizhnikh, std::numeric_limits<double>::quiet_NaN(), 30000.0, 4.5, 5.0, 0.0},
        {Whole_reactor, Kovrizhnikh, 1e20, 40000.0, 4.5, 5.0, 1e300},  {Whole_reactor, Bohm, 1.1e20, 35000.0, 4.5, 5.0, 0.0},
    };
}

}  // namespace

TEST(PointsTogether, EachPointAsItWouldBeAlone) {
    Fp_init();
    const std::vector<Point_request> points = Mixed_points();
    std::vector<Point_outcome> alone;
    for (const auto& p : points) alone.push_back(Alone(p));
    EXPECT_EQ(Error_text(alone[6].error), Text_fp_div_by_zero);
    EXPECT_EQ(Error_text(alone[8].error), Text_fp_div_by_zero);
    EXPECT_EQ(Error_text(alone[9].error), Text_fp_overflow);
    EXPECT_EQ(Error_text(alone[11].error), Text_fp_invalid);
    EXPECT_EQ(Error_text(alone[12].error), Text_fp_overflow);
    EXPECT_FALSE(alone[13].error);

    // Points in hand and lanes in flight: one lane, fewer lanes than a
    // point's six products, exactly six, the defaults, and every point in hand
    // at once with the most lanes.
    const std::pair<int, int> settings[] = {{1, 1}, {1, 6}, {2, 3}, {3, 6}, {Points_in_hand, Lanes_in_flight},
                                            {5, 7}, {Max_points_together, Slowing_max_lanes}};
    for (const auto& [together, lanes] : settings) Expect_together_as_alone(points, alone, together, lanes);
}

// A point taken in hand while a fault of the lanes of another is still to be
// found (its evaluation has not ended) keeps its own outcome, and the faulting
// point its own error.
TEST(PointsTogether, APointTakenWhileAFaultIsPending) {
    Fp_init();
    const std::vector<Point_request> points = {
        {Straight_pipes, Kovrizhnikh, 1.3e20, 269000.0, 4.5, 5.0, 0.0},
        {Whole_reactor, Kovrizhnikh, 1e20, 1e-300, 4.5, 5.0, 0.0},  // overflows in the lanes
        {Whole_reactor, Kovrizhnikh, 1.1e20, 40000.0, 4.5, 5.0, 0.0},
    };
    std::vector<Point_outcome> alone;
    for (const auto& p : points) alone.push_back(Alone(p));
    EXPECT_EQ(Error_text(alone[1].error), Text_fp_overflow);
    EXPECT_EQ(Error_text(alone[2].error), "");
    const std::pair<int, int> settings[] = {{Points_in_hand, Lanes_in_flight}, {3, 6}, {Points_in_hand, 7}};
    for (const auto& [together, lanes] : settings) Expect_together_as_alone(points, alone, together, lanes);
}

// A source that often has no point for now: the scheduler goes on with the
// points in hand, asks it to wait only when none is in hand, and each point
// still comes back once, as it would alone.
TEST(PointsTogether, ASourceWithNoPointForNow) {
    Fp_init();
    const std::vector<Point_request> points = Mixed_points();
    std::vector<Point_outcome> alone;
    for (const auto& p : points) alone.push_back(Alone(p));
    std::vector<Point_outcome> got(points.size());
    std::vector<int> handed(points.size(), 0);
    std::size_t given = 0, back = 0;
    unsigned asked_without_wait = 0, none_for_now = 0;
    Point_scheduler().Run(
        [&](Point_request& r, std::uint64_t& tag, bool wait) {
            if (wait) {
                EXPECT_EQ(given, back) << "asked to wait with a point in hand";
            } else if (++asked_without_wait % 3 != 0) {
                ++none_for_now;
                return false;
            }
            if (given == points.size()) return false;
            r = points[given];
            tag = given++;
            return true;
        },
        [&](std::uint64_t tag, Point_outcome&& s) {
            ++handed[tag];
            ++back;
            got[tag] = std::move(s);
        });
    EXPECT_GT(none_for_now, 0u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        EXPECT_EQ(handed[i], 1);
        Expect_same(got[i], alone[i]);
    }
}

namespace {

// Points of the default scan with hundreds of evaluations each, so that each
// passes the end of an evaluation many times while the others are in hand.
std::vector<Point_request> Long_points() {
    return {
        {Whole_reactor, Kovrizhnikh, 2.0e20, 48000.0, 4.5, 5.0, 0.0}, {Whole_reactor, Kovrizhnikh, 1.9e20, 51000.0, 4.5, 5.0, 0.0},
        {Whole_reactor, Kovrizhnikh, 1.7e20, 57000.0, 4.5, 5.0, 0.0}, {Whole_reactor, Kovrizhnikh, 1.6e20, 60000.0, 4.5, 5.0, 0.0},
        {Whole_reactor, Kovrizhnikh, 1.5e20, 64000.0, 4.5, 5.0, 0.0}, {Whole_reactor, Kovrizhnikh, 1.4e20, 65000.0, 4.5, 5.0, 0.0},
    };
}

// What one thread's scheduler hands back, shared by the threads of a run.
struct Handed_back {
    explicit Handed_back(std::size_t n) : got(n), handed(n) {}
    std::vector<Point_outcome> got;
    std::vector<std::atomic<int>> handed;
    Point_done Done() {
        return [this](std::uint64_t tag, Point_outcome&& s) {
            ++handed[tag];
            got[tag] = std::move(s);
        };
    }
};

void Expect_each_as_alone(const Handed_back& back, const std::vector<Point_outcome>& alone) {
    for (std::size_t i = 0; i < alone.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        EXPECT_EQ(back.handed[i].load(), 1);
        Expect_same(back.got[i], alone[i]);
    }
}

void Expect_moves_counted(const Point_exchange& exchange, const Scheduler_counters& a, const Scheduler_counters& b) {
    EXPECT_EQ(a.handed_over + b.handed_over, exchange.Moved());
    EXPECT_EQ(a.taken_over + b.taken_over, exchange.Moved());
}

}  // namespace

// One thread takes every point; the other has none from its source and waits
// for points handed over. The points move at the ends of their evaluations,
// and each still comes back once, as it would alone, with the errors of the
// failing ones raised on the thread that took them.
TEST(PointsMoved, EachPointAsItWouldBeAlone) {
    Fp_init();
    std::vector<Point_request> points = Long_points();
    for (const Point_request& r : Mixed_points()) points.push_back(r);
    std::vector<Point_outcome> alone;
    for (const auto& p : points) alone.push_back(Alone(p));
    for (std::size_t i = 0; i < Long_points().size(); ++i) ASSERT_GT(alone[i].result.evaluations, 100u);

    const std::pair<int, int> settings[] = {{Points_in_hand, Lanes_in_flight}, {2, 3}, {Max_points_together, Slowing_max_lanes}};
    for (const auto& [together, lanes] : settings) {
        SCOPED_TRACE("together " + std::to_string(together) + " lanes " + std::to_string(lanes));
        Point_exchange exchange(2);
        Handed_back back(points.size());
        Point_scheduler giver(together, lanes), taker(together, lanes);
        unsigned taker_flags = 0;
        std::thread t([&] {
            Fp_init();
            taker.Run([](Point_request&, std::uint64_t&, bool) { return false; }, back.Done(), false, &exchange);
            taker_flags = Fp_flags() & Fp_fault_flags;
        });
        // The taker waits for points before the giver takes its first.
        while (exchange.Waiting() == 0) std::this_thread::yield();
        std::size_t given = 0;
        giver.Run(
            [&](Point_request& r, std::uint64_t& tag, bool) {
                if (given == points.size()) return false;
                r = points[given];
                tag = given++;
                return true;
            },
            back.Done(), false, &exchange);
        t.join();
        Expect_each_as_alone(back, alone);
        EXPECT_GT(taker.Counters().taken_over, 0u);
        Expect_moves_counted(exchange, giver.Counters(), taker.Counters());
        EXPECT_EQ(Fp_flags() & Fp_fault_flags, 0u);
        EXPECT_EQ(taker_flags, 0u);
    }
}

// A fault in the lanes on either thread once a point has moved: the thread
// that handed it over solves again alone only the points it still holds, the
// thread that took it over solves again alone the points it holds, moved or
// not; each point comes back once, as it would alone.
TEST(PointsMoved, FaultsOnEitherSideOfAMove) {
    Fp_init();
    const std::vector<Point_request> longs = Long_points();
    // The giver's long points, then an overflow in the lanes and an invalid
    // density; the taker's long point, then an overflow in the lanes.
    std::vector<Point_request> points(longs.begin(), longs.end() - 1);
    const std::size_t giver_long = points.size();
    points.push_back({Whole_reactor, Kovrizhnikh, 1e20, 1e-300, 4.5, 5.0, 0.0});
    points.push_back({Whole_reactor, Kovrizhnikh, std::numeric_limits<double>::quiet_NaN(), 30000.0, 4.5, 5.0, 0.0});
    const std::size_t taker_first = points.size();
    points.push_back(longs.back());
    points.push_back({Whole_reactor, Kovrizhnikh, 1.1e20, 1e-300, 4.5, 5.0, 0.0});
    std::vector<Point_outcome> alone;
    for (const auto& p : points) alone.push_back(Alone(p));
    EXPECT_EQ(Error_text(alone[giver_long].error), Text_fp_overflow);
    EXPECT_EQ(Error_text(alone[giver_long + 1].error), Text_fp_invalid);
    EXPECT_EQ(Error_text(alone.back().error), Text_fp_overflow);

    Point_exchange exchange(2);
    exchange.Drained();  // both hold what their sources gave them for the others to weigh
    Handed_back back(points.size());
    Point_scheduler giver, taker;
    // Each source gives its faulting points only once its thread has handed
    // a point over (taken one over), unless asked to wait (no point in hand).
    // The counters are read on the scheduler's own thread.
    auto source = [&points](std::size_t first, std::size_t free, std::size_t end, const std::uint64_t& moved) {
        return [&points, &moved, next = first, first, free, end](Point_request& r, std::uint64_t& tag,
                                                                    bool wait) mutable {
            if (next == end || (next >= first + free && moved == 0 && !wait)) return false;
            r = points[next];
            tag = next++;
            return true;
        };
    };
    std::atomic<bool> taker_asked{false};
    unsigned taker_flags = 0;
    std::thread t([&] {
        Fp_init();
        const Next_point next = source(taker_first, 1, points.size(), taker.Counters().taken_over);
        taker.Run(
            [&](Point_request& r, std::uint64_t& tag, bool wait) {
                taker_asked = true;
                return next(r, tag, wait);
            },
            back.Done(), false, &exchange);
        taker_flags = Fp_flags() & Fp_fault_flags;
    });
    // The taker has said what it holds before the giver starts.
    while (!taker_asked) std::this_thread::yield();
    giver.Run(source(0, giver_long, taker_first, giver.Counters().handed_over), back.Done(), false, &exchange);
    t.join();
    Expect_each_as_alone(back, alone);
    EXPECT_GT(giver.Counters().handed_over, 0u);
    EXPECT_GT(giver.Counters().redone, 0u);
    // Its long point, the one it took over and its overflow, at least.
    EXPECT_GE(taker.Counters().redone, 3u);
    Expect_moves_counted(exchange, giver.Counters(), taker.Counters());
    EXPECT_EQ(Fp_flags() & Fp_fault_flags, 0u);
    EXPECT_EQ(taker_flags, 0u);
}
