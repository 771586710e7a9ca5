// SPDX-License-Identifier: GPL-3.0-or-later
// What the three pictures (the Q map, the picture of a study and the picture
// of a search) share, and the search's zoom: the colour map and where its
// bar lies, the legend's row above the panels, and which part of the plane
// the search's larger panel shows.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "map/optimize_plot.h"
#include "map/plot_style.h"
#include "map/q_map.h"
#include "map/sweep_plot.h"
#include "scan/q_map_cells.h"

namespace zantroc {
namespace {

// CIE L* of an sRGB colour: the lightness a reader sees.
double Lightness(const QColor& c) {
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const double y = 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    return y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389.0 / 27;
}

TEST(Pictures, TheColourMapIsViridisItsLightnessRisingThroughout) {
    QCPColorGradient g = Viridis_gradient();
    const QCPRange unit(0, 1);
    EXPECT_EQ(QColor(g.color(0, unit)).rgb() & 0xffffffu, 0x440154u);  // viridis's dark violet
    EXPECT_EQ(QColor(g.color(1, unit)).rgb() & 0xffffffu, 0xfde725u);  // and its yellow
    double previous = -1;
    for (int k = 0; k <= 100; ++k) {
        const double l = Lightness(QColor(g.color(k / 100.0, unit)));
        EXPECT_GT(l, previous) << k;
        previous = l;
    }
    // From dark to light: a grey print keeps the order.
    EXPECT_LT(Lightness(QColor(g.color(0, unit))), 40);
    EXPECT_GT(Lightness(QColor(g.color(1, unit))), 85);
}

// ---------------------------------------------------------------------------
// The three pictures, drawn as their files are.

Q_map_cells Small_map() {
    Q_map_cells c;
    c.grid.Configuration = "WR";
    c.grid.Scaling = "Kovrizhnikh";
    c.grid.min_nD = 3, c.grid.max_nD = 6;
    c.grid.min_E_inj = 7, c.grid.max_E_inj = 9;
    for (int n = 3; n <= 6; ++n)
        for (int e = 7; e <= 9; ++e) {
            c.kind.push_back(e == 9 ? Q_map_cells::Over_limit : n == 6 ? Q_map_cells::Not_solved : Q_map_cells::Admitted);
            c.Q.push_back(c.kind.back() == Q_map_cells::Admitted ? static_cast<float>(n + e) / 10 : 0.0f);
        }
    c.best = 7;
    c.best_Q = 1.3;
    c.finished = true;
    return c;
}

Sweep_plot Small_study() {
    Sweep_plot s;
    s.title = "--sweep he3=0,1 --sweep rp-dm=10:30:10";
    s.x_name = "rp-dm";
    s.x_label = "pipe radius Rp (dm)";
    s.x = {10, 20, 30};
    s.curves = 2;
    s.labels = {"he3=0", "he3=1"};
    s.outcomes = {Sweep_plot_outcome::Solution, Sweep_plot_outcome::Solution, Sweep_plot_outcome::Solution_on_edge,
                  Sweep_plot_outcome::No_solution, Sweep_plot_outcome::Solution, Sweep_plot_outcome::Solution};
    const float none = std::nanf("");
    s.panels = {{"Q", "Q", {1.0f, 1.5f, 1.2f, none, 0.8f, 0.9f}}};
    return s;
}

// A search over a lattice of nD 1 to 60 (1e19 m^-3) and E_inj 50 to 1000 keV,
// every point evaluated; those for which `counts` holds count, with a value
// rising towards (n, e) = (11, 55).
Optimize_plot Search(const std::function<bool(int n, int e)>& counts) {
    Optimize_plot s;
    s.title = "--vary nd=1:60 --vary einj=5:100";
    s.plane = "WR, Kovrizhnikh, rp-dm=45, he3=0";
    s.objective = "Q = Pfusion / Pinput";
    double top = -1;
    for (int n = 1; n <= 60; ++n)
        for (int e = 5; e <= 100; ++e) {
            Optimize_plot_point p{n * 1e19, 10.0 * e, counts(n, e), 0};
            if (p.counts) p.value = 2 - 0.01 * (std::abs(n - 11) + std::abs(e - 55));
            s.points.push_back(p);
            if (p.counts && p.value > top) top = p.value, s.optimum = p;
            if (top >= 0) s.best.push_back(top);
            else ++s.first_counted;
        }
    if (top < 0) s.optimum = s.points.front();
    return s;
}

struct Picture {
    const char* what;
    std::function<void(QCustomPlot&)> draw;
    int width, height;
    int bars;  // colour bars
};

QCPAxisRect* Rect_named(QCustomPlot& plot, const char* name) {
    for (QCPAxisRect* r : plot.axisRects())
        if (r->objectName() == name) return r;
    return nullptr;
}

TEST(Pictures, EachHasItsLegendInARowAboveThePanelsAndAHorizontalColourBar) {
    const Q_map_cells cells = Small_map();
    const Sweep_plot study = Small_study();
    const Optimize_plot search = Search([](int n, int e) { return n >= 10 && n <= 12 && e >= 50 && e <= 60; });
    const Picture pictures[] = {
        {"Q map", [&](QCustomPlot& p) { Draw_q_map(p, cells); }, Q_map_width, Q_map_height, 1},
        {"study", [&](QCustomPlot& p) { Draw_sweep_plot(p, study); }, Sweep_plot_width, Sweep_plot_height, 0},
        {"search", [&](QCustomPlot& p) { Draw_optimize_plot(p, search); }, Optimize_plot_width, Optimize_plot_height, 1},
    };
    for (const Picture& picture : pictures) {
        QCustomPlot plot;
        plot.resize(picture.width, picture.height);
        plot.setViewport(QRect(0, 0, picture.width, picture.height));
        picture.draw(plot);
        plot.replot(QCustomPlot::rpImmediateRefresh);
        ASSERT_TRUE(plot.legend) << picture.what;
        const auto legend = Plot_legend(plot);
        ASSERT_GE(legend.size(), 2u) << picture.what;
        for (const Plot_legend_entry& e : legend) {
            EXPECT_GE(e.width, e.needed_width) << picture.what << ": " << e.text;
            EXPECT_GE(e.left, 0) << picture.what << ": " << e.text;
            EXPECT_LE(e.right, picture.width) << picture.what << ": " << e.text;
        }
        // Above every panel, in the middle of the picture.
        const QRect box = plot.legend->outerRect();
        for (QCPAxisRect* r : plot.axisRects()) EXPECT_LE(box.bottom(), r->outerRect().top()) << picture.what;
        EXPECT_LE(std::abs(box.left() - (picture.width - 1 - box.right())), 2) << picture.what;
        // A colour bar lies under its panel and reads across.
        int bars = 0;
        for (QCPLayoutElement* e : plot.plotLayout()->elements(true)) {
            auto* bar = dynamic_cast<QCPColorScale*>(e);
            if (!bar) continue;
            ++bars;
            EXPECT_EQ(bar->type(), QCPAxis::atBottom) << picture.what;
            QCPColorGradient g = bar->gradient();
            EXPECT_EQ(QColor(g.color(0, QCPRange(0, 1))).rgb() & 0xffffffu, 0x440154u) << picture.what;
            QCPAxisRect* above = picture.width == Q_map_width ? plot.axisRect(0) : Rect_named(plot, "points");
            ASSERT_TRUE(above) << picture.what;
            EXPECT_GE(bar->outerRect().top(), above->rect().bottom()) << picture.what;
            EXPECT_EQ(bar->axis()->axisRect()->rect().left(), above->rect().left()) << picture.what;
            EXPECT_EQ(bar->axis()->axisRect()->rect().right(), above->rect().right()) << picture.what;
        }
        EXPECT_EQ(bars, picture.bars) << picture.what;
    }
}

// Under a locale that writes a decimal comma (the user's, which Qt takes),
// every axis of the three pictures numbers its ticks as the reports do.
TEST(Pictures, TheAxesNumbersArePointedWhateverTheLocale) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const Q_map_cells cells = Small_map();
    const Sweep_plot study = Small_study();
    const Optimize_plot search = Search([](int n, int e) { return n >= 10 && n <= 12 && e >= 50 && e <= 60; });
    const std::vector<std::pair<const char*, std::function<void(QCustomPlot&)>>> pictures = {
        {"Q map", [&](QCustomPlot& p) { Draw_q_map(p, cells); }},
        {"study", [&](QCustomPlot& p) { Draw_sweep_plot(p, study); }},
        {"search", [&](QCustomPlot& p) { Draw_optimize_plot(p, search); }},
    };
    for (const auto& [what, draw] : pictures) {
        QCustomPlot plot;
        plot.resize(900, 700);
        draw(plot);
        plot.replot(QCustomPlot::rpImmediateRefresh);
        std::vector<QCPAxis*> axes;
        for (QCPAxisRect* r : plot.axisRects())
            for (QCPAxis* a : r->axes()) axes.push_back(a);
        for (QCPLayoutElement* e : plot.plotLayout()->elements(true))
            if (auto* bar = qobject_cast<QCPColorScale*>(e)) axes.push_back(bar->axis());
        int fractional = 0;
        for (QCPAxis* a : axes)
                for (const QString& label : a->tickVectorLabels()) {
                    EXPECT_FALSE(label.contains(',')) << what << ": " << label.toStdString();
                    fractional += label.contains('.');
                }
        EXPECT_GT(fractional, 0) << what;  // some axis shows a fraction: the check has bite
    }
    QLocale::setDefault(before);
}

TEST(Pictures, TheQMapsLegendNamesTheGreysItShows) {
    const struct {
        const char* what;
        std::vector<Q_map_cells::Kind> kinds;  // besides admitted points
        std::vector<std::string> legend;
    } cases[] = {
        {"both greys", {Q_map_cells::Over_limit, Q_map_cells::Not_solved},
         {"over a limit (SHP, SNP or Beta)", "not solved (slowing-down, Pfusion_bis, no convergence)", "best point"}},
        {"over a limit only", {Q_map_cells::Over_limit}, {"over a limit (SHP, SNP or Beta)", "best point"}},
        {"every pair admitted", {}, {"best point"}},
    };
    for (const auto& c : cases) {
        Q_map_cells cells = Small_map();
        for (std::size_t i = 0; i < cells.Count(); ++i) {
            // Pair i of the small map takes the case's kinds in turn, pair 7 (the best) staying admitted.
            const std::size_t k = i % 3;
            cells.kind[i] = i != 7 && k < c.kinds.size() ? c.kinds[k] : Q_map_cells::Admitted;
            cells.Q[i] = cells.kind[i] == Q_map_cells::Admitted ? 1.0f + static_cast<float>(i) / 100 : 0.0f;
        }
        QCustomPlot plot;
        plot.resize(Q_map_width, Q_map_height);
        ASSERT_TRUE(Draw_q_map(plot, cells));
        std::vector<std::string> texts;
        for (const Plot_legend_entry& e : Plot_legend(plot)) texts.push_back(e.text);
        EXPECT_EQ(texts, c.legend) << c.what;
    }
}

// A colour bar spans the values as the reports give them, to six figures:
// values that are one to six figures are one colour, and that value the
// bar's one tick; others span the bar from the least to the greatest.
TEST(Pictures, AColourBarInventsNoRange) {
    const struct {
        double lo, hi;
        bool single;
        const char* value;
    } cases[] = {
        {1, 2, false, ""},
        {12821.0, 12821.8, false, ""},                             // the sixth figure differs
        {12821.385946158365, 12821.385946158365, true, "12821.4"},  // equal
        {12821.385946158365, 12821.38594616, true, "12821.4"},      // past the sixth figure
        {1.0000001, 1.0000004, true, "1"},
        {-1782.2, -1782.2, true, "-1782.2"},
        {0, 0, true, "0"},
        {-0.0, 0.0, true, "0"},
        {0.999999, 1.000001, false, ""},  // 0.999999 and 1 to six figures
    };
    for (const auto& c : cases) {
        const Colour_range r = Colour_range_of(c.lo, c.hi);
        EXPECT_EQ(r.single, c.single) << c.lo << " " << c.hi;
        if (!c.single) {
            EXPECT_EQ(r.range.lower, c.lo);
            EXPECT_EQ(r.range.upper, c.hi);
            continue;
        }
        EXPECT_EQ(r.value.toStdString(), c.value);
        EXPECT_TRUE(r.range.contains(c.lo) && r.range.contains(c.hi)) << c.value;
        // One colour over the whole bar.
        QCPColorGradient g = r.gradient;
        EXPECT_EQ(g.color(0, QCPRange(0, 1)), g.color(1, QCPRange(0, 1))) << c.value;
    }
}

// The two pictures with a colour bar, every point of one value: each point
// drawn in one colour, the bar one colour with the value its only tick and
// its label saying so.
TEST(Pictures, OneValueIsOneColourAndTheBarSaysIt) {
    Q_map_cells cells = Small_map();
    for (std::size_t i = 0; i < cells.Count(); ++i)
        if (cells.kind[i] == Q_map_cells::Admitted) cells.Q[i] = 1.25f;
    cells.best_Q = 1.25;
    Optimize_plot search = Search([](int n, int e) { return n >= 10 && n <= 12 && e >= 50 && e <= 60; });
    for (Optimize_plot_point& p : search.points)
        if (p.counts) p.value = 12821.385946158365;
    search.optimum.value = 12821.385946158365;
    search.objective = "Vreactor (m^3)";
    const Picture pictures[] = {
        {"Q map", [&](QCustomPlot& p) { Draw_q_map(p, cells); }, Q_map_width, Q_map_height, 1},
        {"search", [&](QCustomPlot& p) { Draw_optimize_plot(p, search); }, Optimize_plot_width, Optimize_plot_height, 1},
    };
    const char* values[] = {"1.25", "12821.4"};
    for (std::size_t k = 0; k < std::size(pictures); ++k) {
        const Picture& picture = pictures[k];
        QCustomPlot plot;
        plot.resize(picture.width, picture.height);
        plot.setViewport(QRect(0, 0, picture.width, picture.height));
        picture.draw(plot);
        plot.replot(QCustomPlot::rpImmediateRefresh);
        QCPColorScale* bar = nullptr;
        for (QCPLayoutElement* e : plot.plotLayout()->elements(true))
            if (auto* b = dynamic_cast<QCPColorScale*>(e)) bar = b;
        ASSERT_TRUE(bar) << picture.what;
        EXPECT_EQ(bar->axis()->tickVectorLabels(), QVector<QString>{values[k]}) << picture.what;
        EXPECT_TRUE(bar->label().endsWith(QString(": all ") + values[k] + " (to six figures)")) << picture.what;
        QCPColorGradient g = bar->gradient();
        EXPECT_EQ(g.color(0, QCPRange(0, 1)), g.color(1, QCPRange(0, 1))) << picture.what;
        // The colours the points take.
        std::set<QRgb> colours;
        if (k == 0) {
            auto* qmap = dynamic_cast<QCPColorMap*>(plot.plottable(1));
            ASSERT_TRUE(qmap);
            for (std::size_t i = 0; i < cells.Count(); ++i)
                if (cells.kind[i] == Q_map_cells::Admitted) {
                    const double q = cells.Q[i];
                    QRgb c = 0;
                    qmap->gradient().colorize(&q, qmap->dataRange(), &c, 1);
                    colours.insert(c);
                }
        } else {
            for (int g = 0; g < plot.graphCount(); ++g) {
                QCPGraph* graph = plot.graph(g);
                if (graph->data()->isEmpty() || graph->scatterStyle().shape() != QCPScatterStyle::ssDisc) continue;
                colours.insert(graph->scatterStyle().pen().color().rgb());
            }
        }
        EXPECT_EQ(colours.size(), 1u) << picture.what;
    }
}

// ---------------------------------------------------------------------------
// The search's zoom

TEST(SearchPicture, ASpeckThatCountsIsShownWithAStepAroundAndTheWholePlaneBeside) {
    // n 10 to 12, e 50 to 60 count: the left panel shows n 9 to 13 and
    // E_inj 490 to 610 keV, the points around them that do not count.
    const Optimize_plot s = Search([](int n, int e) { return n >= 10 && n <= 12 && e >= 50 && e <= 60; });
    const Optimize_plot_region zoom = Optimize_plot_zoom(s);
    EXPECT_DOUBLE_EQ(zoom.nD_lo, 9e19);
    EXPECT_DOUBLE_EQ(zoom.nD_hi, 13e19);
    EXPECT_DOUBLE_EQ(zoom.E_lo, 490);
    EXPECT_DOUBLE_EQ(zoom.E_hi, 610);
    const Optimize_plot_region all = Optimize_plot_extent(s);
    EXPECT_EQ(all, (Optimize_plot_region{1e19, 60e19, 50, 1000}));

    QCustomPlot plot;
    plot.setViewport(QRect(0, 0, Optimize_plot_width, Optimize_plot_height));
    Draw_optimize_plot(plot, s);
    plot.replot(QCustomPlot::rpImmediateRefresh);
    QCPAxisRect* near = Rect_named(plot, "points");
    QCPAxisRect* whole = Rect_named(plot, "whole plane");
    ASSERT_TRUE(near);
    ASSERT_TRUE(whole);
    const QCPRange x = near->axis(QCPAxis::atBottom)->range(), y = near->axis(QCPAxis::atLeft)->range();
    EXPECT_TRUE(x.contains(zoom.nD_lo) && x.contains(zoom.nD_hi));
    EXPECT_TRUE(y.contains(zoom.E_lo) && y.contains(zoom.E_hi));
    EXPECT_LT(x.size(), 0.1 * (all.nD_hi - all.nD_lo));  // a zoom indeed
    const QCPRange wx = whole->axis(QCPAxis::atBottom)->range(), wy = whole->axis(QCPAxis::atLeft)->range();
    EXPECT_TRUE(wx.contains(all.nD_lo) && wx.contains(all.nD_hi));
    EXPECT_TRUE(wy.contains(all.E_lo) && wy.contains(all.E_hi));
    // The whole plane boxes what the left panel shows.
    QCPItemRect* box = nullptr;
    for (int k = 0; k < plot.itemCount(); ++k)
        if (auto* r = dynamic_cast<QCPItemRect*>(plot.item(k))) box = r;
    ASSERT_TRUE(box);
    EXPECT_EQ(box->topLeft->coords(), QPointF(x.lower, y.upper));
    EXPECT_EQ(box->bottomRight->coords(), QPointF(x.upper, y.lower));
    EXPECT_EQ(box->topLeft->keyAxis(), whole->axis(QCPAxis::atBottom));
    ASSERT_EQ(Plot_legend(plot).size(), 3u);
    EXPECT_EQ(Plot_legend(plot)[2].text, "the part of the plane shown on the left");
}

TEST(SearchPicture, TheZoomHoldsEveryPointThatCountsOnGeneratedSearches) {
    std::mt19937 random(20270102);
    for (int trial = 0; trial < 40; ++trial) {
        // Up to three blobs that count, of random places and sizes.
        std::uniform_int_distribution<int> n_at(1, 60), e_at(5, 100), size(0, 12), blobs(0, 3);
        struct Blob { int n, e, dn, de; };
        std::vector<Blob> b(static_cast<std::size_t>(blobs(random)));
        for (Blob& x : b) x = {n_at(random), e_at(random), size(random), 4 * size(random)};
        const Optimize_plot s = Search([&](int n, int e) {
            for (const Blob& x : b)
                if (std::abs(n - x.n) <= x.dn && std::abs(e - x.e) <= x.de) return true;
            return false;
        });
        const Optimize_plot_region zoom = Optimize_plot_zoom(s), all = Optimize_plot_extent(s);
        bool any = false;
        for (const Optimize_plot_point& p : s.points) {
            EXPECT_TRUE(all.Contains(p.nD, p.E_inj_keV)) << trial;
            if (p.counts) {
                EXPECT_TRUE(zoom.Contains(p.nD, p.E_inj_keV)) << trial << ": " << p.nD << " " << p.E_inj_keV;
            }
            any = any || p.counts;
        }
        EXPECT_TRUE(zoom.Contains(s.optimum.nD, s.optimum.E_inj_keV)) << trial;
        EXPECT_TRUE(all.Contains(zoom.nD_lo, zoom.E_lo) && all.Contains(zoom.nD_hi, zoom.E_hi)) << trial;
        if (!any) {
            EXPECT_EQ(zoom, all) << trial;
        }

        QCustomPlot plot;
        plot.setViewport(QRect(0, 0, Optimize_plot_width, Optimize_plot_height));
        Draw_optimize_plot(plot, s);
        QCPAxisRect* near = Rect_named(plot, "points");
        ASSERT_TRUE(near);
        const QCPRange x = near->axis(QCPAxis::atBottom)->range(), y = near->axis(QCPAxis::atLeft)->range();
        for (const Optimize_plot_point& p : s.points)
            if (p.counts) {
                EXPECT_TRUE(x.contains(p.nD) && y.contains(p.E_inj_keV)) << trial;
            }
        // A second panel only for a part of the plane.
        EXPECT_EQ(Rect_named(plot, "whole plane") != nullptr, !(zoom == all)) << trial;
    }
}

TEST(SearchPicture, PointsThatCountOverMostOfThePlaneAreShownWhole) {
    const struct {
        const char* what;
        std::function<bool(int, int)> counts;
    } cases[] = {
        {"none counts", [](int, int) { return false; }},
        {"all count", [](int, int) { return true; }},
        {"two far corners count", [](int n, int e) { return (n < 3 && e < 8) || (n > 58 && e > 97); }},
        {"E_inj up to 700 keV counts: 70 % of the plane", [](int, int e) { return e <= 70; }},
    };
    for (const auto& c : cases) {
        const Optimize_plot s = Search(c.counts);
        EXPECT_EQ(Optimize_plot_zoom(s), Optimize_plot_extent(s)) << c.what;
        QCustomPlot plot;
        plot.setViewport(QRect(0, 0, Optimize_plot_width, Optimize_plot_height));
        Draw_optimize_plot(plot, s);
        EXPECT_EQ(Rect_named(plot, "whole plane"), nullptr) << c.what;
        EXPECT_EQ(Plot_legend(plot).size(), 2u) << c.what;
    }
}

// The optimum's label gives its value in the objective's unit, and says when
// the best plant of the domain still loses power. The fixture's optimum is
// at (11, 55), worth 2.
TEST(SearchPicture, TheOptimumsLabelHasTheUnitAndTheNote) {
    struct Case {
        const char* unit;
        const char* note;
        const char* label;
        double value = 2;  // the optimum's
    };
    for (const Case& c : {Case{"", "", "optimum 2"}, Case{"MW", "", "optimum 2 MW"},
                          Case{"MW", "no plant of the domain pays", "optimum 2 MW\nno plant of the domain pays"},
                          Case{"m^3", "", "optimum 12821 m^3", 12821.385946158365},  // no exponent
                          Case{"MW", "", "optimum -1782 MW", -1782.2}, Case{"", "", "optimum 0.0123", 0.012301}}) {
        Optimize_plot s = Search([](int n, int e) { return n >= 10 && n <= 12 && e >= 50 && e <= 60; });
        s.unit = c.unit;
        s.note = c.note;
        s.optimum.value = c.value;
        QCustomPlot plot;
        plot.setViewport(QRect(0, 0, Optimize_plot_width, Optimize_plot_height));
        Draw_optimize_plot(plot, s);
        std::vector<QString> labels;
        for (int k = 0; k < plot.itemCount(); ++k)
            if (auto* t = dynamic_cast<QCPItemText*>(plot.item(k)); t && t->text().startsWith("optimum"))
                labels.push_back(t->text());
        ASSERT_EQ(labels.size(), 1u) << c.label;
        EXPECT_EQ(labels[0], QString(c.label));
    }
}

}  // namespace
}  // namespace zantroc

// One application for the whole program, on the offscreen platform.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
