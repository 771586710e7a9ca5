// SPDX-License-Identifier: GPL-3.0-or-later
// What zantroc-optimize searches, as its options give it: the objective
// either way, requirements with units, the model parameters varied on the
// decimal lattice and the whole reactor's limits, each read into the
// problem and its domain, and the score of a point under them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "search/optimize_problem.h"
#include "search/search_report.h"

namespace {

using namespace zantroc;

// Every text gets a fresh Optimize_problem, so no row sees another's requirement. An accepted
// bound is kept in the quantity's base unit whatever unit was typed: 100MW and 0.1GW both become
// 1e8 (W), and a bare 1e8 is read as W already.
TEST(OptimizeProblem, RequirementsInTheFieldsUnitOrWithAUnit) {
    const struct {
        const char* text;
        bool at_least;
        double bound;
    } taken[] = {
        {"Pe_plant>=100MW", true, 1e8},      {"Pe_plant>=0.1GW", true, 1e8},     {"Pe_plant>=-6.5MW", true, -6.5e6},
        {"Pe_plant>=250kW", true, 2.5e5},    {"Pe_plant>=7W", true, 7},          {"Pe_plant>=1e8", true, 1e8},
        {"SHP<=1.5MW/m^2", false, 1.5e6},    {"SHP<=1500kW/m^2", false, 1.5e6},  {"SHP<=2e6", false, 2e6},
        {"SNP<=0.002GW/m^2", false, 2e6},    {"Pfusion>=1MW/m^3", true, 1e6},
        // The exponent is moved, not the rounded number multiplied:
        // 5.0772 x 1e3 in doubles is 5077.200000000001.
        {"Poutput>=5.0772kW/m^3", true, 5077.2},
        {"Vreactor<=2e4m^3", false, 2e4},    {"Vreactor<=2e4", false, 2e4},      {"E_equi>=100eV", true, 100},
        {"L<=50m", false, 50},               {"Q>=1", true, 1},                  {"Q>=1e-3", true, 1e-3},
        {"Q>=+1.", true, 1},                 {"Beta<=.5", false, 0.5},
        // Every number column of a study's rows.
        {"n>=14", true, 14},                 {"e<=60", false, 60},               {"nD>=1.4e20", true, 1.4e20},
        {"E_inj_keV<=600", false, 600},      {"admitted>=1", true, 1},           {"not_solved<=0", false, 0},
        {"pairs>=1", true, 1},               {"over_limit<=0", false, 0},
    };
    for (const auto& c : taken) {
        Optimize_problem p;
        const auto r = p.Take_require(c.text);
        // An ASSERT here, not an EXPECT, because the lines below read the first requirement, which
        // exists only if the text was taken.
        ASSERT_TRUE(r) << c.text << ": " << r.error();
        ASSERT_EQ(p.requirements.size(), 1u);
        EXPECT_EQ(p.requirements[0].at_least, c.at_least) << c.text;
        // Bounds are compared exactly, without a tolerance, so a scaling that is off in the last
        // bit fails the row.
        EXPECT_EQ(p.requirements[0].bound, c.bound) << c.text;
    }
    // Each refusal repeats the whole option text before its reason, so a row holds only the
    // reason. The row for Q>=inf expects "option --require: 'Q>=inf': 'inf' is not a decimal
    // number".
    const std::string head = "option --require: '";
    const struct {
        const char* text;
        std::string error;
    } refused[] = {
        {"Pe_plant>=100MJ", "'MJ' is not a unit of Pe_plant (W, kW, MW, GW, or none: W)"},
        {"SHP<=1.5MW", "'MW' is not a unit of SHP (W/m^2, kW/m^2, MW/m^2, GW/m^2, or none: W/m^2)"},
        {"Pfusion>=1MW/m^2", "'MW/m^2' is not a unit of Pfusion (W/m^3, kW/m^3, MW/m^3, GW/m^3, or none: W/m^3)"},
        {"Vreactor<=2e4m^2", "'m^2' is not a unit of Vreactor (m^3, or none: m^3)"},
        {"Pe_plant>=100 MW", "'100 MW' is not a decimal number"},
        {"Q>=1MW", "'1MW' is not a decimal number (Q takes no unit)"},
        {"n>=14pairs", "'14pairs' is not a decimal number (n takes no unit)"},
        // The C locale's decimals only: no blank either side, no
        // hexadecimal, nothing a double cannot hold.
        {"Q>= 1", "' 1' is not a decimal number"},
        {"Q>=1 ", "'1 ' is not a decimal number"},
        {"Q>=0x1", "'0x1' is not a decimal number (Q takes no unit)"},
        {"Q>=nan", "'nan' is not a decimal number"},
        {"Q>=inf", "'inf' is not a decimal number"},
        {"Q>=", "'' is not a decimal number"},
        {"Q>=1,5", "'1,5' is not a decimal number"},
        {"Q>=1e-400", "'1e-400' is not a decimal number within the range of a double"},
        {"Pe_plant>=1e400MW", "'1e400MW' is not a decimal number within the range of a double"},
        {"Qx>=1", "'Qx' is no report quantity"},
        {"outcome>=1", "'outcome' is no report quantity"},
    };
    for (const auto& c : refused) {
        Optimize_problem p;
        const auto r = p.Take_require(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), head + c.text + "': " + c.error);
        // A refused text must leave nothing behind, not even a requirement whose name was read
        // before its bound failed.
        EXPECT_TRUE(p.requirements.empty());
    }
}

