// SPDX-License-Identifier: GPL-3.0-or-later
// The points a search's picture keeps: every one up to the bound, then an
// even thinning (every second, fourth ... point in the order of evaluation)
// that never holds more than the bound; the best value after each point,
// or past the bound the steps where it changed, drawing the same curve.
#include "frame/search_plot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace zantroc {
namespace {

// A seeded sequence of scores: point i counts when the generator says so,
// with an objective from it; or (`rising`) every point counts and betters
// the one before.
std::vector<Lattice_score> Scores(std::uint64_t n, std::uint64_t seed, unsigned counts_in_8, bool rising) {
    std::vector<Lattice_score> s;
    std::uint64_t x = seed;
    for (std::uint64_t i = 0; i < n; ++i) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        const bool counts = rising || (x >> 61) < counts_in_8;
        s.push_back(Lattice_score{counts, rising ? static_cast<double>(i) : static_cast<double>((x >> 20) % 1000) - 500});
    }
    return s;
}

struct Plot_case {
    const char* what;
    std::size_t most;
    std::uint64_t n;
    unsigned counts_in_8;
    bool rising;
};

TEST(SearchPlotPoints, KeepsEveryPointUpToTheBoundThenAnEvenShare) {
    const Plot_case cases[] = {
        {"fewer than the bound", 64, 50, 3, false},
        {"exactly the bound", 64, 64, 3, false},
        {"one past the bound", 64, 65, 3, false},
        {"many times the bound", 64, 1000, 3, false},
        {"a bound not a power of two", 48, 1000, 3, false},
        {"none counts", 64, 300, 0, false},
        {"the first counts late", 64, 300, 0, false},
        {"a better point each time", 16, 200, 8, true},
    };
    for (const Plot_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Lattice_score> scores = Scores(c.n, 7, c.counts_in_8, c.rising);
        if (std::string(c.what) == "the first counts late") scores[250] = Lattice_score{true, 3};
        Search_plot_points kept(c.most);
        for (std::uint64_t i = 0; i < c.n; ++i)
            kept.Add(Lattice_point{0, {static_cast<int>(i), 0, 0, 0}}, scores[i]);
        EXPECT_EQ(kept.Evaluated(), c.n);
        // The stride: the least power of two that brings the points kept
        // within the bound; the points kept: every stride-th from the first.
        std::uint64_t stride = 1;
        while ((c.n + stride - 1) / stride > c.most) stride *= 2;
        EXPECT_EQ(kept.Stride(), stride);
        ASSERT_EQ(kept.Points().size(), (c.n + stride - 1) / stride);
        for (std::size_t k = 0; k < kept.Points().size(); ++k) {
            const std::uint64_t i = k * stride;
            ASSERT_EQ(kept.Points()[k].p.x[0], static_cast<int>(i)) << k;
            EXPECT_EQ(kept.Points()[k].counts, scores[i].counts) << k;
            if (scores[i].counts) {
                EXPECT_EQ(kept.Points()[k].objective, scores[i].objective) << k;
            }
        }
        // The best after each point i (from 1): the greatest objective of the
        // points 1 .. i that count; none before the first that counts.
        std::vector<std::optional<double>> truth;
        std::optional<double> top;
        for (const Lattice_score& s : scores) {
            if (s.counts && (!top || s.objective > *top)) top = s.objective;
            truth.push_back(top);
        }
        Optimize_plot plot;
        kept.Best_curve(plot, [](double v) { return 2 * v; });
        std::size_t first = 0;
        while (first < truth.size() && !truth[first]) ++first;
        EXPECT_EQ(plot.first_counted, first);
        if (first == truth.size()) {
            EXPECT_TRUE(plot.best.empty());
            continue;
        }
        if (stride == 1) {
            EXPECT_TRUE(plot.best_at.empty());
            ASSERT_EQ(plot.best.size(), c.n - first);
            for (std::size_t k = 0; k < plot.best.size(); ++k) EXPECT_EQ(plot.best[k], 2 * *truth[first + k]) << k;
            continue;
        }
        // Steps: best_at rising, the last the last point; and drawn as steps
        // (each value held from its point to the next's) the same curve
        // where no change was dropped, the same last value always.
        ASSERT_EQ(plot.best.size(), plot.best_at.size());
        EXPECT_LE(plot.best.size(), c.most + 1);
        EXPECT_EQ(plot.best_at.front(), static_cast<double>(first + 1));
        EXPECT_EQ(plot.best_at.back(), static_cast<double>(c.n));
        EXPECT_EQ(plot.best.back(), 2 * *truth.back());
        for (std::size_t k = 1; k < plot.best_at.size(); ++k) EXPECT_LT(plot.best_at[k - 1], plot.best_at[k]) << k;
        if (!c.rising) {
            std::size_t k = 0;
            for (std::uint64_t i = first + 1; i <= c.n; ++i) {
                while (k + 1 < plot.best_at.size() && plot.best_at[k + 1] <= static_cast<double>(i)) ++k;
                ASSERT_EQ(plot.best[k], 2 * *truth[i - 1]) << i;
            }
        } else {
            // Every change dropped in turn, the curve still rises and each
            // value is the best at its point.
            for (std::size_t k = 0; k < plot.best.size(); ++k)
                EXPECT_EQ(plot.best[k], 2 * *truth[static_cast<std::size_t>(plot.best_at[k]) - 1]) << k;
        }
    }
}

}  // namespace
}  // namespace zantroc
