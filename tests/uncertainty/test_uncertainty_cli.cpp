// SPDX-License-Identifier: GPL-3.0-or-later
// zantroc-uncertainty as a program: its rows run again by zantroc-cli with
// the rows' values, the indices of Pe_plant where it is linear in two
// parameters or a product of two, the samples with no admitted point, the
// same bytes for any --jobs and under mpirun, the progress on standard
// error only, and the malformed command lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "csv_rows.h"
#include "file_support.h"
#include "temp_folder.h"

namespace {

using zantroc_test::Cli_result;
using zantroc_test::Run_program;
using zantroc_test::Temp_folder;

Cli_result Uncertainty(const std::vector<std::string>& args) { return zantroc_test::Run_with(ZANTROC_UNCERTAINTY, args); }

using zantroc_test::Row;
using zantroc_test::Rows;
using zantroc_test::Split;

double Number(const std::string& t) { return std::strtod(t.c_str(), nullptr); }

// The indices of `output` in the summary, by parameter.
struct Printed_index {
    double S, S_low, S_high, T, T_low, T_high;
};
std::map<std::string, Printed_index> Indices(const std::string& out, const std::string& output) {
    std::map<std::string, Printed_index> found;
    const std::vector<std::string> lines = Split(out, "\r\n");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(output + ":", 0) != 0) continue;
        for (std::size_t j = i + 1; j < lines.size() && lines[j].rfind("  ", 0) == 0; ++j) {
            unsigned rank;
            char name[64];
            Printed_index x;
            if (std::sscanf(lines[j].c_str(), " %u %63s S %lf ( %lf to %lf) T %lf ( %lf to %lf)", &rank, name, &x.S,
                            &x.S_low, &x.S_high, &x.T, &x.T_low, &x.T_high) == 8)
                found[name] = x;
        }
    }
    return found;
}

void Expect_within(const Printed_index& x, double S, double T, const std::string& name) {
    EXPECT_LE(x.S_low, S) << name;
    EXPECT_GE(x.S_high, S) << name;
    EXPECT_LE(x.T_low, T) << name;
    EXPECT_GE(x.T_high, T) << name;
}

const std::vector<std::string> Pair{"--rp-dm", "40", "--at-pair", "10,5"};

// The operating point of the pair: Poutput, Pinput and Vreactor of a row
// give Pe_plant = Vreactor ((1 - share) eta_t eta_c Poutput - factor Pinput).
struct Plant_terms {
    double Poutput, Pinput, Vreactor;
};
Plant_terms Terms_of(const Row& r) { return {Number(r.at("Poutput")), Number(r.at("Pinput")), Number(r.at("Vreactor"))}; }

double Uniform_variance(double a, double b) { return (b - a) * (b - a) / 12; }