// A point that counts, with the given values of its result.
Combination_result Solution(double Q, double Vreactor, double SHP) {
    // Fields not set here keep the values a new Combination_result starts with. A test that needs
    // another one, such as Beta, sets it on the returned copy.
    Combination_result r;
    // Without this outcome Score would not count the point, whatever its Q, as the default-built
    // result in the next test shows.
    r.outcome = Combination_outcome::Solution;
    r.best.Q = Q;
    r.sizing.Vreactor = Vreactor;
    r.best.point.SHP = SHP;
    return r;
}

TEST(OptimizeProblem, AnyObjectiveEitherWay) {
    Optimize_problem p;
    ASSERT_TRUE(p.Take_vary("nd=14:15"));
    const Optimize_domain d = Make_domain(p);
    // A point is its box's index, then the steps of rp-dm, he3, nd and einj in that order. Only nd
    // is varied here, so box 0 is the one to use.
    const Lattice_point at{0, {45, 0, 14, 60}};
    // The default: the greatest Q.
    EXPECT_EQ(Score(p, d, at, Solution(1.5, 900, 0)).objective, 1.5);
    ASSERT_TRUE(p.Take_objective("Vreactor", false));
    // The larger volume also has the larger Q, so a comparison still going by the default
    // objective would choose the wrong one. Both scores are given the same point below, which
    // leaves only the scores to decide.
    const Lattice_score small = Score(p, d, at, Solution(1.5, 900, 0)), large = Score(p, d, at, Solution(3, 1000, 0));
    ASSERT_TRUE(small.counts && large.counts);
    EXPECT_TRUE(Better(at, small, at, large)) << "the lesser volume is the better point";
    // However the score orders a minimized quantity inside, Objective_value must give back the
    // volume itself, 900, with its own sign and unit.
    EXPECT_EQ(p.Objective_value(small), 900);
    EXPECT_EQ(p.Objective_axis(), "Vreactor (m^3)");
    // A point without a solution counts for no objective.
    EXPECT_FALSE(Score(p, d, at, Combination_result{}).counts);
    ASSERT_TRUE(p.Take_objective("Pe_plant", true));
    EXPECT_EQ(p.Objective_axis(), "Pe_plant (MW)");
    EXPECT_EQ(Search_text(p), "--vary nd=14:15 --maximize Pe_plant");
    // Q is the default objective only when maximized. Search_text leaves that default out, as the
    // domain test below shows, but has to write Q when it is minimized.
    ASSERT_TRUE(p.Take_objective("Q", false));
    EXPECT_EQ(Search_text(p), "--vary nd=14:15 --minimize Q");
    for (const char* bad : {"outcome", "error", "counted", "q", ""}) {
        const auto r = p.Take_objective(bad, false);
        ASSERT_FALSE(r) << bad;
        // Finding the text at position 0 checks only how the message starts; what follows the
        // refused name is left free.
        EXPECT_EQ(r.error().rfind(std::string("option --minimize: '") + bad + "' is no report quantity", 0), 0u) << r.error();
    }
}

