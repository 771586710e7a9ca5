// SPDX-License-Identifier: GPL-3.0-or-later
// The picture of zantroc-uncertainty: a panel per output and one for the
// indices, every sample in a bar, the legend whole above the panels with the
// probability that the plant pays, and the indices' entries only with them.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <cmath>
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

}  // namespace
}  // namespace zantroc

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
