// SPDX-License-Identifier: GPL-3.0-or-later
// The picture of a front of two objectives: the cloud thinned on the grid of
// the axes' scales, the front drawn whole and in order over it, the knee
// ringed and named, a few front points labelled where the labels overlap
// nothing, and the file written at its size.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "map/front_plot.h"
#include "map/plot_style.h"
#include "temp_folder.h"

namespace zantroc {
namespace {

using Points = std::vector<Front_plot_point>;

TEST(FrontCloud, TheLogarithmicScaleIsTakenOverAWideSpanOfPositiveValues) {
    const struct {
        double lo, hi;
        bool log;
    } cases[] = {
        {1, 30, false},    // the span itself is not more
        {1, 30.5, true},   //
        {2e3, 9e4, true},  // volumes from a small to a large reactor
        {0, 100, false},   // 0 has no logarithm
        {-5, 1e6, false},  //
        {3, 3, false},     // one value
    };
    for (const auto& c : cases) EXPECT_EQ(Front_plot_log_scale(c.lo, c.hi), c.log) << c.lo << " " << c.hi;
}

TEST(FrontCloud, KeepsTheFirstPointOfEachCellOnTheAxesScales) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        Points front, cloud, kept;
        bool log_x;
    } cases[] = {
        {"points in cells of their own, kept in order", {{0, 0}, {10, 10}}, {{5, 1}, {1, 5}, {9, 2}},
         {{5, 1}, {1, 5}, {9, 2}}, false},
        // A cell is a 300th of the width and a 200th of the height: 0.02 x
        // 0.05 here; the later points of a cell are dropped.
        {"one cell", {{0, 0}, {6, 10}}, {{3, 3}, {3.001, 3.001}, {3, 3}, {3.019, 3}}, {{3, 3}}, false},
        {"a cell's edge parts them", {{0, 0}, {6, 10}}, {{3.01, 3}, {3.03, 3}}, {{3.01, 3}, {3.03, 3}}, false},
        // Over 1 .. 1000 the cells are in logarithms: 1 and 1.5 are a
        // seventh of the axis apart, in one cell on a linear scale.
        {"on the logarithmic scale", {{1, 0}, {1000, 1}}, {{1, 0.5}, {1.5, 0.5}, {2, 0.5}},
         {{1, 0.5}, {1.5, 0.5}, {2, 0.5}}, true},
        {"values that are not numbers left out", {{0, 0}, {1, 1}}, {{nan, 0.5}, {0.5, nan}, {0.5, 0.5}},
         {{0.5, 0.5}}, false},
        {"no cloud", {{0, 0}, {1, 1}}, {}, {}, false},
        // A cell keeps the first point of each series, so that none hides
        // another.
        {"a cell of two series", {{0, 0}, {6, 10}}, {{3, 3, 0}, {3.001, 3, 1}, {3, 3.001, 0}, {3, 3, 1}, {3, 3, 2}},
         {{3, 3, 0}, {3.001, 3, 1}, {3, 3, 2}}, false},
    };
    for (const auto& c : cases) {
        Front_plot f;
        f.front = c.front;
        Thin_front_cloud(f, c.cloud);
        EXPECT_EQ(f.cloud, c.kept) << c.what;
        EXPECT_EQ(f.cloud_count, c.cloud.size()) << c.what;
        EXPECT_EQ(f.whole.log_x, c.log_x) << c.what;
        EXPECT_FALSE(f.whole.log_y) << c.what;
        EXPECT_EQ(f.near, f.whole) << c.what << ": the front spans the points";
    }
}

TEST(FrontCloud, ADenseCloudBecomesOnePointACellAndNoMore) {
    // 900 x 600 points evenly over the extent: three by three in each cell
    // of the 300 x 200 grid, one of them kept in each.
    Front_plot f;
    f.front = {{0, 0}, {899, 599}};
    Points cloud;
    for (int j = 0; j < 600; ++j)
        for (int i = 0; i < 900; ++i) cloud.push_back({static_cast<double>(i), static_cast<double>(j)});
    Thin_front_cloud(f, cloud);
    EXPECT_EQ(f.cloud.size(), static_cast<std::size_t>(Front_cloud_columns) * Front_cloud_rows);
    EXPECT_EQ(f.cloud_count, cloud.size());
    // The first of each cell: the corner of its three by three.
    for (const Front_plot_point& p : f.cloud) {
        EXPECT_EQ(std::fmod(p.x, 3), 0) << p.x;
        EXPECT_EQ(std::fmod(p.y, 3), 0) << p.y;
    }
}