TEST(OptimizeProblem, AQuantityOnAPlotsAxisIsInTheReportsUnitsPowersInMW) {
    const struct {
        const char* name;
        const char* label;
        const char* unit;
        double scale;
    } cases[] = {
        {"Q", "Q = Pfusion / Pinput", "", 1},
        {"Pe_plant", "Pe_plant (MW)", "MW", 1e-6},  // the report's Pe_plant(MW)
        {"Vreactor", "Vreactor (m^3)", "m^3", 1},
        {"L", "L (m)", "m", 1},
        {"SHP", "SHP (W/m^2)", "W/m^2", 1},  // the report's SHP, in W/m^2
        {"Ye", "Ye", "", 1},
    };
    for (const auto& c : cases) {
        const Quantity_axis a = Quantity_axis_of(c.name);
        EXPECT_EQ(a.label, c.label) << c.name;
        EXPECT_EQ(a.unit, c.unit) << c.name;
        EXPECT_EQ(a.scale, c.scale) << c.name;
    }
    // A negative power keeps its sign on the axis: -2.5e7 W times 1e-6 is -25 MW.
    EXPECT_EQ(Quantity_axis_of("Pe_plant").On_axis(-2.5e7), -25);
}

// A parameter's values are kept as text, not as numbers. A range writes each value with the
// decimals its ends and step need, so 4:6:0.5 starts at "4.0" and 0.35:0.45:0.05 passes through
// "0.40"; a list keeps its words and their order as typed.
TEST(OptimizeProblem, ModelParametersVariedOnTheDecimalLattice) {
    using V = std::vector<std::string>;
    const struct {
        const char* text;
        V values;
    } taken[] = {
        {"thermal-efficiency=0.35:0.45:0.05", {"0.35", "0.40", "0.45"}},
        {"field=4:6", {"4", "5", "6"}},
        {"field=4:6:0.5", {"4.0", "4.5", "5.0", "5.5", "6.0"}},
        {"field=6.5,4.25,5", {"6.5", "4.25", "5"}},
        {"heat-load-max=1e6:3e6:1e6", {"1e6", "2e6", "3e6"}},
        {"bend-ratio=1:2:0.5", {"1.0", "1.5", "2.0"}},
    };
    for (const auto& c : taken) {
        Optimize_problem p;
        const auto r = p.Take_vary(c.text);
        ASSERT_TRUE(r) << c.text << ": " << r.error();
        ASSERT_EQ(p.parameter_axes.size(), 1u);
        EXPECT_EQ(p.parameter_axes[0].values, c.values) << c.text;
    }
    const struct {
        std::vector<const char*> texts;
        std::string error;
    } refused[] = {
        {{"thermal-efficiency=0.1:0.3"},
         "option --vary thermal-efficiency: the range '0.1:0.3' has a decimal end: give its step, A:B:STEP"},
        {{"thermal-efficiency=0.5:1.5:0.5"},
         "option --vary thermal-efficiency: '0.5:1.5:0.5' takes 1.5, which is not a decimal number above 0 and at most 1"},
        {{"bend-ratio=0.5,1"},
         "option --vary bend-ratio: '0.5' is not a decimal number of at least 1 (a bend's radius is at least the pipe's)"},
        {{"field=5,5.0"}, "option --vary field: '5,5.0' names 5 and 5.0 twice"},
        {{"field=5,,6"}, "option --vary field: '5,,6' holds an empty value"},
        {{"field=1e6:3e6"}, "option --vary field: the range '1e6:3e6' has a decimal end: give its step, A:B:STEP"},
        {{"field=4:6", "field=5:7"}, "option --vary: field is varied twice"},
        {{"fields=4:6"}, "option --vary: 'fields' is not rp-dm, he3, nd, einj, configuration, scaling or a model parameter"},
    };
    for (const auto& c : refused) {
        Optimize_problem p;
        // All texts but the last prepare the problem and must be taken; only the last is the
        // refused one. Most rows have a single text, and the loop then does nothing.
        for (std::size_t k = 0; k + 1 < c.texts.size(); ++k) ASSERT_TRUE(p.Take_vary(c.texts[k]));
        const auto r = p.Take_vary(c.texts.back());
        ASSERT_FALSE(r) << c.texts.back();
        EXPECT_EQ(r.error(), c.error);
    }
    // Each value is a box: their product is bounded before any is made.
    Optimize_problem many;
    ASSERT_TRUE(many.Take_vary("field=1:256"));
    // From 0.001 to 0.256 in steps of 0.001 is 256 values, which with the 256 of field exactly
    // reaches the bound.
    ASSERT_TRUE(many.Take_vary("thermal-efficiency=0.001:0.256:0.001"));
    ASSERT_TRUE(many.Conflict()) << "256 x 256 = 65536, the most";
    // Two configurations double the product to 131072. Take_vary still accepts the option, since
    // each is read on its own; Conflict looks at them together, so it has to be called before
    // Make_domain for the bound to protect anything.
    ASSERT_TRUE(many.Take_vary("configuration=WR,SP"));
    const auto too_many = many.Conflict();
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error(), "too many combinations of the configuration, the scaling and the model parameters "
                                "varied (at most 65536)");
    // Fixed and varied at once.
    Optimize_problem both;
    // Both the fixed value and the varied range are accepted when read, and it is Conflict that
    // finds the clash between them.
    ASSERT_TRUE(Take_option_value(*Find_settings_option("field"), "5", both.fixed));
    ASSERT_TRUE(both.Take_vary("field=4:6"));
    const auto conflict = both.Conflict();
    ASSERT_FALSE(conflict);
    EXPECT_EQ(conflict.error(), "option --field is also varied (--vary field)");
}