// At a fixed pair Pe_plant is linear in the thermal efficiency and the
// injection factor: S_i = T_i = c_i^2 Var X_i / sum, c_t = V 0.8 0.9 Poutput
// and c_f = V Pinput.
TEST(UncertaintyCli, LinearPlantIndicesFollowFromTheVariances) {
    std::vector<std::string> args = Pair;
    args.insert(args.end(), {"--uncertain", "thermal-efficiency=uniform(0.3,0.45)", "--uncertain",
                             "injection-factor=uniform(1,1.5)", "--sensitivity", "--samples", "1024"});
    Temp_folder dir;
    std::vector<std::string> with_csv = args;
    with_csv.insert(with_csv.end(), {"--csv", dir / "rows.csv"});
    const Cli_result r = Uncertainty(with_csv);
    ASSERT_EQ(r.status, 0) << r.err;
    // The design's note first; of Pe_plant, whose two indices lie far apart,
    // nothing more (another output's two parameters may weigh alike).
    EXPECT_EQ(r.err.rfind("zantroc-uncertainty: note: 4096 evaluations: a Saltelli design of 1024 x (2 + 2), one pair "
                          "each\n", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("Pe_plant"), std::string::npos) << r.err;
    const std::vector<Row> rows = Rows(zantroc_test::Read_file(dir / "rows.csv"));
    ASSERT_EQ(rows.size(), 4096u);
    const Plant_terms t = Terms_of(rows[0]);
    const double ct = t.Vreactor * 0.8 * 0.9 * t.Poutput, cf = t.Vreactor * t.Pinput;
    const double vt = ct * ct * Uniform_variance(0.3, 0.45), vf = cf * cf * Uniform_variance(1, 1.5);
    const auto indices = Indices(r.out, "Pe_plant");
    ASSERT_EQ(indices.size(), 2u) << r.out;
    Expect_within(indices.at("thermal-efficiency"), vt / (vt + vf), vt / (vt + vf), "thermal-efficiency");
    Expect_within(indices.at("injection-factor"), vf / (vt + vf), vf / (vt + vf), "injection-factor");
    ASSERT_GT(std::abs(vt - vf) / (vt + vf), 0.3);  // far apart, as said above
    // The description comes first.
    const std::vector<std::string> lines = Split(r.out, "\r\n");
    ASSERT_GT(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Samples: 1024, sampling sobol (Sobol' points, random digital shift), seed 1");
    EXPECT_EQ(lines[1], "Uncertain: thermal-efficiency ~ uniform(0.3,0.45)");
    EXPECT_EQ(lines[2], "Uncertain: injection-factor ~ uniform(1,1.5)");
}

// The product of the two efficiencies, each uniform on (0.05, 1): with m
// and v each one's mean and variance, V_i = m^2 v, V_12 = v^2 and
// V = 2 m^2 v + v^2, so S_i = m^2 v / V and T_i = (m^2 v + v^2) / V.
TEST(UncertaintyCli, ProductOfTwoEfficienciesHasItsInteractionShare) {
    std::vector<std::string> args = Pair;
    args.insert(args.end(), {"--uncertain", "thermal-efficiency=uniform(0.05,1)", "--uncertain",
                             "conversion-efficiency=uniform(0.05,1)", "--sensitivity", "--samples", "2048"});
    const Cli_result r = Uncertainty(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const double m = 0.525, v = Uniform_variance(0.05, 1);
    const double V = 2 * m * m * v + v * v;
    const auto indices = Indices(r.out, "Pe_plant");
    ASSERT_EQ(indices.size(), 2u) << r.out;
    for (const char* name : {"thermal-efficiency", "conversion-efficiency"})
        Expect_within(indices.at(name), m * m * v / V, (m * m * v + v * v) / V, name);
}

// Every row of every kind of distribution, given to zantroc-cli with the
// same fixed settings: its best pair, that pair's point to the bit, and the
// report's plant.
TEST(UncertaintyCli, RowsRunAgainWithZantrocCli) {
    const std::vector<std::string> fixed{"--rp-dm", "40", "--nd-min", "12", "--nd-max", "14", "--einj-min", "50",
                                         "--einj-max", "53"};
    const std::vector<std::pair<std::string, std::string>> uncertain{
        {"thermal-efficiency", "uniform(0.3,0.45)"},
        {"field", "normal(5,0.4)"},
        {"injection-factor", "lognormal(1.25,1.15)"},
        {"heat-load-max", "triangular(1e6,2e6,3e6)"},
    };
    std::vector<std::string> args = fixed;
    for (const auto& [name, dist] : uncertain) args.insert(args.end(), {"--uncertain", name + "=" + dist});
    args.insert(args.end(), {"--samples", "6", "--sampling", "random", "--seed", "77", "--csv", "-"});
    const Cli_result r = Uncertainty(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Row> rows = Rows(r.out);
    ASSERT_EQ(rows.size(), 6u);
    Temp_folder dir;
    for (const Row& row : rows) {
        SCOPED_TRACE("sample " + row.at("sample"));
        std::vector<std::string> cli = fixed;
        for (const auto& [name, dist] : uncertain) {
            // The shortest text of the sampled double.
            const std::string& value = row.at(name);
            EXPECT_LE(value.size(), 24u);
            cli.push_back("--" + name + "=" + value);
        }
        cli.insert(cli.end(), {"--csv", dir / "pairs.csv"});
        const Cli_result c = zantroc_test::Run_cli(cli);
        ASSERT_EQ(c.status, 0) << c.err;
        ASSERT_EQ(row.at("outcome"), "solution");
        bool seen = false;
        for (const Row& p : Rows(zantroc_test::Read_file(dir / "pairs.csv"))) {
            if (p.at("n") != row.at("n") || p.at("e") != row.at("e")) continue;
            seen = true;
            for (const char* column : {"Q", "E_equi", "Beta", "Pfusion", "Pinput", "SHP", "SNP", "TDexp"})
                EXPECT_EQ(Number(p.at(column)), Number(row.at(column))) << column;
        }
        EXPECT_TRUE(seen);
        EXPECT_NE(c.out.find("Current best solution: nD="), std::string::npos);
        char plant[64];
        std::snprintf(plant, sizeof plant, "Pe_plant(MW)=%6.0f", Number(row.at("Pe_plant")) / 1e6);
        EXPECT_NE(c.out.find(plant), std::string::npos) << plant << "\n" << c.out;
    }
}

// A heat-load limit drawn across the pair's SHP: the samples whose limit is
// below it have no admitted point, are counted so, and do not pay.
TEST(UncertaintyCli, SamplesWithNoAdmittedPointAreCounted) {
    std::vector<std::string> args = Pair;
    args.insert(args.end(), {"--uncertain", "heat-load-max=uniform(1e4,1e6)", "--samples", "64", "--seed", "3"});
    Temp_folder dir;
    std::vector<std::string> with_csv = args;
    with_csv.insert(with_csv.end(), {"--csv", dir / "rows.csv"});
    const Cli_result r = Uncertainty(with_csv);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Row> rows = Rows(zantroc_test::Read_file(dir / "rows.csv"));
    double shp = 0;
    for (const Row& row : rows)
        if (row.at("outcome") == "solution") shp = Number(row.at("SHP"));
    ASSERT_GT(shp, 1e4);
    ASSERT_LT(shp, 1e6);
    std::size_t below = 0;
    for (const Row& row : rows) {
        const bool over = Number(row.at("heat-load-max")) < shp;
        below += over;
        EXPECT_EQ(row.at("outcome"), over ? "no_solution" : "solution") << row.at("heat-load-max");
    }
    ASSERT_GT(below, 0u);
    EXPECT_NE(r.out.find("No admitted point: " + std::to_string(below) + " of 64 samples; the quantities are over the "
                         "other " + std::to_string(64 - below) + "\r\n"),
              std::string::npos)
        << r.out;
}

// A heat-load limit drawn across the pair's SHP leaves few design rows whose
// every evaluation has an admitted point: the outputs whose indices rest on
// them are named in a note on standard error, after the design's.
TEST(UncertaintyCli, IndicesOfFewUsableRowsAreNoted) {
    std::vector<std::string> args = Pair;
    args.insert(args.end(), {"--uncertain", "heat-load-max=uniform(1e4,1e6)", "--uncertain",
                             "thermal-efficiency=uniform(0.3,0.45)", "--sensitivity", "--samples", "32", "--seed", "3"});
    Temp_folder dir;
    args.insert(args.end(), {"--csv", dir / "rows.csv"});
    const Cli_result r = Uncertainty(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Row> rows = Rows(zantroc_test::Read_file(dir / "rows.csv"));
    ASSERT_EQ(rows.size(), 32u * 4);
    std::size_t usable = 0;
    for (std::size_t j = 0; j < 32; ++j) {
        bool all = true;
        for (std::size_t m = 0; m < 4; ++m) all = all && rows[m * 32 + j].at("outcome") == "solution";
        usable += all;
    }
    ASSERT_GT(usable, 1u);
    ASSERT_LT(usable, 32u);
    // The outputs with indices, as the summary titles them.
    const std::string over = ": over the " + std::to_string(usable) + " design rows";
    std::vector<std::string> outputs;
    for (const std::string& line : Split(r.out, "\r\n"))
        if (const auto at = line.find(over); at != std::string::npos) outputs.push_back(line.substr(0, at));
    ASSERT_FALSE(outputs.empty()) << r.out;
    std::string list = outputs[0];
    for (std::size_t i = 1; i < outputs.size(); ++i) list += (i + 1 == outputs.size() ? " and " : ", ") + outputs[i];
    EXPECT_EQ(r.err, "zantroc-uncertainty: note: 128 evaluations: a Saltelli design of 32 x (2 + 2), one pair each\n"
                     "zantroc-uncertainty: note: the indices of " + list + " rest on " + std::to_string(usable) +
                         " design rows, fewer than 64: their intervals are rough and an index may fall outside 0 to 1; "
                         "more samples make them surer\n");
}

TEST(UncertaintyCli, TheSameBytesForAnyJobsAndThreeMpiRanks) {
    const std::vector<std::vector<std::string>> cases{
        {"--rp-dm", "40", "--at-pair", "10,5", "--uncertain", "thermal-efficiency=normal(0.39,0.03)", "--uncertain",
         "field=uniform(4.5,5.5)", "--sensitivity", "--samples", "64"},
        {"--rp-dm", "40", "--nd-min", "12", "--nd-max", "14", "--einj-min", "50", "--einj-max", "53", "--uncertain",
         "field=triangular(4.5,5,6)", "--samples", "16"},
    };
    for (const auto& base : cases) {
        for (const char* csv : {"", "-"}) {
            std::vector<std::string> args = base;
            if (*csv) args.insert(args.end(), {"--csv", csv});
            args.insert(args.end(), {"--jobs", "1"});
            const Cli_result one = Uncertainty(args);
            ASSERT_EQ(one.status, 0) << one.err;
            ASSERT_GT(one.out.size(), 500u);
            args.back() = "3";
            EXPECT_EQ(Uncertainty(args).out, one.out);
            if (!ZANTROC_HAVE_MPI) continue;
            std::vector<std::string> mpi{ZANTROC_MPIRUN, "--oversubscribe", "-np", "3"};
            if (geteuid() == 0) mpi.push_back("--allow-run-as-root");
            mpi.push_back(ZANTROC_UNCERTAINTY);
            mpi.insert(mpi.end(), args.begin(), args.end());
            const Cli_result three = Run_program(mpi);
            EXPECT_EQ(three.status, 0) << three.err;
            EXPECT_EQ(three.out, one.out);
        }
    }
}

// The picture is written (PNG unless the name ends in .pdf) and the lines
// are those of the same run without it.
TEST(UncertaintyCli, PlotIsWrittenBesideTheSameLines) {
    if (!ZANTROC_HAVE_MAP) GTEST_SKIP() << "built without the map module";
    std::vector<std::string> args = Pair;
    args.insert(args.end(), {"--uncertain", "thermal-efficiency=uniform(0.3,0.45)", "--uncertain",
                             "injection-factor=uniform(1,1.5)", "--sensitivity", "--samples", "64"});
    const Cli_result plain = Uncertainty(args);
    ASSERT_EQ(plain.status, 0) << plain.err;
    Temp_folder dir;
    for (const char* name : {"spread.png", "spread.pdf"}) {
        std::vector<std::string> with_plot = args;
        with_plot.insert(with_plot.end(), {"--plot", dir / name, "--plot-y", "Pe_plant,Ye"});
        const Cli_result r = Uncertainty(with_plot);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, plain.out);
        const std::string bytes = zantroc_test::Read_file(dir / name);
        EXPECT_EQ(bytes.substr(0, 4), std::string(name).ends_with(".pdf") ? "%PDF" : "\x89PNG") << name;
    }
}

// --progress draws one line on standard error only, redrawn in place and
// erased at the end, its best Pe_plant the greatest of the rows (in MW);
// standard output is the same bytes with it, the rows on it or not, and
// --no-progress after it draws nothing.
TEST(UncertaintyCli, TheProgressIsOnStandardErrorOnly) {
    std::vector<std::string> base = Pair;
    base.insert(base.end(), {"--uncertain", "field=uniform(4.5,5.5)", "--samples", "16"});
    for (const bool rows_out : {false, true}) {
        SCOPED_TRACE(rows_out ? "--csv -" : "no CSV");
        std::vector<std::string> args = base;
        if (rows_out) args.insert(args.end(), {"--csv", "-"});
        const Cli_result plain = Uncertainty(args);
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(plain.err, "");  // standard error is a file here: no progress
        args.push_back("--progress");
        const Cli_result shown = Uncertainty(args);
        ASSERT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(shown.out, plain.out);
        EXPECT_EQ(shown.err.rfind("\r[", 0), 0u) << shown.err;
        EXPECT_EQ(shown.err.find('\n'), std::string::npos) << shown.err;
        EXPECT_NE(shown.err.find("]  16 / 16 samples  "), std::string::npos) << shown.err;
        ASSERT_GE(shown.err.size(), 4u);
        EXPECT_EQ(shown.err.substr(shown.err.size() - 4), "\r\033[K");
        if (rows_out) {
            double best = -INFINITY;
            for (const Row& r : Rows(plain.out)) best = std::max(best, Number(r.at("Pe_plant")));
            char text[48];
            std::snprintf(text, sizeof text, "%.4g", best / 1e6);
            // The last drawing, then the erasing.
            EXPECT_TRUE(shown.err.ends_with("  best Pe_plant (MW) " + std::string(text) + "\033[K\r\033[K")) << shown.err;
        }
        args.push_back("--no-progress");
        const Cli_result quiet = Uncertainty(args);
        EXPECT_EQ(quiet.err, "");
        EXPECT_EQ(quiet.out, plain.out);
    }
}

TEST(UncertaintyCli, MalformedCommandLines) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::string tail = " (try 'zantroc-uncertainty --help')\n";
    const Case cases[] = {
        {{}, "give at least one --uncertain NAME=DIST"},
        {{"--uncertain", "field=uniform(4,6)", "--uncertain", "field=normal(5,1)"},
         "option --uncertain: field is given twice"},
        {{"--field", "5", "--uncertain", "field=uniform(4,6)"}, "option --uncertain: field is also fixed by --field"},
        {{"--uncertain", "thermal-efficiency=uniform(0.3,1.2)"},
         "option --uncertain: thermal-efficiency: 'uniform(0.3,1.2)': 1.2 is not a decimal number above 0 and at most 1"},
        {{"--uncertain", "field=uniform(4,6)", "--samples", "1"},
         "option --samples: '1' is not a whole number from 2 to 1048576"},
        {{"--uncertain", "field=uniform(4,6)", "--seed", "-1"},
         "option --seed: '-1' is not a whole number from 0 to 18446744073709551615"},
        {{"--uncertain", "field=uniform(4,6)", "--sampling", "halton"}, "option --sampling: 'halton' is not sobol or random"},
        {{"--uncertain", "field=uniform(4,6)", "--at-pair", "10"}, "option --at-pair: '10' is not N,E (two whole numbers)"},
        {{"--uncertain", "field=uniform(4,6)", "--plot-y", "Q,foo"},
         "option --plot-y: 'foo' is not one of Q, Pe_plant, nD, E_inj_keV, SHP, SNP, Beta, Vreactor, Ye, Gpa"},
        {{"--uncertain", "field=uniform(4,6)", "--plot", "-"},
         "option --plot needs a file name: the plot cannot go to standard output"},
        {{"--uncertain", "field=uniform(4,6)", "--at-pair", "10,5", "--nd-min", "9"},
         "option --at-pair: the pair replaces the window; --nd-min is given too"},
    };
    for (const Case& c : cases) {
        const Cli_result r = Uncertainty(c.args);
        EXPECT_EQ(r.status, 2) << c.error;
        EXPECT_EQ(r.err, "zantroc-uncertainty: " + c.error + tail);
        EXPECT_EQ(r.out, "");
    }
    // A pair outside the settings' range is the settings' error.
    const Cli_result r = Uncertainty({"--uncertain", "field=uniform(4,6)", "--at-pair", "300,5"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--nd-min 300 is out of range"), std::string::npos) << r.err;
}

}  // namespace