TEST(FrontCloud, ThePartAroundTheFrontReachesAsFarAgainTowardsTheWorseValues) {
    // The cloud fills 0 .. 100 on both axes.
    const Points corners{{0, 0}, {100, 100}};
    const struct {
        const char* what;
        bool maximize_x, maximize_y;
        Points front;
        Front_plot_region near;  // the whole, 0 .. 100, when not apart
    } cases[] = {
        {"Q against the least volume", false, true, {{0, 90}, {10, 100}}, {0, 20, 80, 100}},
        {"both maximised", true, true, {{90, 100}, {100, 90}}, {80, 100, 80, 100}},
        {"both minimised", false, false, {{0, 10}, {10, 0}}, {0, 20, 0, 20}},
        // A span of no length reaches a tenth of the whole's.
        {"one point", false, true, {{5, 95}}, {5, 15, 85, 95}},
        {"one value of x", false, true, {{5, 90}, {5, 100}}, {5, 15, 80, 100}},
        // Within the whole; over more than half of it, the whole.
        {"most of the points", false, true, {{0, 20}, {80, 100}}, {0, 100, 0, 100}},
        {"over half, the whole", false, true, {{0, 60}, {40, 100}}, {0, 100, 0, 100}},  // 0.8 x 0.8
        {"under half, apart", false, true, {{0, 70}, {30, 100}}, {0, 60, 40, 100}},     // 0.6 x 0.6
        {"as wide as the whole", false, true, {{0, 95}, {100, 100}}, {0, 100, 90, 100}},
    };
    for (const auto& c : cases) {
        Front_plot f;
        f.maximize_x = c.maximize_x, f.maximize_y = c.maximize_y;
        f.front = c.front;
        Thin_front_cloud(f, corners);
        EXPECT_EQ(f.whole, (Front_plot_region{0, 100, 0, 100})) << c.what;
        EXPECT_EQ(f.near, c.near) << c.what;
    }
}

TEST(FrontCloud, ThePartAroundTheFrontIsThinnedOnItsOwnFinerGrid) {
    // The whole 0 .. 300 x 0 .. 200: cells of 1 x 1. The part around the
    // front, 0 .. 60 x 160 .. 200: cells of 0.2 x 0.2.
    Front_plot f;
    f.front = {{0, 200}, {30, 180}};
    const Points cloud{{300, 0},        {40.1, 170.1}, {40.5, 170.5},  // one cell of the whole, two of the part
                       {100.1, 50.1}, {100.5, 50.5}};                   // one cell of the whole only
    Thin_front_cloud(f, cloud);
    EXPECT_EQ(f.near, (Front_plot_region{0, 60, 160, 200}));
    EXPECT_EQ(f.cloud, (Points{{300, 0}, {40.1, 170.1}, {40.5, 170.5}, {100.1, 50.1}}));
}

// ---------------------------------------------------------------------------
// The picture

// A front of y = sqrt(x) from x = 1 to 400 (its points at x = k^2), y
// maximised and x minimised as Q against the volume, a cloud under it, the
// front's points labelled with rp-dm = 10 + k.
Front_plot Sqrt_front(bool maximize_x = false) {
    Front_plot f;
    f.title = "--vary rp-dm=10:30 --maximize Q --minimize Vreactor";
    f.x_name = "Vreactor", f.y_name = "Q";
    f.x_unit = "m^3", f.y_unit = "";
    f.x_label = "Vreactor (m^3)", f.y_label = "Q = Pfusion / Pinput";
    f.maximize_x = maximize_x;
    f.labelled = "rp-dm";
    for (int k = 1; k <= 20; ++k) {
        const double x = maximize_x ? 401 - k * k : k * k;
        f.front.push_back({x, static_cast<double>(k)});
        f.front_labels.push_back(std::to_string(10 + k));
    }
    f.knee = 4;
    Points cloud;
    for (const Front_plot_point& p : f.front)
        for (int d = 1; d <= 5; ++d) cloud.push_back({p.x + (maximize_x ? -3.0 : 3.0) * d, p.y - 0.4 * d});
    Thin_front_cloud(f, cloud);
    return f;
}

struct Drawn {
    QCustomPlot plot;
    explicit Drawn(const Front_plot& f) {
        // As the file is drawn: a plot never shown, its size set.
        plot.resize(Front_plot_width, Front_plot_height);
        Draw_front_plot(plot, f);
    }
    template <class T>
    T* Named(const char* name) {
        for (int k = 0; k < plot.plottableCount(); ++k)
            if (plot.plottable(k)->objectName() == name) return dynamic_cast<T*>(plot.plottable(k));
        return nullptr;
    }
};