// The domain: a box per combination of the categorical settings and the
// parameters' values (configuration, scaling, then the parameters in the
// order of their table, the last fastest), each point's settings holding
// its parameters as typed.
TEST(OptimizeProblem, ADomainOfParameters) {
    Optimize_problem p;
    ASSERT_TRUE(p.Take_vary("thermal-efficiency=0.40,0.45"));
    ASSERT_TRUE(p.Take_vary("field=4.5:5.5:0.5"));  // given after, first in the table
    ASSERT_TRUE(p.Take_vary("configuration=WR,SP"));
    ASSERT_TRUE(p.Take_vary("nd=14:15"));
    ASSERT_TRUE(p.Conflict());
    const Optimize_domain d = Make_domain(p);
    // Two configurations, three fields and two efficiencies make 12 boxes. The nd range adds none:
    // it is an extent inside each box, and the scaling, not varied, counts once.
    ASSERT_EQ(d.boxes.size(), 2u * 3u * 2u);
    ASSERT_EQ(p.parameter_axes.size(), 2u);
    EXPECT_EQ(p.parameter_axes[0].option->name, "field");
    // The box number splits as 7 = 1 x 6 + 0 x 2 + 1. The einj step is read from the box's lower
    // bound rather than written out, so the point surely lies on that edge, while nd 15 is the top
    // of its range.
    const Lattice_point q{7, {d.boxes[7].lo[0], 0, 15, d.boxes[7].lo[3]}};
    // Box 7: SP (the second six), field 4.5 (the first two of those), 0.45.
    EXPECT_EQ(Point_text(p, d, q), "configuration=SP scaling=Kovrizhnikh rp-dm=45 he3=0 nd=15 einj=" +
                                       std::to_string(d.boxes[7].lo[3]) + " field=4.5 thermal-efficiency=0.45");
    const Settings_values v = Point_values(p, d, q);
    // Settings_values holds the parameters by their place in the table, 0 for field and 4 for
    // thermal-efficiency, still as text. Build_run_settings is what turns them into numbers.
    EXPECT_EQ(v.parameters[0], "4.5");
    EXPECT_EQ(v.parameters[4], "0.45");
    EXPECT_EQ(Build_run_settings(v).model.field, 4.5);
    // An edge is named for einj although no option varies it, but not for rp-dm, which also sits
    // at its box's lower bound. The configuration has no edge, being a word.
    EXPECT_EQ(Domain_edges(p, d, q), "nd-max+einj-min+field-min+thermal-efficiency-max");
    // The text follows the program's own order, categorical settings, then coordinates, then
    // parameters by their table, and not the order in which the options were taken above.
    EXPECT_EQ(Search_text(p), "--vary configuration=WR,SP --vary nd=14:15 --vary field=4.5:5.5:0.5 "
                              "--vary thermal-efficiency=0.40,0.45");
    // A list's edges are its least and greatest numbers, wherever listed.
    Optimize_problem listed;
    ASSERT_TRUE(listed.Take_vary("field=6.5,4.25,5"));
    const Optimize_domain l = Make_domain(listed);
    ASSERT_EQ(l.boxes.size(), 3u);
    // Boxes follow the list as typed, so box 0 holds 6.5, box 1 holds 4.25 and box 2 holds 5,
    // which is neither end.
    const char* edges[] = {"field-max", "field-min", ""};
    for (int b = 0; b < 3; ++b) {
        const Lattice_point at{b, {45, 0, 15, 60}};
        EXPECT_EQ(Domain_edges(listed, l, at), edges[b]) << b;
    }
}

