// SPDX-License-Identifier: GPL-3.0-or-later
// The picture of zantroc-uncertainty: a panel per output and one for the
// indices, every sample in a bar, the legend whole above the panels with the
// probability that the plant pays, and the indices' entries only with them.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <utility>
#include <string>
#include <vector>

#include "map/plot_style.h"
#include "map/uncertainty_plot.h"

namespace zantroc {
namespace {

Uncertainty_plot Picture(bool indices) {
    Uncertainty_plot p;
    p.title = "100 samples, sobol, seed 1";
    Uncertainty_histogram pe;
    pe.label = "Pe_plant (MW)";
    for (int i = 0; i < 100; ++i) pe.values.push_back(-50 + i);  // -50 .. 49
    pe.q05 = -45.05, pe.q50 = -0.5, pe.q95 = 44.05;
    pe.zero_line = true;
    pe.note = "P(Pe_plant > 0) = 0.490 (95 % interval 0.394 to 0.587)";
    Uncertainty_histogram q;
    q.label = "Q (ratio)";
    q.values.assign(100, 1.8);  // one value: one bar
    q.q05 = q.q50 = q.q95 = 1.8;
    p.histograms = {pe, q};
    if (indices) {
        p.indices_of = "Pe_plant";
        p.indices = {{"injection-factor", 0.6, 0.5, 0.7, 0.62, 0.55, 0.7}, {"thermal-efficiency", 0.3, 0.2, 0.4, 0.31, 0.25, 0.35}};
    }
    return p;
}

TEST(UncertaintyPicture, PanelsBarsAndLegend) {
    for (bool indices : {false, true}) {
        const Uncertainty_plot p = Picture(indices);
        const int width = Uncertainty_plot_width(p);
        EXPECT_EQ(width, Uncertainty_plot_panel_width * (indices ? 3 : 2));
        QCustomPlot plot;
        plot.resize(width, Uncertainty_plot_height);
        plot.setViewport(QRect(0, 0, width, Uncertainty_plot_height));
        Draw_uncertainty_plot(plot, p);
        plot.replot(QCustomPlot::rpImmediateRefresh);
        EXPECT_EQ(plot.axisRects().size(), indices ? 3 : 2);
        // The histograms' bars hold every sample; Q's is one bar.
        std::vector<double> sums;
        std::vector<int> bars;
        for (int k = 0; k < plot.plottableCount(); ++k) {
            auto* b = dynamic_cast<QCPBars*>(plot.plottable(k));
            if (!b || b->keyAxis()->axisRect()->objectName() == "indices") continue;
            double sum = 0;
            for (auto it = b->data()->constBegin(); it != b->data()->constEnd(); ++it) sum += it->value;
            sums.push_back(sum);
            bars.push_back(b->data()->size());
        }
        EXPECT_EQ(sums, (std::vector<double>{100, 100}));
        EXPECT_EQ(bars, (std::vector<int>{Uncertainty_bins(100), 1}));
        EXPECT_EQ(Uncertainty_bins(100), 10);
        std::vector<std::string> texts;
        for (const Plot_legend_entry& e : Plot_legend(plot)) {
            texts.push_back(e.text);
            EXPECT_GE(e.width, e.needed_width) << e.text;
            EXPECT_GE(e.left, 0) << e.text;
            EXPECT_LE(e.right, width) << e.text;
        }
        std::vector<std::string> expected{"median", "5 % and 95 % quantiles",
                                          "zero: P(Pe_plant > 0) = 0.490 (95 % interval 0.394 to 0.587)"};
        if (indices) {
            expected.push_back("first-order index S");
            expected.push_back("total index T (bars: 95 % bootstrap intervals)");
        }
        EXPECT_EQ(texts, expected);
        const QRect box = plot.legend->outerRect();
        for (QCPAxisRect* r : plot.axisRects()) EXPECT_LE(box.bottom(), r->outerRect().top());
        // The Pe_plant axis holds the zero line.
        const QCPRange range = plot.axisRects()[0]->axis(QCPAxis::atBottom)->range();
        EXPECT_TRUE(range.contains(0) && range.contains(-50) && range.contains(49));
    }
}

// Pe_plant's axis reaches to the zero line while the histogram keeps at
// least half of it (within the margins); a loss far below zero fills the axis, an arrow at
// the edge pointing to zero instead.
TEST(UncertaintyPicture, ZeroLineWithinReachOrPointedTo) {
    struct Case {
        const char* what;
        double lo, hi;
        bool zero_on_axis;
        std::string arrow;
    };
    const Case cases[] = {
        {"across zero", -50, 49, true, ""},
        {"a spread away from zero", -600, -300, true, ""},
        {"a loss far below zero", -650, -550, false, "zero off the axis \u2192"},
        {"a gain far above zero", 2000, 2400, false, "\u2190 zero off the axis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Uncertainty_plot p;
        p.title = "zero";
        Uncertainty_histogram h;
        h.label = "Pe_plant (MW)";
        for (int i = 0; i <= 100; ++i) h.values.push_back(c.lo + (c.hi - c.lo) * i / 100);
        h.q05 = h.q50 = h.q95 = (c.lo + c.hi) / 2;
        h.zero_line = true;
        p.histograms = {h};
        QCustomPlot plot;
        Draw_uncertainty_plot(plot, p);
        const QCPRange range = plot.axisRects()[0]->axis(QCPAxis::atBottom)->range();
        EXPECT_EQ(range.contains(0), c.zero_on_axis);
        EXPECT_TRUE(range.contains(c.lo) && range.contains(c.hi));
        EXPECT_GE((c.hi - c.lo) / range.size(), c.zero_on_axis ? 0.5 / 1.08 : 0.9);
        std::vector<std::string> texts;
        int zero_lines = 0;
        for (int k = 0; k < plot.itemCount(); ++k) {
            if (auto* t = dynamic_cast<QCPItemText*>(plot.item(k))) texts.push_back(t->text().toStdString());
            if (auto* l = dynamic_cast<QCPItemStraightLine*>(plot.item(k)); l && l->point1->coords().x() == 0) ++zero_lines;
        }
        EXPECT_EQ(zero_lines, c.zero_on_axis ? 1 : 0);
        EXPECT_EQ(texts, c.arrow.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.arrow});
    }
}

// The intervals' whiskers are drawn whole: dark along the bar's centre from
// its low end to its high one, across the bar's top too.
TEST(UncertaintyPicture, IndexWhiskersRunThroughTheBarsTops) {
    const Uncertainty_plot p = Picture(true);
    const int width = Uncertainty_plot_width(p);
    QCustomPlot plot;
    plot.resize(width, Uncertainty_plot_height);
    plot.setViewport(QRect(0, 0, width, Uncertainty_plot_height));
    Draw_uncertainty_plot(plot, p);
    const QImage image = plot.toPixmap(width, Uncertainty_plot_height).toImage();
    int checked = 0, series = 0;  // the indices' bars: S's first, then T's
    for (int k = 0; k < plot.plottableCount(); ++k) {
        auto* bars = dynamic_cast<QCPBars*>(plot.plottable(k));
        if (!bars || bars->keyAxis()->axisRect()->objectName() != "indices") continue;
        const bool total = series++ == 1;
        for (int i = 0; i < bars->dataCount(); ++i) {
            const Uncertainty_index_bar& b = p.indices[static_cast<std::size_t>(i)];
            const double low = total ? b.T_low : b.S_low, high = total ? b.T_high : b.S_high;
            const QPointF centre = bars->dataPixelPosition(i);
            QCPAxis* y = bars->valueAxis();
            const int from = static_cast<int>(std::ceil(y->coordToPixel(high))) + 1;
            const int to = static_cast<int>(std::floor(y->coordToPixel(low))) - 1;
            ASSERT_LT(from, to);
            for (int row = from; row <= to; ++row) {
                int darkest = 255;
                for (int dx = -1; dx <= 1; ++dx)
                    darkest = std::min(darkest, qGray(image.pixel(static_cast<int>(std::lround(centre.x())) + dx, row)));
                ASSERT_LT(darkest, 60) << b.parameter << (total ? " T" : " S") << " at row " << row;
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, 4);
}

// Every sample of the same value (as six digits show it): one bar of all
// the samples at the value, the value the axis's tick and written above the
// bar, no quantile line across it; for Pe_plant the zero line and its tick
// beside it, or the bar itself at 0.
TEST(UncertaintyPicture, OneValueIsOneBarWithItsValue) {
    struct Case {
        const char* what;
        std::vector<double> values;
        bool zero_line;
        std::vector<std::pair<double, std::string>> ticks;
        std::string text;
        int lines;  // vertical lines in the panel
    };
    const Case cases[] = {
        {"a ratio", std::vector<double>(31, 0.000151034), false, {{0.000151034, "0.000151034"}}, "all 31 samples: 0.000151034", 0},
        {"digits below the sixth", {4.2e20, 4.2e20 * (1 + 1e-12), 4.2e20}, false, {{4.2e20, "4.2e+20"}}, "all 3 samples: 4.2e+20", 0},
        {"a loss with the zero line", std::vector<double>(8, -600), true, {{-600, "-600"}, {0, "0"}}, "all 8 samples: -600", 1},
        {"zero with the zero line", std::vector<double>(5, 0), true, {{0, "0"}}, "all 5 samples: 0", 0},
        {"one sample", {7.5}, false, {{7.5, "7.5"}}, "the one sample: 7.5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Uncertainty_plot p;
        p.title = "one value";
        Uncertainty_histogram h;
        h.label = "X";
        h.values = c.values;
        h.q05 = h.q50 = h.q95 = c.values.front();
        h.zero_line = c.zero_line;
        p.histograms = {h};
        QCustomPlot plot;
        const int width = Uncertainty_plot_width(p);
        plot.resize(width, Uncertainty_plot_height);
        plot.setViewport(QRect(0, 0, width, Uncertainty_plot_height));
        Draw_uncertainty_plot(plot, p);
        plot.replot(QCustomPlot::rpImmediateRefresh);
        ASSERT_EQ(plot.plottableCount(), 1);
        auto* bars = dynamic_cast<QCPBars*>(plot.plottable(0));
        ASSERT_TRUE(bars);
        ASSERT_EQ(bars->data()->size(), 1);
        EXPECT_EQ(bars->data()->constBegin()->key, c.values.front());
        EXPECT_EQ(bars->data()->constBegin()->value, static_cast<double>(c.values.size()));
        QCPAxis* x = bars->keyAxis();
        // The bar stands clear of the axis's ends and is seen (wider than a pixel).
        const double left = c.values.front() - bars->width() / 2, right = c.values.front() + bars->width() / 2;
        EXPECT_LT(x->range().lower, left);
        EXPECT_GT(x->range().upper, right);
        EXPECT_GT(x->coordToPixel(right) - x->coordToPixel(left), 5);
        EXPECT_GT(bars->valueAxis()->range().upper, static_cast<double>(c.values.size()));
        auto ticker = x->ticker().dynamicCast<QCPAxisTickerText>();
        ASSERT_TRUE(ticker);
        std::vector<std::pair<double, std::string>> ticks;
        for (auto it = ticker->ticks().constBegin(); it != ticker->ticks().constEnd(); ++it)
            ticks.emplace_back(it.key(), it.value().toStdString());
        std::sort(ticks.begin(), ticks.end());
        std::vector<std::pair<double, std::string>> expected = c.ticks;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ticks, expected);
        std::vector<std::string> texts;
        int lines = 0;
        for (int k = 0; k < plot.itemCount(); ++k) {
            if (auto* t = dynamic_cast<QCPItemText*>(plot.item(k))) texts.push_back(t->text().toStdString());
            lines += dynamic_cast<QCPItemStraightLine*>(plot.item(k)) != nullptr;
        }
        EXPECT_EQ(texts, std::vector<std::string>{c.text});
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace
}  // namespace zantroc

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
