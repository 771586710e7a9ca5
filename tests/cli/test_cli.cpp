// SPDX-License-Identifier: GPL-3.0-or-later
// zantroc-cli through its command line: small runs whose lines follow from the
// reference points, the edge cases of the scan and the report, the errors and
// the malformed command lines.
#include <gtest/gtest.h>

#include <cstring>

#include "io/console_writer.h"
#include "cli_runner.h"
#include "reference_run.h"
#include "model/errors.h"

namespace {

using zantroc_test::Crlf;
using zantroc_test::Run_cli;

using zantroc_test::Reference_report;

struct Run_case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
};

void PrintTo(const Run_case& c, std::ostream* os) { *os << c.name; }

class CliRun : public testing::TestWithParam<Run_case> {};

TEST_P(CliRun, PrintsExactly) {
    const Run_case& c = GetParam();
    const auto r = Run_cli(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CliRun,
    testing::Values(
        // One point: the reference's best point, with its report (a negative Ye).
        Run_case{"OnePoint", zantroc_test::One_point_arguments, zantroc_test::One_point_output},
        // Options in any order, numbers with a sign or leading blanks.
        Run_case{"OnePointAnyOrder",
                 {"--einj-max", "61", "--nd-max", "+15", "--einj-min", " 61", "--nd-min", "15"},
                 Crlf({"nD= 1.50E+0020",
                       "Current best solution: nD= 1.50E+0020  E_inj(keV)=610  E_equi(keV)=114  Q= 1.80"}) +
                     Reference_report},
        // Each value after an equals sign.
        Run_case{"OnePointEqualsSigns",
                 {"--nd-min=15", "--nd-max=+15", "--einj-min= 61", "--einj-max=61"},
                 Crlf({"nD= 1.50E+0020",
                       "Current best solution: nD= 1.50E+0020  E_inj(keV)=610  E_equi(keV)=114  Q= 1.80"}) +
                     Reference_report},
        Run_case{"EmptyDensityRange", {"--nd-min", "12", "--nd-max", "11"}, Crlf({"End without any solution"})},
        Run_case{"EmptyEnergyRange",
                 {"--nd-min", "10", "--nd-max", "11", "--einj-min", "20", "--einj-max", "19"},
                 Crlf({"nD= 1.00E+0020", "nD= 1.10E+0020", "End without any solution"})},
        // The configuration comes before the numbers: SP's upper bound 300
        // stays and the range 301..300 is empty.
        Run_case{"ConfigurationBeforeNumbers",
                 {"--einj-min", "301", "--nd-min", "5", "--nd-max", "5", "--configuration", "SP"},
                 Crlf({"nD= 5.00E+0019", "End without any solution"})},
        // A failed point: its line, and no solution.
        Run_case{"FailureLine",
                 {"--nd-min", "1", "--nd-max", "1", "--einj-min", "100", "--einj-max", "100"},
                 Crlf({"nD= 1.00E+0019", "There is a problem between about Mp/Ef_DHe3_p_eV",
                       "End without any solution"})}),
    [](const testing::TestParamInfo<Run_case>& i) { return std::string(i.param.name); });

// Lines that follow from the reference points of other settings.
struct Line_case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> lines;  // each must appear, with its line end
};

void PrintTo(const Line_case& c, std::ostream* os) { *os << c.name; }

class CliLines : public testing::TestWithParam<Line_case> {};