TEST(FrontPicture, TheFrontWholeInOrderOverTheCloudTheKneeRingedAndNamed) {
    const Front_plot f = Sqrt_front();
    Drawn d(f);
    ASSERT_EQ(d.plot.axisRects().size(), 1);
    QCPAxisRect* rect = d.plot.axisRect(0);
    EXPECT_EQ(rect->axis(QCPAxis::atBottom)->label().toStdString(), "Vreactor (m^3)");
    EXPECT_EQ(rect->axis(QCPAxis::atLeft)->label().toStdString(), "Q = Pfusion / Pinput");
    EXPECT_EQ(rect->axis(QCPAxis::atBottom)->scaleType(), f.whole.log_x ? QCPAxis::stLogarithmic : QCPAxis::stLinear);

    auto* front = d.Named<QCPCurve>("front");
    ASSERT_TRUE(front);
    ASSERT_EQ(front->data()->size(), static_cast<int>(f.front.size()));
    std::size_t k = 0;
    for (auto it = front->data()->constBegin(); it != front->data()->constEnd(); ++it, ++k)
        EXPECT_EQ(Front_plot_point({it->key, it->value}), f.front[k]) << k;
    auto* cloud = d.Named<QCPGraph>("cloud");
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->data()->size(), static_cast<int>(f.cloud.size()));
    auto* knee = d.Named<QCPGraph>("knee");
    ASSERT_TRUE(knee);
    ASSERT_EQ(knee->data()->size(), 1);
    EXPECT_EQ(knee->data()->constBegin()->key, 25);
    EXPECT_EQ(knee->data()->constBegin()->value, 5);
    // The cloud under the front, drawn first.
    EXPECT_EQ(d.plot.plottable(0), cloud);
    ASSERT_EQ(d.plot.axisRects().size(), 1) << "the front spans the points: one panel";

    std::vector<std::string> legend;
    for (const Plot_legend_entry& e : Plot_legend(d.plot)) {
        legend.push_back(e.text);
        EXPECT_GE(e.width, e.needed_width) << e.text;
    }
    EXPECT_EQ(legend, (std::vector<std::string>{
                          "the front, 20 points",
                          "the other points that count, 100",
                          "the knee, farthest from the line through the front's ends: Q 5 at Vreactor 25 m^3, rp-dm=15",
                      }));
    // Every point inside the axes.
    for (const Points* points : {&f.front, &f.cloud})
        for (const Front_plot_point& p : *points) {
            EXPECT_TRUE(rect->axis(QCPAxis::atBottom)->range().contains(p.x)) << p.x;
            EXPECT_TRUE(rect->axis(QCPAxis::atLeft)->range().contains(p.y)) << p.y;
        }
}

TEST(FrontPicture, AThinnedCloudSaysHowManyItStandsFor) {
    Front_plot f = Sqrt_front();
    Points cloud(1000, Front_plot_point{100, 3});  // one cell
    Thin_front_cloud(f, cloud);
    ASSERT_EQ(f.cloud.size(), 1u);
    Drawn d(f);
    const auto legend = Plot_legend(d.plot);
    ASSERT_EQ(legend.size(), 3u);
    EXPECT_EQ(legend[1].text, "the other points that count, 1000 (1 drawn, one a cell of the plot)");
}