// --whole-reactor-limits: each point's own limits, fixed or varied.
TEST(OptimizeProblem, TheWholeReactorsLimitsAtEachPoint) {
    Optimize_problem p;
    ASSERT_TRUE(p.Take_vary("heat-load-max=1e6,3e6"));
    ASSERT_TRUE(p.Take_vary("configuration=SP"));
    p.Take_whole_reactor_limits();
    p.Take_whole_reactor_limits();  // once is enough
    ASSERT_EQ(p.requirements.size(), 3u);
    const Optimize_domain d = Make_domain(p);
    ASSERT_EQ(d.boxes.size(), 2u);
    // Both points have the same coordinates and differ only in their box: heat-load-max is 1e6 in
    // box 0 and 3e6 in box 1. The same SHP of 2e6 is therefore over the limit at one and within it
    // at the other.
    const Lattice_point low{0, {45, 0, 14, 260}}, high{1, {45, 0, 14, 260}};
    EXPECT_FALSE(Score(p, d, low, Solution(2, 900, 2e6)).counts);
    EXPECT_TRUE(Score(p, d, high, Solution(2, 900, 2e6)).counts);
    EXPECT_TRUE(Score(p, d, low, Solution(2, 900, 1e6)).counts) << "the limit itself is within it";
    // Beta above the default limit, 0.5.
    Combination_result beta = Solution(2, 900, 0);
    // This is the next double above 0.5, so the limit is checked without any tolerance. SHP is 0
    // here, which leaves Beta as the reason for the refusal.
    beta.best.point.Beta = 0.5000000000000001;
    EXPECT_FALSE(Score(p, d, high, beta).counts);
    // The limits are written back as the one option that set them, not as the three requirements
    // they became.
    EXPECT_EQ(Search_text(p), "--vary configuration=SP --vary heat-load-max=1e6,3e6 --whole-reactor-limits");
}

// The Search: line claims the optimum of the domain only when every point
// was evaluated; any other search says its optimum is not proved and how to
// be certain, and one that could not walk the columns says it only sampled
// and climbed.
TEST(OptimizeProblem, TheSearchLineClaimsOnlyWhatWasProved) {
    // Two steps in each of three coordinates make the 8 points that the expected lines speak of.
    Optimize_problem p;
    ASSERT_TRUE(p.Take_vary("rp-dm=40:41"));
    ASSERT_TRUE(p.Take_vary("nd=14:15"));
    ASSERT_TRUE(p.Take_vary("einj=50:51"));
    const Optimize_domain d = Make_domain(p);
    const std::string unproved = "; not proved the optimum of the domain (--exhaustive evaluates every point); ";
    const std::string sampled = " starts, sampled and climbed only (more than 262144 columns); ";
    const struct {
        const char* name;
        bool exhaustive, walked;
        std::string head;
        bool proved, sampled_only;
    } cases[] = {
        {"exhaustive", true, true, "Search: exhaustive, every one of the 8 points of the domain evaluated: the optimum of the domain; ",
         true, false},
        {"walked", false, true, "Search: 5 points evaluated of 8 in the domain, 3 starts; local maximum: yes", false, false},
        {"sampled", false, false, "Search: 5 points evaluated of 8 in the domain, 3 starts, sampled", false, true},
    };
    for (const auto& c : cases) {
        // No search is run: the result is filled in by hand, so the line depends only on these
        // fields. The walked case reports a local maximum and must still say that the optimum is
        // not proved.
        Lattice_search_result r;
        r.best = Lattice_point{0, {41, 0, 15, 50}};
        r.best_score = Lattice_score{true, 1.5};
        r.size = 8, r.evaluated = c.exhaustive ? 8 : 5, r.starts = 3;
        r.exhaustive = c.exhaustive, r.columns_walked = c.walked, r.local_maximum = true, r.local_maxima = 1;
        const std::string line = Search_line(p, d, r);
        // The parentheses make the first sum a std::string; without them two plain character
        // pointers would be added, which does not compile.
        SCOPED_TRACE(c.name + (": " + line));
        EXPECT_EQ(line.rfind(c.head, 0), 0u);
        EXPECT_EQ(line.find(unproved) == std::string::npos, c.proved);
        EXPECT_EQ(line.find(sampled) != std::string::npos, c.sampled_only);
        // Besides the full sentence checked above, an exhaustive search's line may not hold the
        // words "not proved" in any other wording.
        EXPECT_EQ(line.find("not proved") == std::string::npos, c.proved);
    }
}

}  // namespace
