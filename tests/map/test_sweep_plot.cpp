// SPDX-License-Identifier: GPL-3.0-or-later
// The picture of a design study: what it keeps of the rows (which panel,
// which curve, which place, in which unit), the names it refuses, and what
// the drawing shows: the legend's entries whole and told apart, coinciding
// curves named, axis labels with units and the scale of each axis.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "map/sweep_plot.h"
#include "map/plot_style.h"
#include "map/sweep_plot_data.h"

namespace zantroc {
namespace {

// The result columns of a small study: enough to find the outcome, a ratio,
// a power in W and a load in W/m^2, and a text column.
const std::vector<Sweep_plot_column> Results = {
    {"outcome", ""}, {"edge", ""}, {"error", ""}, {"Q", "ratio"}, {"SHP", "W/m^2"}, {"Pe_plant", "W"},
    {"pairs", "pairs"}};

Sweep_plot_setting Setting(std::string name, std::vector<std::string> values, bool numeric = true) {
    const bool radius = name == "rp-dm";
    return {std::move(name), radius ? "pipe radius Rp" : "", radius ? "dm" : "", numeric, std::move(values)};
}

// One row as the CSV holds it: the settings' values, then the results.
std::vector<std::string> Row(std::vector<std::string> values, const std::string& outcome, const std::string& Q,
                             const std::string& SHP, const std::string& Pe_plant, const std::string& edge = "") {
    for (const std::string& f : {outcome, edge, std::string(), Q, SHP, Pe_plant, std::string("4")}) values.push_back(f);
    return values;
}

TEST(SweepPlotData, NamesThatCannotBeDrawnAreRefused) {
    const std::vector<Sweep_plot_setting> settings = {Setting("scaling", {"Kovrizhnikh", "Bohm"}, false),
                                                      Setting("rp-dm", {"40", "50"})};
    const struct {
        std::string x;
        std::vector<std::string> panels;
        const char* why;  // nullptr: accepted
    } cases[] = {
        {"", {}, nullptr},
        {"rp-dm", {"Q", "SHP", "pairs", "rp-dm"}, nullptr},
        {"scaling", {}, "option --plot-x: 'scaling' is not a numeric swept setting"},
        {"he3", {}, "option --plot-x: 'he3' is not a numeric swept setting"},
        {"Q", {}, "option --plot-x: 'Q' is not a numeric swept setting"},
        {"", {"Q", "outcome"}, "option --plot-y: 'outcome' is not a numeric column of the study"},
        {"", {"scaling"}, "option --plot-y: 'scaling' is not a numeric column of the study"},
        {"", {"q"}, "option --plot-y: 'q' is not a numeric column of the study"},
        {"", {"Q", "Q", "Q", "Q", "Q", "Q", "Q"}, "option --plot-y: at most 6 columns"},
    };
    for (const auto& c : cases) {
        const auto checked = Sweep_plot_builder::Check(settings, Results, c.x, c.panels);
        if (c.why) EXPECT_EQ(checked ? "accepted" : checked.error(), c.why) << c.x;
        else EXPECT_TRUE(checked) << checked.error();
    }
    const auto words = Sweep_plot_builder::Check({Setting("scaling", {"Bohm"}, false)}, Results, "", {});
    ASSERT_FALSE(words);
    EXPECT_EQ(words.error(), "--plot needs a numeric swept setting");
}

TEST(SweepPlotData, EachRowGoesToItsCurveAndPlaceInTheUnitDrawn) {
    // x is the last of three swept settings; the curves are the other two,
    // the first slowest: (WR, Kovrizhnikh), (WR, Bohm), (SP, Kovrizhnikh), (SP, Bohm).
    std::vector<Sweep_plot_setting> settings = {Setting("configuration", {"WR", "SP"}, false),
                                                Setting("scaling", {"Kovrizhnikh", "Bohm"}, false),
                                                Setting("rp-dm", {"40", "45", "50"})};
    ASSERT_TRUE(Sweep_plot_builder::Check(settings, Results, "rp-dm", {"Pe_plant", "SHP", "rp-dm"}));
    Sweep_plot_builder b("the study", settings, Results, "rp-dm", {"Pe_plant", "SHP", "rp-dm"});
    // Combination 7 is (SP, Kovrizhnikh, 45): curve 2, place 1.
    b.Add(7, Row({"SP", "Kovrizhnikh", "45"}, "solution", "1.5", "2e6", "-2500000"));
    b.Add(8, Row({"SP", "Kovrizhnikh", "50"}, "solution", "1.5", "2e6", "-2500000", "e_max"));
    b.Add(0, Row({"WR", "Kovrizhnikh", "40"}, "no_solution", "", "", ""));
    b.Add(5, Row({"WR", "Bohm", "50"}, "error", "", "", ""));
    const Sweep_plot p = b.Take();
    EXPECT_EQ(p.title, "the study");
    EXPECT_EQ(p.x_name, "rp-dm");
    EXPECT_EQ(p.x_label, "pipe radius Rp (dm)");
    EXPECT_EQ(p.x, (std::vector<double>{40, 45, 50}));
    EXPECT_EQ(p.curves, 4u);
    EXPECT_EQ(p.labels, (std::vector<std::string>{"configuration=WR, scaling=Kovrizhnikh",
                                                  "configuration=WR, scaling=Bohm",
                                                  "configuration=SP (the straight pipes' model uses no scaling)",
                                                  "configuration=SP (the straight pipes' model uses no scaling)"}));
    ASSERT_EQ(p.panels.size(), 3u);
    EXPECT_EQ(p.panels[0].label, "Pe_plant (MW)");
    EXPECT_EQ(Sweep_plot_label("pairs", "pairs"), "pairs");  // a count of what it names
    EXPECT_EQ(Sweep_plot_label("not_solved", "pairs"), "not_solved (pairs)");
    EXPECT_EQ(Sweep_plot_label("nD", "m^-3"), "nD (m⁻³)");
    EXPECT_EQ(p.panels[1].label, "SHP (W/m²)");
    EXPECT_EQ(p.panels[2].label, "pipe radius Rp (dm)");
    ASSERT_EQ(p.outcomes.size(), 12u);
    for (std::size_t at = 0; at < 12; ++at) {
        const Sweep_plot_outcome expected = at == 7   ? Sweep_plot_outcome::Solution
                                            : at == 8 ? Sweep_plot_outcome::Solution_on_edge
                                            : at == 0 ? Sweep_plot_outcome::No_solution
                                            : at == 5 ? Sweep_plot_outcome::Error
                                                      : Sweep_plot_outcome::Missing;
        EXPECT_EQ(p.outcomes[at], expected) << at;
        EXPECT_EQ(std::isnan(p.panels[0].values[at]), at != 7 && at != 8) << at;
        // The setting's own column has a value in every row that came.
        EXPECT_EQ(std::isnan(p.panels[2].values[at]), at != 7 && at != 8 && at != 0 && at != 5) << at;
    }
    EXPECT_EQ(p.panels[0].values[7], -2.5f);  // MW
    EXPECT_EQ(p.panels[1].values[7], 2e6f);
    EXPECT_EQ(p.panels[2].values[5], 50.0f);
}

TEST(SweepPlotData, OnlyTheFirstCurvesAreLabelled) {
    std::vector<std::string> many;
    for (int k = 0; k < 100; ++k) many.push_back(std::to_string(k));
    Sweep_plot_builder b("", {Setting("he3", many), Setting("nd-max", {"10", "20"})}, Results, "nd-max", {});
    const Sweep_plot p = b.Take();
    EXPECT_EQ(p.curves, 100u);
    ASSERT_EQ(p.labels.size(), Sweep_plot_legend_limit);
    EXPECT_EQ(p.labels.back(), "he3=39");
    EXPECT_EQ(p.x_label, "nd-max");  // no quantity or unit given
}

// ---------------------------------------------------------------------------
// The drawing

// A study of `curves` curves over rp-dm 10..100 with the values v(curve, k).
template <typename Values>
Sweep_plot Study(std::size_t curves, std::vector<std::string> panels, Values v,
                 std::vector<std::string> other_values = {}) {
    if (other_values.empty())
        for (std::size_t c = 0; c < curves; ++c) other_values.push_back(std::to_string(c));
    std::vector<std::string> radii;
    for (int r = 10; r <= 100; r += 10) radii.push_back(std::to_string(r));
    const std::vector<Sweep_plot_setting> settings = {Setting("he3", other_values), Setting("rp-dm", radii)};
    Sweep_plot_builder b("--sweep he3 --sweep rp-dm=10:100:10", settings, Results, "rp-dm", panels);
    for (std::size_t c = 0; c < curves; ++c)
        for (std::size_t k = 0; k < radii.size(); ++k) {
            const auto [q, pe] = v(c, k);
            const bool solved = !std::isnan(q);
            auto text = [&](double x) { return solved ? std::to_string(x) : std::string(); };
            b.Add(c * radii.size() + k, Row({other_values[c], radii[k]}, solved ? "solution" : "no_solution",
                                            text(q), text(1e6), text(pe)));
        }
    return b.Take();
}

struct Drawn {
    QCustomPlot plot;
    explicit Drawn(const Sweep_plot& s) {
        // As a file is drawn: on a viewport of the file's size.
        plot.setViewport(QRect(0, 0, Sweep_plot_width, Sweep_plot_height));
        Draw_sweep_plot(plot, s);
        plot.replot(QCustomPlot::rpImmediateRefresh);
    }
    QCPAxis* Axis(int panel, QCPAxis::AxisType type) {
        return Sweep_plot_panel_rect(plot, static_cast<std::size_t>(panel))->axis(type);
    }
};

void Expect_whole(const std::vector<Plot_legend_entry>& legend) {
    for (const Plot_legend_entry& e : legend) {
        EXPECT_GE(e.width, e.needed_width) << e.text;
        EXPECT_GE(e.left, 0) << e.text;
        EXPECT_LE(e.right, Sweep_plot_width) << e.text;
    }
}

TEST(SweepPlot, FortyCurvesAreToldApartAndListedWhole) {
    const Sweep_plot s = Study(40, {}, [](std::size_t c, std::size_t k) {
        return std::pair<double, double>(0.1 * static_cast<double>(c + k), -1e6 * static_cast<double>(c + 1));
    });
    Drawn d(s);
    const auto legend = Plot_legend(d.plot);
    ASSERT_EQ(legend.size(), 40u);  // every point solved: no mark to explain
    std::set<std::tuple<unsigned, int, int>> styles;
    std::set<unsigned> colours;
    for (std::size_t c = 0; c < 40; ++c) {
        EXPECT_TRUE(legend[c].curve);
        EXPECT_EQ(legend[c].text, "he3=" + std::to_string(c));
        styles.insert({legend[c].colour, legend[c].marker, legend[c].dash});
        colours.insert(legend[c].colour);
        if (c > 0) {  // neighbours differ in colour, marker and (from the tenth) dash
            EXPECT_NE(legend[c].colour, legend[c - 1].colour);
            EXPECT_NE(legend[c].marker, legend[c - 1].marker);
        }
    }
    EXPECT_EQ(styles.size(), 40u);
    EXPECT_EQ(colours.size(), 10u);
    Expect_whole(legend);
}

TEST(SweepPlot, LongLabelsStayWhole) {
    // Labels as wide as three settings make them, as in a study of the
    // configuration, the scaling and the density.
    std::vector<std::string> values;
    for (int c = 0; c < 12; ++c) values.push_back("SP,Kovrizhnikh,nd-max=" + std::to_string(100 + c) + ",nd-min=0");
    const Sweep_plot s = Study(12, {}, [](std::size_t c, std::size_t) {
        return std::pair<double, double>(static_cast<double>(c), -1e6 * static_cast<double>(c + 1));
    }, values);
    Drawn d(s);
    const auto legend = Plot_legend(d.plot);
    ASSERT_EQ(legend.size(), 12u);
    EXPECT_EQ(legend[3].text, "he3=SP,Kovrizhnikh,nd-max=103,nd-min=0");
    Expect_whole(legend);
}

TEST(SweepPlot, CoincidingCurvesAreNamedInTheLegend) {
    // Curve 2 is curve 0 in both panels, curve 3 is curve 1 in Q only.
    const Sweep_plot s = Study(4, {}, [](std::size_t c, std::size_t k) {
        const double q = 0.5 + 0.1 * static_cast<double>(k) + (c % 2 ? 1.0 : 0.0);
        return std::pair<double, double>(q, -1e6 * static_cast<double>(c == 3 ? 7 : c % 2 + 1));
    });
    Drawn d(s);
    const auto legend = Plot_legend(d.plot);
    ASSERT_EQ(legend.size(), 4u);
    EXPECT_EQ(legend[0].text, "he3=0");
    EXPECT_EQ(legend[1].text, "he3=1");
    EXPECT_EQ(legend[2].text, "he3=2 (same as he3=0)");
    EXPECT_EQ(legend[3].text, "he3=3 (same as he3=1 in Q)");
}

// The straight pipes' model uses no scaling: their curves are named
// without one, and their curves of each scaling, the same, are drawn and
// listed as one. Over configuration, scaling and rp-dm (x); the whole
// reactor's curves differ by scaling, the straight pipes' do not, and those
// of he3=1 (when swept) differ from he3=0's.
TEST(SweepPlot, TheStraightPipesCurvesNameNoScalingAndAreOne) {
    const std::vector<std::string> radii = {"30", "40"};
    struct Case {
        const char* what;
        std::vector<Sweep_plot_setting> settings;  // rp-dm last
        std::string fixed_configuration;
        std::vector<std::string> labels, legend;
    } cases[] = {
        {"both swept",
         {Setting("configuration", {"WR", "SP"}, false), Setting("scaling", {"Kovrizhnikh", "Bohm"}, false),
          Setting("rp-dm", radii)},
         "",
         {"configuration=WR, scaling=Kovrizhnikh", "configuration=WR, scaling=Bohm",
          "configuration=SP (the straight pipes' model uses no scaling)",
          "configuration=SP (the straight pipes' model uses no scaling)"},
         {"configuration=WR, scaling=Kovrizhnikh", "configuration=WR, scaling=Bohm",
          "configuration=SP (the straight pipes' model uses no scaling)"}},
        {"the pipes fixed, the scaling swept",
         {Setting("scaling", {"Kovrizhnikh", "Bohm"}, false), Setting("rp-dm", radii)},
         "SP",
         {"the straight pipes (their model uses no scaling)", "the straight pipes (their model uses no scaling)"},
         {"the straight pipes (their model uses no scaling)"}},
        {"the scaling not swept",
         {Setting("configuration", {"WR", "SP"}, false), Setting("rp-dm", radii)},
         "",
         {"configuration=WR", "configuration=SP"},
         {"configuration=WR", "configuration=SP"}},
        {"another setting beside",
         {Setting("he3", {"0", "1"}), Setting("configuration", {"SP"}, false),
          Setting("scaling", {"Kovrizhnikh", "Bohm"}, false), Setting("rp-dm", radii)},
         "",
         {"he3=0, configuration=SP (the straight pipes' model uses no scaling)",
          "he3=0, configuration=SP (the straight pipes' model uses no scaling)",
          "he3=1, configuration=SP (the straight pipes' model uses no scaling)",
          "he3=1, configuration=SP (the straight pipes' model uses no scaling)"},
         {"he3=0, configuration=SP (the straight pipes' model uses no scaling)",
          "he3=1, configuration=SP (the straight pipes' model uses no scaling)"}},
    };
    for (const Case& c : cases) {
        Sweep_plot_builder b("", c.settings, Results, "rp-dm", {"Q"}, c.fixed_configuration);
        const std::size_t n = c.settings.size();
        // Every combination, the last setting fastest: Q from the values
        // that the model reads (the scaling for the whole reactor only).
        std::size_t combinations = 1;
        for (const Sweep_plot_setting& st : c.settings) combinations *= st.values.size();
        for (std::size_t row = 0; row < combinations; ++row) {
            std::vector<std::string> values(n);
            std::size_t rest = row;
            for (std::size_t k = n; k-- > 0;) {
                values[k] = c.settings[k].values[rest % c.settings[k].values.size()];
                rest /= c.settings[k].values.size();
            }
            double q = std::stod(values[n - 1]) / 100;
            bool pipes = c.fixed_configuration == "SP";
            for (std::size_t k = 0; k < n; ++k) {
                if (c.settings[k].name == "configuration") pipes = values[k] == "SP";
                if (c.settings[k].name == "he3") q += std::stod(values[k]);
            }
            if (pipes) q += 2;
            for (std::size_t k = 0; k < n; ++k)
                if (c.settings[k].name == "scaling" && !pipes && values[k] == "Bohm") q += 0.5;
            b.Add(row, Row(values, "solution", std::to_string(q), "1e6", "-1e6"));
        }
        const Sweep_plot s = b.Take();
        EXPECT_EQ(s.labels, c.labels) << c.what;
        Drawn d(s);
        std::vector<std::string> legend;
        for (const Plot_legend_entry& e : Plot_legend(d.plot)) legend.push_back(e.text);
        EXPECT_EQ(legend, c.legend) << c.what;
    }
}

TEST(SweepPlot, TheMarksShownAreExplained) {
    // Curve 0 solved everywhere, on its window's edge at 20 dm; curve 1
    // without a solution from 50 dm on; curve 2 ends in an error at 100 dm.
    const std::vector<Sweep_plot_setting> settings = {Setting("he3", {"0", "1", "2"}),
                                                      Setting("rp-dm", {"10", "20", "50", "100"})};
    const struct {
        const char* what;
        bool edge, none, error;
        std::vector<std::string> panels;
        std::vector<std::string> marks;
    } cases[] = {
        {"every kind", true, true, true, {},
         {"best point on its window's edge (ringed)", Sweep_plot_no_solution_text, Sweep_plot_error_text}},
        {"no solution only", false, true, false, {}, {Sweep_plot_no_solution_text}},
        {"none", false, false, false, {}, {}},
        // A count has a value whatever the outcome: nothing is marked.
        {"a count drawn", false, true, true, {"pairs"}, {}},
    };
    for (const auto& c : cases) {
        Sweep_plot_builder b("", settings, Results, "rp-dm", c.panels);
        for (std::size_t at = 0; at < 12; ++at) {
            const std::size_t curve = at / 4, k = at % 4;
            std::string outcome = "solution";
            if (c.none && curve == 1 && k >= 2) outcome = "no_solution";
            if (c.error && curve == 2 && k == 3) outcome = "error";
            const bool solved = outcome == "solution";
            b.Add(at, Row({settings[0].values[curve], settings[1].values[k]}, outcome, solved ? "1.5" : "",
                          solved ? "1e6" : "", solved ? "-1e6" : "", c.edge && at == 1 ? "e_min" : ""));
        }
        const Sweep_plot s = b.Take();
        Drawn d(s);
        const auto legend = Plot_legend(d.plot);
        ASSERT_EQ(legend.size(), 3 + c.marks.size()) << c.what;
        for (std::size_t m = 0; m < c.marks.size(); ++m) {
            EXPECT_EQ(legend[3 + m].text, c.marks[m]) << c.what;
            EXPECT_FALSE(legend[3 + m].curve) << c.what;
        }
    }
}

TEST(SweepPlot, MarksOfNoSolutionLieInAStripAndStretchNoAxis) {
    // Q of curve 0 runs from 1 to 2; curve 1 has Q 1.5, and in `marked` no
    // solution at the first two radii: the values' range is the same in both
    // studies, and so must the panels' axes be.
    auto study = [](bool marked) {
        return Study(2, {}, [marked](std::size_t c, std::size_t k) {
            const double q = c == 0 ? 1 + static_cast<double>(k) / 9 : 1.5;
            const bool none = marked && c == 1 && k < 2;
            return std::pair<double, double>(none ? std::nan("") : q, -1e6);
        });
    };
    const Sweep_plot with = study(true), without = study(false);
    Drawn d(with), e(without);
    for (std::size_t p = 0; p < 2; ++p) {
        QCPAxisRect* panel = Sweep_plot_panel_rect(d.plot, p);
        ASSERT_TRUE(panel);
        const QCPRange y = panel->axis(QCPAxis::atLeft)->range();
        EXPECT_EQ(y, Sweep_plot_panel_rect(e.plot, p)->axis(QCPAxis::atLeft)->range()) << p;
        EXPECT_EQ(Sweep_plot_strip_rect(e.plot, p), nullptr) << p;  // nothing to mark
        QCPAxisRect* strip = Sweep_plot_strip_rect(d.plot, p);
        ASSERT_TRUE(strip) << p;
        // Under its panel, in line with it, and above the next panel.
        EXPECT_GE(strip->rect().top(), panel->rect().bottom()) << p;
        EXPECT_EQ(strip->rect().left(), panel->rect().left()) << p;
        EXPECT_EQ(strip->rect().right(), panel->rect().right()) << p;
        if (p == 0) {
            EXPECT_LT(strip->rect().bottom(), Sweep_plot_panel_rect(d.plot, 1)->rect().top());
        }
        EXPECT_EQ(strip->axis(QCPAxis::atBottom)->range(), panel->axis(QCPAxis::atBottom)->range()) << p;
        EXPECT_EQ(strip->axis(QCPAxis::atBottom)->label().toStdString(), "pipe radius Rp (dm)") << p;
    }
    // Q from 1 to 2 with a small margin: nowhere near 0.
    EXPECT_GT(Sweep_plot_panel_rect(d.plot, 0)->axis(QCPAxis::atLeft)->range().lower, 0.85);
    const auto legend = Plot_legend(d.plot);
    ASSERT_EQ(legend.size(), 3u);
    EXPECT_EQ(legend[2].text, Sweep_plot_no_solution_text);
}

// A curve's marks lie in its row of the legend's order: the straight pipes'
// curves of each scaling, drawn as one, take one row, and the rows under it
// follow on without a gap. Over configuration (SP first), scaling and rp-dm.
TEST(SweepPlot, MarksOfACurveLieInItsRowOfTheLegend) {
    const std::vector<Sweep_plot_setting> settings = {Setting("configuration", {"SP", "WR"}, false),
                                                      Setting("scaling", {"Kovrizhnikh", "Bohm"}, false),
                                                      Setting("rp-dm", {"30", "40"})};
    const struct {
        const char* what;
        std::size_t marked;  // the curve without a solution at 40 dm
        double rows;         // the strip's rows: its place in the legend
    } cases[] = {
        {"the straight pipes", 0, 1},  // both of its curves: listed first
        {"the whole reactor with Kovrizhnikh", 2, 2},
        {"the whole reactor with Bohm", 3, 3},
    };
    for (const auto& c : cases) {
        Sweep_plot_builder b("", settings, Results, "rp-dm", {"Q"});
        for (std::size_t row = 0; row < 8; ++row) {
            const std::size_t curve = row / 2, k = row % 2;
            const bool pipes = curve < 2;
            const bool none = k == 1 && (curve == c.marked || (c.marked == 0 && pipes));
            // The straight pipes' Q is the same for both scalings.
            const double q = 1 + static_cast<double>(k) + (pipes ? 0 : 0.5 * static_cast<double>(curve));
            b.Add(row, Row({settings[0].values[curve / 2], settings[1].values[curve % 2], settings[2].values[k]},
                           none ? "no_solution" : "solution", none ? "" : std::to_string(q), none ? "" : "1e6",
                           none ? "" : "-1e6"));
        }
        const Sweep_plot s = b.Take();
        Drawn d(s);
        ASSERT_EQ(Plot_legend(d.plot).size(), 4u) << c.what;  // three curves and the mark
        QCPAxisRect* strip = Sweep_plot_strip_rect(d.plot, 0);
        ASSERT_TRUE(strip) << c.what;
        EXPECT_EQ(strip->axis(QCPAxis::atLeft)->range().upper, c.rows) << c.what;
    }
}

TEST(SweepPlot, AxesAreLabelledWithUnits) {
    const Sweep_plot s = Study(2, {"Q", "Pe_plant", "SHP"}, [](std::size_t c, std::size_t k) {
        return std::pair<double, double>(1.0 + static_cast<double>(c * k), -2e6);
    });
    Drawn d(s);
    ASSERT_EQ(d.plot.axisRectCount(), 3);
    const char* labels[] = {"Q", "Pe_plant (MW)", "SHP (W/m²)"};
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(d.Axis(p, QCPAxis::atBottom)->label().toStdString(), "pipe radius Rp (dm)");
        EXPECT_EQ(d.Axis(p, QCPAxis::atLeft)->label().toStdString(), labels[p]);
    }
}

TEST(SweepPlot, AxesSpanningMoreThanThreeDecadesAreLogarithmic) {
    struct Case {
        const char* what;
        double lo, hi;  // the panel's values run from lo to hi
        Sweep_plot_scale::Kind kind;
    } cases[] = {
        {"three decades: linear", 0.002, 2, Sweep_plot_scale::Linear},
        {"positive over six decades", 1e-6, 1, Sweep_plot_scale::Logarithmic},
        {"negative over six decades", -4e7, -40, Sweep_plot_scale::Symmetric_log},
        {"both signs over four decades", -1e4, 1, Sweep_plot_scale::Symmetric_log},
        {"zero to four decades", 0, 1e4, Sweep_plot_scale::Linear},  // no magnitude below the top's but 0
    };
    for (const Case& c : cases) {
        // Q takes the values, spread evenly in the order of the case.
        const Sweep_plot s = Study(1, {"Q"}, [&](std::size_t, std::size_t k) {
            const double t = static_cast<double>(k) / 9;
            const double q = c.kind == Sweep_plot_scale::Linear || c.lo * c.hi <= 0
                                 ? c.lo + t * (c.hi - c.lo)
                                 : std::copysign(std::pow(10.0, std::log10(std::abs(c.lo)) * (1 - t) +
                                                                    std::log10(std::abs(c.hi)) * t),
                                                 c.lo);
            return std::pair<double, double>(q, -1e6);
        });
        Drawn d(s);
        QCPAxis* y = d.Axis(0, QCPAxis::atLeft);
        const Sweep_plot_scale scale = Sweep_plot_axis_scale(y);
        EXPECT_EQ(scale.kind, c.kind) << c.what;
        EXPECT_EQ(y->scaleType(), c.kind == Sweep_plot_scale::Logarithmic ? QCPAxis::stLogarithmic : QCPAxis::stLinear)
            << c.what;
        // Every value lies within the axis's range, as the axis maps it.
        for (double v : {c.lo, c.hi}) EXPECT_TRUE(y->range().contains(scale.Position(v))) << c.what << " " << v;
        if (c.kind == Sweep_plot_scale::Symmetric_log) {
            // Ticks at powers of ten, labelled as numbers of the panel's unit.
            auto ticker = y->ticker().dynamicCast<QCPAxisTickerText>();
            ASSERT_TRUE(ticker) << c.what;
            const QString top = c.lo < -1e6 ? "-10⁷" : "-10⁴";
            bool found = false;
            for (auto it = ticker->ticks().begin(); it != ticker->ticks().end(); ++it)
                if (it.value() == top) {
                    found = true;
                    EXPECT_DOUBLE_EQ(it.key(), scale.Position(c.lo < -1e6 ? -1e7 : -1e4)) << c.what;
                }
            EXPECT_TRUE(found) << c.what;
        }
    }
}

TEST(SweepPlot, ManyCurvesAreCountedInTheLegend) {
    const Sweep_plot s = Study(4096, {}, [](std::size_t c, std::size_t k) {
        return std::pair<double, double>(static_cast<double>(c + k), -1e6);
    });
    Drawn d(s);
    const auto legend = Plot_legend(d.plot);
    // The first few, then the count of the others.
    ASSERT_EQ(legend.size(), 10u + 1);
    EXPECT_EQ(legend[9].text, "he3=9 (same as he3=0 in Pe_plant)");
    EXPECT_EQ(legend[10].text, "and 4086 more curves, their styles repeating every 40");
    EXPECT_FALSE(legend[10].curve);
    Expect_whole(legend);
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