TEST(FrontPicture, FarPointsPutTheWholeInAPanelOfItsOwnThePartAroundTheFrontBoxed) {
    Front_plot f = Sqrt_front();
    Points cloud = f.cloud;
    cloud.push_back({400, -100});  // far below the front: its part is a third of the height
    Thin_front_cloud(f, cloud);
    ASSERT_NE(f.near, f.whole);
    Drawn d(f);
    ASSERT_EQ(d.plot.axisRects().size(), 2);
    QCPAxisRect* near = d.plot.axisRect(0);
    QCPAxisRect* whole = d.plot.axisRect(1);
    EXPECT_EQ(near->objectName(), "front");
    EXPECT_EQ(whole->objectName(), "whole");
    EXPECT_GT(near->rect().width(), whole->rect().width()) << "the front's panel is the larger";
    EXPECT_EQ(near->rect().top(), whole->rect().top());
    EXPECT_EQ(near->rect().bottom(), whole->rect().bottom());
    // Each panel draws the whole front; the whole's every point.
    for (const char* name : {"front", "whole front"}) {
        auto* curve = d.Named<QCPCurve>(name);
        ASSERT_TRUE(curve) << name;
        EXPECT_EQ(curve->data()->size(), static_cast<int>(f.front.size())) << name;
    }
    const QCPRange x = near->axis(QCPAxis::atBottom)->range(), y = near->axis(QCPAxis::atLeft)->range();
    for (const Front_plot_point& p : f.front) EXPECT_TRUE(x.contains(p.x) && y.contains(p.y)) << p.x;
    EXPECT_FALSE(y.contains(-100));
    EXPECT_TRUE(whole->axis(QCPAxis::atLeft)->range().contains(-100));
    // The box in the whole is the left panel's range.
    QCPItemRect* box = nullptr;
    for (int k = 0; k < d.plot.itemCount(); ++k)
        if (d.plot.item(k)->objectName() == "the left panel") box = dynamic_cast<QCPItemRect*>(d.plot.item(k));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->topLeft->keyAxis(), whole->axis(QCPAxis::atBottom));
    EXPECT_EQ(box->topLeft->valueAxis(), whole->axis(QCPAxis::atLeft));
    EXPECT_EQ(box->topLeft->coords(), QPointF(x.lower, y.upper));
    EXPECT_EQ(box->bottomRight->coords(), QPointF(x.upper, y.lower));
    const auto legend = Plot_legend(d.plot);
    ASSERT_EQ(legend.size(), 4u);
    EXPECT_EQ(legend[3].text, "the part shown on the left");
    // The labels on the front's panel.
    const auto labels = Front_plot_labels(d.plot);
    ASSERT_FALSE(labels.empty());
    for (const Front_plot_label& l : labels)
        EXPECT_TRUE(near->rect().contains(QRect(QPoint(l.left, l.top), QPoint(l.right, l.bottom)))) << l.text;
}

TEST(FrontPicture, AFewPointsLabelledTheKneeFirstOverlappingNothing) {
    const struct {
        const char* what;
        Front_plot f;
    } cases[] = {
        {"Q against the least volume", Sqrt_front(false)},
        {"both maximised", Sqrt_front(true)},
    };
    for (const auto& c : cases) {
        Drawn d(c.f);
        const std::vector<Front_plot_label> labels = Front_plot_labels(d.plot);
        ASSERT_GE(labels.size(), 3u) << c.what;
        EXPECT_LE(labels.size(), 7u) << c.what;
        EXPECT_EQ(labels[0].point, c.f.knee) << c.what;
        QCPAxisRect* rect = d.plot.axisRect(0);
        QCPAxis* x = rect->axis(QCPAxis::atBottom);
        QCPAxis* y = rect->axis(QCPAxis::atLeft);
        const QRect inside = rect->rect();
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const Front_plot_label& l = labels[i];
            EXPECT_EQ(l.text, "rp-dm=" + c.f.front_labels[l.point]) << c.what;
            const QRect box(QPoint(l.left, l.top), QPoint(l.right, l.bottom));
            EXPECT_TRUE(inside.contains(box)) << c.what << ": " << l.text;
            for (std::size_t j = 0; j < i; ++j) {
                const QRect other(QPoint(labels[j].left, labels[j].top), QPoint(labels[j].right, labels[j].bottom));
                EXPECT_FALSE(box.intersects(other)) << c.what << ": " << l.text << " and " << labels[j].text;
            }
            for (const Front_plot_point& p : c.f.front)
                EXPECT_FALSE(box.contains(QPoint(static_cast<int>(x->coordToPixel(p.x)),
                                                 static_cast<int>(y->coordToPixel(p.y)))))
                    << c.what << ": " << l.text << " over the front at " << p.x;
            // On the side of the front that no point reaches: beyond its
            // own point towards the better values of y.
            const double py = y->coordToPixel(c.f.front[l.point].y);
            EXPECT_LT(l.top, py) << c.what << ": " << l.text;
        }
    }
}

TEST(FrontPicture, SmallFrontsAndNoSettingToLabel) {
    const struct {
        const char* what;
        std::size_t points;
        bool labelled;
        std::size_t labels;
    } cases[] = {
        {"one point", 1, true, 1},
        {"two points", 2, true, 2},
        {"nothing varied to label with", 20, false, 0},
    };
    for (const auto& c : cases) {
        Front_plot f = Sqrt_front();
        f.front.resize(c.points), f.front_labels.resize(c.points);
        f.knee = 0;
        if (!c.labelled) f.labelled.clear(), f.front_labels.assign(c.points, "");
        Thin_front_cloud(f, {});
        Drawn d(f);
        EXPECT_EQ(Front_plot_labels(d.plot).size(), c.labels) << c.what;
        auto* front = d.Named<QCPCurve>("front");
        ASSERT_TRUE(front) << c.what;
        EXPECT_EQ(front->data()->size(), static_cast<int>(c.points)) << c.what;
        // The one point's axes have a span.
        EXPECT_GT(d.plot.axisRect(0)->axis(QCPAxis::atBottom)->range().size(), 0) << c.what;
    }
}