TEST_P(CliLines, ContainsTheLines) {
    const Line_case& c = GetParam();
    const auto r = Run_cli(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const std::string& l : c.lines) EXPECT_NE(r.out.find(l + "\r\n"), std::string::npos) << l << "\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CliLines,
    testing::Values(
        Line_case{"Bohm",
                  {"--scaling", "Bohm", "--nd-min", "12", "--nd-max", "12", "--einj-min", "30", "--einj-max", "30"},
                  {"nD= 1.20E+0020", "Current best solution: nD= 1.20E+0020  E_inj(keV)=300  E_equi(keV)=67  Q= 1.09"}},
        Line_case{"He3",
                  {"--he3", "35", "--nd-min", "13", "--nd-max", "13", "--einj-min", "59", "--einj-max", "59"},
                  {"Current best solution: nD= 1.30E+0020  E_inj(keV)=590  E_equi(keV)=125  Q= 1.96",
                   "nD= 1.30E+0020  ne= 1.69E+0020  E_inj(keV)=590  E_equi(keV)=125 Q=  1.96"}},
        Line_case{"He3EqualsSign",
                  {"--he3=35", "--nd-min=13", "--nd-max", "13", "--einj-min", "59", "--einj-max=59"},
                  {"Current best solution: nD= 1.30E+0020  E_inj(keV)=590  E_equi(keV)=125  Q= 1.96"}},
        // Straight pipes: Tct is 0 and TDexp equals TDexpsp.
        Line_case{"StraightPipes",
                  {"--configuration", "SP", "--nd-min", "13", "--nd-max", "13", "--einj-min", "269", "--einj-max",
                   "269"},
                  {"Current best solution: nD= 1.30E+0020  E_inj(keV)=2690  E_equi(keV)=70  Q= 0.92",
                   "TDexpsp=271.495  Tct= 0.000  TDexp=271.495"}}),
    [](const testing::TestParamInfo<Line_case>& i) { return std::string(i.param.name); });

// The note on standard error names the edges of the window that the best
// point lies on. Every window here holds the default run's best point, n 15,
// e 61 (Q 1.80), which is therefore the best of each; standard output is the
// run's lines, with or without the note.
struct Edge_case {
    const char* name;
    std::vector<std::string> window;  // --nd-min, --nd-max, --einj-min, --einj-max
    std::string edges;                // "" for an interior best point
};

void PrintTo(const Edge_case& c, std::ostream* os) { *os << c.name; }

class CliEdgeNote : public testing::TestWithParam<Edge_case> {};

TEST_P(CliEdgeNote, NamesTheEdgesOfTheBestPoint) {
    const Edge_case& c = GetParam();
    const auto r = Run_cli({"--nd-min", c.window[0], "--nd-max", c.window[1], "--einj-min", c.window[2],
                            "--einj-max", c.window[3]});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.edges.empty() ? "" : zantroc_test::Cli_edge_note(c.edges));
    EXPECT_NE(r.out.find("Current best solution: nD= 1.50E+0020  E_inj(keV)=610  E_equi(keV)=114  Q= 1.80\r\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(Reference_report), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, CliEdgeNote,
    testing::Values(Edge_case{"Interior", {"14", "16", "60", "62"}, ""},
                    Edge_case{"LowestDensity", {"15", "16", "60", "62"}, "nd-min"},
                    Edge_case{"HighestDensity", {"14", "15", "60", "62"}, "nd-max"},
                    Edge_case{"LowestEnergy", {"14", "16", "61", "62"}, "einj-min"},
                    Edge_case{"HighestEnergy", {"14", "16", "60", "61"}, "einj-max"},
                    Edge_case{"Corner", {"14", "15", "61", "62"}, "nd-max, einj-min"},
                    // A range of one step was fixed, not searched: no edge.
                    Edge_case{"FixedDensity", {"15", "15", "60", "61"}, "einj-max"}),
    [](const testing::TestParamInfo<Edge_case>& i) { return std::string(i.param.name); });

struct Error_case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;  // exact for status 1; a word the message names for 2
};

void PrintTo(const Error_case& c, std::ostream* os) { *os << c.name; }

class CliError : public testing::TestWithParam<Error_case> {};

