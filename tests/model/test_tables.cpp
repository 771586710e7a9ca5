// SPDX-License-Identifier: GPL-3.0-or-later
// The log-log reaction tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "model/fp_env.h"
#include "model/tables.h"

using namespace zantroc;

namespace {

// Checks four tabulated functions of energy against their own table points. Each case pairs a
// function with the id that reads its points, so the same loops test all four at the points,
// beyond both ends and at zero. The last two tests cover building the tables at first use, each in
// a child process because a built table would stay built for later tests.
struct Table_case {
    const char* name;
    Table_id id;
    double (*f)(double);
};

const Table_case Tables[] = {
    {"Sigma_DD", Table_id::Sigma_DD, Sigma_DD},
    {"Sigmav_DD", Table_id::Sigmav_DD, Sigmav_DD},
    {"Sigmav_DT", Table_id::Sigmav_DT, Sigmav_DT},
    {"Sigmav_DHe3", Table_id::Sigmav_DHe3, Sigmav_DHe3},
};

}  // namespace

TEST(Log10Bounded, ClampsAndRounds) {
    // Zero, negative and tiny inputs all give -30 and huge ones 30, so no input here yields an
    // infinity or NaN; the comparison is exact.
    const std::pair<float, float> cases[] = {
        {0.0f, -30.0f}, {-5.0f, -30.0f}, {1e-35f, -30.0f}, {1e35f, 30.0f},
        {1.0f, 0.0f},   {100.0f, 2.0f},  {1e-3f, -3.0f},   {1e30f, 30.0f},
    };
    for (const auto& [x, expected] : cases) EXPECT_EQ(Log10_bounded(x), expected) << x;
    // The clamping value is 1e-30 rounded to single precision, just above 1e-30.
    EXPECT_EQ(static_cast<double>(static_cast<float>(1e-30L)), 1.0000000031710769e-30);
    EXPECT_EQ(static_cast<double>(static_cast<float>(1e30L)), 1.0000000150474662e30);
}

TEST(ReactionTables, EachTabulatedEnergyGivesItsPointInSinglePrecision) {
    for (const Table_case& t : Tables) {
        const int n = Table_points(t.id);
        // Points are numbered from 1. The last is left out because it is reached by interpolating
        // from point n-1, which need not return its value exactly.
        for (int k = 1; k < n; ++k) {
            const double x = Table_point_x(t.id, k);
            const double y = static_cast<float>(Table_point_y(t.id, k));
            EXPECT_EQ(t.f(x), y) << t.name << " point " << k;
        }
        // The last point lies on the last segment and comes back only to
        // single precision.
        const double xn = Table_point_x(t.id, n), yn = Table_point_y(t.id, n);
        EXPECT_NEAR(t.f(xn) / yn, 1.0, 2e-6) << t.name;
        // Zero energy must give exactly 0, whereas half the first tabulated energy, tested below,
        // must stay above 0.
        EXPECT_EQ(t.f(0.0), 0.0) << t.name;
    }
    EXPECT_EQ(Sigmav_DD(4500), static_cast<double>(3.14e-26f));
}

TEST(ReactionTables, ExtrapolationFollowsTheEndSegments) {
    for (const Table_case& t : Tables) {
        const int n = Table_points(t.id);
        auto x = [&](int i) { return Table_point_x(t.id, i); };
        auto y = [&](int i) { return Table_point_y(t.id, i); };
        // Below the first point, the first power law; beyond the last, the last.
        const double s1 = std::log(y(2) / y(1)) / std::log(x(2) / x(1));
        EXPECT_NEAR(t.f(x(1) / 2) / (y(1) * std::pow(0.5, s1)), 1.0, 1e-5) << t.name;
        const double sn = std::log(y(n) / y(n - 1)) / std::log(x(n) / x(n - 1));
        EXPECT_NEAR(t.f(2 * x(n)) / (y(n - 1) * std::pow(2 * x(n) / x(n - 1), sn)), 1.0, 1e-5) << t.name;
        EXPECT_GT(t.f(x(1) / 2), 0.0);
    }
}

TEST(ReactionTables, SegmentsAreBuiltOnceAtTheFirstEvaluation) {
    // In a fresh process, so that no other test has built the tables yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit status, 0 when every check held. Evaluating one table
    // must leave the other unbuilt.
    EXPECT_EXIT(
        {
            bool ok = !Table_built(Table_id::Sigmav_DT) && !Table_built(Table_id::Sigma_DD);
            const double first = Sigmav_DT(123456.0);
            ok = ok && Table_built(Table_id::Sigmav_DT) && !Table_built(Table_id::Sigma_DD);
            ok = ok && Sigmav_DT(123456.0) == first;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ReactionTables, ConcurrentFirstEvaluationsAgree) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The vector is sized beforehand so each thread writes only its own element, and all are
    // joined before the results are compared.
    EXPECT_EXIT(
        {
            constexpr int N = 8;
            std::vector<double> got(N);
            std::vector<std::thread> threads;
            for (int i = 0; i < N; ++i)
                threads.emplace_back([&got, i] { got[i] = Sigma_DD(77777.0) + Sigmav_DHe3(88888.0); });
            for (auto& th : threads) th.join();
            const double later = Sigma_DD(77777.0) + Sigmav_DHe3(88888.0);
            bool ok = true;
            for (double g : got) ok = ok && g == later;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