// With the configuration or the scaling varied, each combination's points
// are drawn apart: the front's in the series' own marker and colour, the
// others in a tint of it, each series named in the legend with its count on
// the front (a series without a point that counts is not named). The front
// of Sqrt_front alternates WR, Kovrizhnikh and SP; the Bohm series has
// points only off the front, series 3 none.
TEST(FrontPicture, TheSeriesOfTheConfigurationAndScalingAreToldApart) {
    Front_plot f = Sqrt_front();
    f.series = {"WR, Kovrizhnikh", "WR, Bohm", "SP", "none counts"};
    for (std::size_t k = 0; k < f.front.size(); ++k) f.front[k].series = k % 2 ? 2 : 0;
    Points cloud;
    for (const Front_plot_point& p : f.front)
        for (std::uint8_t s = 0; s < 3; ++s) cloud.push_back({p.x + 3, p.y - 0.4, s});
    Thin_front_cloud(f, cloud);
    ASSERT_EQ(f.cloud.size(), cloud.size());
    Drawn d(f);
    std::set<std::pair<int, QRgb>> marks;
    for (std::uint8_t s = 0; s < 3; ++s) {
        const std::string name = f.series[s];
        auto* on = d.Named<QCPGraph>(("front " + name).c_str());
        auto* off = d.Named<QCPGraph>(("cloud " + name).c_str());
        ASSERT_TRUE(on && off) << name;
        EXPECT_EQ(on->data()->size(), s == 1 ? 0 : 10) << name;
        EXPECT_EQ(off->data()->size(), 20) << name;
        for (auto it = on->data()->constBegin(); it != on->data()->constEnd(); ++it) {
            const auto at = std::find(f.front.begin(), f.front.end(), Front_plot_point{it->key, it->value, s});
            EXPECT_NE(at, f.front.end()) << name << " " << it->key;
        }
        marks.insert({on->scatterStyle().shape(), on->scatterStyle().pen().color().rgb()});
        // The tint is lighter than the front's colour.
        EXPECT_GT(off->scatterStyle().pen().color().lightness(), on->scatterStyle().pen().color().lightness()) << name;
    }
    EXPECT_EQ(marks.size(), 3u) << "each series its own marker and colour";
    std::vector<std::string> legend;
    for (const Plot_legend_entry& e : Plot_legend(d.plot)) legend.push_back(e.text);
    EXPECT_EQ(legend, (std::vector<std::string>{
                          "the front, 20 points, marked by configuration and scaling",
                          "the other points that count, 60, in a light tint of their combination's colour",
                          "WR, Kovrizhnikh: 10 on the front",
                          "WR, Bohm: 0 on the front",
                          "SP: 10 on the front",
                          "the knee, farthest from the line through the front's ends: Q 5 at Vreactor 25 m^3, "
                          "rp-dm=15, WR, Kovrizhnikh",
                      }));
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t Big_endian(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(s[at + k]);
    return v;
}

TEST(FrontPicture, WrittenAsPngAtItsSizeAndAsPdf) {
    zantroc_test::Temp_folder dir("front-plot");
    const Front_plot f = Sqrt_front();
    std::string error;
    const std::string png = dir / "front.png", pdf = dir / "front.pdf";
    ASSERT_TRUE(Write_front_plot_file(f, png, Q_map_format::Png, error)) << error;
    ASSERT_TRUE(Write_front_plot_file(f, pdf, Q_map_format::Pdf, error)) << error;
    const std::string p = Read(png);
    ASSERT_GE(p.size(), 24u);
    EXPECT_EQ(p.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(p.substr(12, 4), "IHDR");
    EXPECT_EQ(Big_endian(p, 16), static_cast<std::uint32_t>(Front_plot_width));
    EXPECT_EQ(Big_endian(p, 20), static_cast<std::uint32_t>(Front_plot_height));
    EXPECT_EQ(Read(pdf).substr(0, 5), "%PDF-");
    EXPECT_FALSE(Write_front_plot_file(f, dir / "no such folder/front.png", Q_map_format::Png, error));
    EXPECT_NE(error.find("no such folder"), std::string::npos) << error;
}

}  // namespace
}  // namespace zantroc

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