TEST_P(CliError, EndsBeforeAnyComputation) {
    const Error_case& c = GetParam();
    const auto r = Run_cli(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    if (c.status == 1) {
        EXPECT_EQ(r.err, c.err);
    } else {
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}

// The range error names the option, the value and the values its setting's
// field holds, and keeps the model's text.
std::string Range_error(const std::string& option, const std::string& value, const std::string& range) {
    return "zantroc-cli: " + option + " " + value + " is out of range " + range +
           " (Erreur de vérification d'étendue.)\n";
}

INSTANTIATE_TEST_SUITE_P(
    Input, CliError,
    testing::Values(Error_case{"NdMax300", {"--nd-max", "300"}, 1, Range_error("--nd-max", "300", "0..255")},
                    Error_case{"NegativeHe3", {"--he3", "-1"}, 1, Range_error("--he3", "-1", "0..255")},
                    Error_case{"RpDm256", {"--rp-dm", "256"}, 1, Range_error("--rp-dm", "256", "0..255")},
                    Error_case{"Einj65536", {"--einj-min", "65536"}, 1, Range_error("--einj-min", "65536", "0..65535")},
                    // The first number out of range in the order the settings
                    // take them, whatever the order of the command line.
                    Error_case{"FirstInTakingOrder", {"--he3", "300", "--rp-dm", "+300"}, 1,
                               Range_error("--rp-dm", "300", "0..255")},
                    Error_case{"RpDmNotANumber", {"--rp-dm", "x"}, 2, "--rp-dm"},
                    Error_case{"Bogus", {"--bogus"}, 2, "--bogus"},
                    Error_case{"MissingValue", {"--nd-min", "1", "--he3"}, 2, "--he3"},
                    Error_case{"TrailingGarbage", {"--nd-min", "1x"}, 2, "--nd-min"},
                    Error_case{"SignAlone", {"--nd-min", "-"}, 2, "--nd-min"},
                    Error_case{"Beyond32Bits", {"--einj-max", "2147483648"}, 2, "--einj-max"},
                    Error_case{"Configuration", {"--configuration", "wr"}, 2, "--configuration"},
                    Error_case{"Scaling", {"--scaling", "Bohm2"}, 2, "--scaling"},
                    Error_case{"Jobs", {"--jobs", "many"}, 2, "--jobs"},
                    Error_case{"NdMax300EqualsSign", {"--nd-max=300"}, 1, Range_error("--nd-max", "300", "0..255")},
                    Error_case{"EmptyAfterEqualsSign", {"--rp-dm="}, 2, "--rp-dm"},
                    Error_case{"NotANumberAfterEqualsSign", {"--he3=5x"}, 2, "--he3"},
                    // A malformed line wins over a range error anywhere on it.
                    Error_case{"UsageBeforeRange", {"--nd-max", "300", "--bogus"}, 2, "--bogus"}),
    [](const testing::TestParamInfo<Error_case>& i) { return std::string(i.param.name); });

// The value that follows `label` in the output, read as a number.
double Field(const std::string& out, const std::string& label) {
    const std::size_t at = out.find(label);
    EXPECT_NE(at, std::string::npos) << label;
    return at == std::string::npos ? 0.0 : std::strtod(out.c_str() + at + label.size(), nullptr);
}

TEST(Cli, StraightPipesAdmitAPointBeyondEveryLimit) {
    // A 10 m pipe: the point is solved with a beta and wall loads far beyond
    // the whole reactor's limits, and still becomes the best point.
    const auto r = Run_cli({"--configuration", "SP", "--rp-dm", "100", "--nd-min", "13", "--nd-max", "13",
                            "--einj-min", "269", "--einj-max", "269"});
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.out.rfind("nD= 1.30E+0020\r\nCurrent best solution: nD= 1.30E+0020  E_inj(keV)=2690", 0), 0u)
        << r.out;
    EXPECT_GT(Field(r.out, "\r\nBeta="), 0.5);
    EXPECT_GT(Field(r.out, "  SHP="), 2e6);
    EXPECT_GT(Field(r.out, "  SNP="), 2e6);
    EXPECT_NE(r.out.find("  Tct= 0.000  "), std::string::npos);
}

TEST(Cli, SizingLineOfTheSmallestPipe) {
    const auto r = Run_cli({"--rp-dm", "1", "--nd-min", "3", "--nd-max", "3", "--einj-min", "4", "--einj-max", "4"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\r\nRp=0.10 r=0.30 W= 1 L=  9.4 H= 10.0 Vreactor=    0.7 Pe_plant(MW)="),
              std::string::npos)
        << r.out;
}

TEST(Cli, ZeroDensityIsADivisionByZeroAfterItsLine) {
    const auto r = Run_cli({"--nd-min", "0", "--nd-max", "0", "--einj-min", "15", "--einj-max", "16"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Crlf({"nD= 0.00E+0000"}));
    // The pair it stopped at, and the model's text.
    EXPECT_EQ(r.err, "zantroc-cli: the run stopped at n 0, e 15 (nD 0 m^-3, E_inj 150 keV): "
                     "Division par zéro en virgule flottante.\n");
}

TEST(Cli, AnOutputThatCannotBeWrittenIsAnIoError) {
    // /dev/full refuses every write with ENOSPC.
    const auto r = Run_cli({"--nd-min", "12", "--nd-max", "11"}, "/dev/full");
    EXPECT_EQ(r.status, 1);
    // No density: the report's line is the first written.
    EXPECT_EQ(r.err, "zantroc-cli: the run stopped at the final report: Disque plein.\n");
}

// The usage errors' texts, and an argument echoed in one with what could act
// on a terminal escaped.
TEST(Cli, UsageErrorTexts) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--nd-min", "1", "--he3"}, "option --he3 needs a value"},
        // An empty value after '=' takes no next argument in its place.
        {{"--field=", "--no-progress"}, "option --field needs a value"},
        {{"--rp-dm=", "4"}, "option --rp-dm needs a value"},
        {{"--jobs=", "2", "--field", "5"}, "option --jobs needs a value"},
        {{"--rp-dm", "x"}, "option --rp-dm: 'x' is not a whole number"},
        {{"--configuration=wr"}, "option --configuration: 'wr' is not WR or SP"},
        {{"--scaling", "Bohm2"}, "option --scaling: 'Bohm2' is not Kovrizhnikh or Bohm"},
        {{"--jobs", "-1"}, "option --jobs: '-1' is not a whole number of 0 or more"},
        {{"--csv", ""}, "option --csv needs a file name"},
        {{"--map", "-"}, "option --map needs a file name: the map cannot go to standard output"},
        {{"--csv", "a\nb", "--map=a\nb"}, "options --csv and --map name the same file 'a\\nb'"},
        {{"--rp-dm", "\x1b[2J\x1b[H4\n"}, "option --rp-dm: '\\x1b[2J\\x1b[H4\\n' is not a whole number"},
        {{"--he3=\r5"}, "option --he3: '\\r5' is not a whole number"},
        {{"\xc2\x9b" "31m"}, "unknown option '\\xc2\\x9b31m'"},
    };
    for (const auto& [args, text] : cases) {
        const auto r = Run_cli(args);
        EXPECT_EQ(r.status, 2) << text;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "zantroc-cli: " + text + " (try 'zantroc-cli --help')\n");
    }
}

TEST(Cli, AFileNameInAnErrorIsEscaped) {
    const auto r = Run_cli({"--nd-min", "12", "--nd-max", "11", "--csv", "/nonexistent/\x1b[31m\n.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "zantroc-cli: cannot write /nonexistent/\\x1b[31m\\n.csv: " + std::string("Fichier introuvable") +
                         "\n");
}

TEST(Cli, HelpAndVersion) {
    const auto help = Run_cli({"--help"});
    EXPECT_EQ(help.status, 0);
    // The usage lines, drawn from the options.
    EXPECT_EQ(help.out.rfind("Usage: zantroc-cli [--rp-dm N] [--configuration WR|SP]\n"
                             "                   [--scaling Kovrizhnikh|Bohm] [--nd-min N] [--nd-max N]\n"
                             "                   [--einj-min N] [--einj-max N] [--he3 N] [--field X]\n"
                             "                   [--heat-load-max X] [--neutron-load-max X] [--beta-max X]\n"
                             "                   [--thermal-efficiency X] [--conversion-efficiency X]\n"
                             "                   [--recirculated-share X] [--injection-factor X]\n"
                             "                   [--bend-ratio X] [--length-ratio X] [--jobs N] [--csv FILE|-]\n"
                             "                   [--map FILE] [--progress] [--no-progress] [--input FILE]\n"
                             "                   [--print-input]\n"
                             "       zantroc-cli --help | --version\n\n",
                             0),
              0u)
        << help.out;
    for (const char* option : {"\n  --rp-dm N ", "\n  --configuration WR|SP ", "\n  --scaling Kovrizhnikh|Bohm ",
                               "\n  --nd-min N ", "\n  --nd-max N ", "\n  --einj-min N ", "\n  --einj-max N ",
                               "\n  --he3 N ", "\n  --jobs N ", "\n  --csv FILE|- ", "\n  --map FILE ", "\n  --progress ", "\n  --no-progress ", "\n  --help ",
                               "\n  --version "})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.err, "");
    const auto version = Run_cli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "zantroc-cli " ZANTROC_VERSION "\n");
}

}  // namespace
