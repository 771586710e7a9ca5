// SPDX-License-Identifier: GPL-3.0-or-later
// zantroc-optimize with two objectives: its front against the definition
// applied to every pair of the CSV's points that count, each front row
// reproduced by zantroc-cli and zantroc-sweep with its settings, the same
// bytes for any --jobs and under mpirun, no point that counts, and the
// command lines refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <utility>
#include <map>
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

Cli_result Optimize(const std::vector<std::string>& args) { return zantroc_test::Run_with(ZANTROC_OPTIMIZE, args); }

// The words of a line, split at runs of spaces.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> w;
    std::size_t k = 0;
    while ((k = line.find_first_not_of(' ', k)) != std::string::npos) {
        const std::size_t end = line.find(' ', k);
        w.push_back(line.substr(k, end - k));
        k = end;
    }
    return w;
}

using zantroc_test::Row;
using zantroc_test::Rows;
using zantroc_test::Split;

double Number(const Row& r, const std::string& column) { return std::strtod(r.at(column).c_str(), nullptr); }

struct Front_case {
    const char* name;
    std::vector<std::string> args;  // the domain and more
    std::string first, second;      // the objectives' names
    bool max_first, max_second;
    std::vector<std::string> settings;  // the varied settings' columns, the pair's last
    std::vector<std::string> fixed;     // the fixed options zantroc-cli is given too
};

void PrintTo(const Front_case& c, std::ostream* os) { *os << c.name; }

class OptimizeFront : public testing::TestWithParam<Front_case> {};

// With --exhaustive the CSV holds every point of the domain; its `front`
// column marks exactly the points that count and that no point that counts
// beats on both objectives; the search prints the same front; standard
// output is the count line and those points, ordered by the first
// objective, each as zantroc-cli and zantroc-sweep compute it with the
// row's settings.
TEST_P(OptimizeFront, IsEveryPointNoOtherBeatsOnBoth) {
    const Front_case& c = GetParam();
    Temp_folder dir;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {c.max_first ? "--maximize" : "--minimize", c.first, c.max_second ? "--maximize" : "--minimize",
                             c.second, "--csv", dir / "points.csv"});
    args.insert(args.end(), c.fixed.begin(), c.fixed.end());
    // The search (slice by slice, the volume being the radius's alone) and
    // every point: the same front.
    const Cli_result searched = Optimize(args);
    args.push_back("--exhaustive");
    const Cli_result r = Optimize(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(searched.status, 0) << searched.err;
    EXPECT_EQ(searched.err, "");
    EXPECT_EQ(searched.out.substr(searched.out.find("\r\n")), r.out.substr(r.out.find("\r\n")));
    const std::vector<Row> points = Rows(zantroc_test::Read_file(dir / "points.csv"));
    // By the definition: at least as good on both, better on one.
    auto better = [](double a, double b, bool max) { return max ? a > b : a < b; };
    auto no_worse = [](double a, double b, bool max) { return max ? a >= b : a <= b; };
    std::vector<const Row*> front;
    for (const Row& p : points) {
        bool on = p.at("counted") == "1";
        for (const Row& q : points) {
            if (!on) break;
            if (q.at("counted") != "1") continue;
            const double pa = Number(p, c.first), pb = Number(p, c.second), qa = Number(q, c.first), qb = Number(q, c.second);
            if (no_worse(qa, pa, c.max_first) && no_worse(qb, pb, c.max_second) &&
                (better(qa, pa, c.max_first) || better(qb, pb, c.max_second)))
                on = false;
        }
        EXPECT_EQ(p.at("front"), on ? "1" : "0") << c.first << " " << p.at(c.first) << ", " << c.second << " " << p.at(c.second);
        if (on) front.push_back(&p);
    }
    ASSERT_GE(front.size(), 2u) << "a trade-off, not one best point";
    std::stable_sort(front.begin(), front.end(), [&](const Row* a, const Row* b) {
        return Number(*a, c.first) != Number(*b, c.first) ? Number(*a, c.first) < Number(*b, c.first)
                                                            : Number(*a, c.second) < Number(*b, c.second);
    });
    std::vector<std::string> lines = Split(r.out, "\r\n");
    ASSERT_EQ(lines.back(), "");
    lines.pop_back();
    ASSERT_EQ(lines.size(), 2 + front.size()) << r.out;
    EXPECT_EQ(lines[0], "Front: " + std::to_string(front.size()) + " points, of " + std::to_string(points.size()) +
                            " evaluated of " + std::to_string(points.size()) + " in the domain");
    // Each objective with its unit (Q is a ratio), then the settings.
    const std::map<std::string, std::vector<std::string>> with_unit{
        {"Q", {"Q"}}, {"Vreactor", {"Vreactor", "(m^3)"}}, {"Pe_plant", {"Pe_plant", "(W)"}}};
    std::vector<std::string> heading = with_unit.at(c.first);
    heading.insert(heading.end(), with_unit.at(c.second).begin(), with_unit.at(c.second).end());
    heading.insert(heading.end(), c.settings.begin(), c.settings.end());
    EXPECT_EQ(Words(lines[1]), heading);
    for (std::size_t k = 0; k < front.size(); ++k) {
        const Row& p = *front[k];
        const std::vector<std::string> w = Words(lines[2 + k]);
        ASSERT_EQ(w.size(), 2 + c.settings.size()) << lines[2 + k];
        EXPECT_EQ(w[0], p.at(c.first));
        EXPECT_EQ(w[1], p.at(c.second));
        std::vector<std::string> options = c.fixed;
        for (std::size_t s = 0; s < c.settings.size(); ++s) {
            const std::string& name = c.settings[s];
            const std::string value = p.at(name == "nd" ? "n" : name == "einj" ? "e" : name);
            EXPECT_EQ(w[2 + s], value) << name;
            if (name == "nd") options.insert(options.end(), {"--nd-min", value, "--nd-max", value});
            else if (name == "einj") options.insert(options.end(), {"--einj-min", value, "--einj-max", value});
            else options.insert(options.end(), {"--" + name, value});
        }
        // zantroc-cli: the pair admitted, its Q to the bit.
        std::vector<std::string> cli = options;
        cli.insert(cli.end(), {"--csv", dir / "one.csv"});
        const Cli_result one = zantroc_test::Run_cli(cli);
        ASSERT_EQ(one.status, 0) << one.err;
        const std::vector<Row> pair = Rows(zantroc_test::Read_file(dir / "one.csv"));
        ASSERT_EQ(pair.size(), 1u);
        EXPECT_EQ(pair[0].at("Q"), p.at("Q"));
        // zantroc-sweep: the plant's quantities to the bit.
        std::vector<std::string> sweep{ZANTROC_SWEEP, "--csv", "-"};
        bool swept = false;
        for (std::size_t o = 0; o < options.size(); o += 2)
            if (!swept && options[o] == "--rp-dm")
                sweep.insert(sweep.end(), {"--sweep", "rp-dm=" + options[o + 1]}), swept = true;
            else sweep.insert(sweep.end(), {options[o], options[o + 1]});
        if (!swept) sweep.insert(sweep.end(), {"--sweep", "he3=0"});
        const Cli_result s = Run_program(sweep);
        ASSERT_EQ(s.status, 0) << s.err;
        const std::vector<Row> study = Rows(s.out);
        ASSERT_EQ(study.size(), 1u);
        EXPECT_EQ(study[0].at(c.first), w[0]);
        EXPECT_EQ(study[0].at(c.second), w[1]);
    }
}

const Front_case Front_cases[] = {
    {"best Q against the reactor's volume",
     {"--vary", "rp-dm=36:44", "--vary", "nd=14:18", "--vary", "einj=45:55"},
     "Q", "Vreactor", true, false, {"rp-dm", "nd", "einj"}, {}},
    {"the smallest reactor first, Bohm",
     {"--vary", "rp-dm=30:40", "--vary", "nd=14:18", "--vary", "einj=40:50"},
     "Vreactor", "Q", false, true, {"rp-dm", "nd", "einj"}, {"--scaling", "Bohm"}},
    {"net power against volume over the efficiency, plants that pay",
     {"--vary", "rp-dm=38:45", "--vary", "nd=14:15", "--vary", "einj=55:57", "--vary", "thermal-efficiency=0.5,1"},
     "Pe_plant", "Vreactor", true, false, {"rp-dm", "nd", "einj", "thermal-efficiency"},
     {"--conversion-efficiency", "1"}},
};
INSTANTIATE_TEST_SUITE_P(Fronts, OptimizeFront, testing::ValuesIn(Front_cases));

// The same bytes on standard output and in the CSV for any --jobs, and
// under mpirun.
TEST(OptimizeFrontCli, SameBytesForAnyJobsAndRanks) {
    Temp_folder dir;
    const std::vector<std::string> domain{"--vary", "rp-dm=36:41", "--vary", "nd=14:18", "--vary", "einj=45:52",
                                          "--maximize", "Q", "--minimize", "Vreactor"};
    auto run = [&](std::vector<std::string> prefix, const std::string& jobs, const std::string& csv) {
        std::vector<std::string> args = std::move(prefix);
        args.push_back(ZANTROC_OPTIMIZE);
        args.insert(args.end(), domain.begin(), domain.end());
        args.insert(args.end(), {"--jobs", jobs, "--csv", dir / csv});
        const Cli_result r = Run_program(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out + zantroc_test::Read_file(dir / csv);
    };
    const std::string one = run({}, "1", "one.csv");
    ASSERT_NE(one.find("Front: "), std::string::npos);
    EXPECT_EQ(run({}, "4", "four.csv"), one);
    if (!ZANTROC_HAVE_MPI) GTEST_SKIP() << "built without MPI";
    std::vector<std::string> mpi{ZANTROC_MPIRUN, "--oversubscribe", "-np", "3"};
    if (geteuid() == 0) mpi.push_back("--allow-run-as-root");
    EXPECT_EQ(run(mpi, "1", "ranks.csv"), one);
}

// No point that counts: the line of one objective's search, status 3; the
// CSV still holds every point, none on the front.
TEST(OptimizeFrontCli, NoPointThatCounts) {
    Temp_folder dir;
    const Cli_result r = Optimize({"--vary", "rp-dm=36:37", "--vary", "nd=14:15", "--vary", "einj=45:46", "--maximize",
                                   "Q", "--minimize", "Vreactor", "--require", "Q>=100", "--csv", dir / "points.csv"});
    const Cli_result single = Optimize({"--vary", "rp-dm=36:37", "--vary", "nd=14:15", "--vary", "einj=45:46",
                                        "--require", "Q>=100"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(single.status, 3);
    EXPECT_EQ(r.out, single.out);
    const std::vector<Row> points = Rows(zantroc_test::Read_file(dir / "points.csv"));
    EXPECT_EQ(points.size(), 8u);
    for (const Row& p : points) EXPECT_EQ(p.at("front"), "0");
}

// The width and height in a PNG's header; 0 x 0 for no PNG.
std::pair<unsigned, unsigned> Png_size(const std::string& png) {
    auto word = [&png](std::size_t at) {
        unsigned v = 0;
        for (std::size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(png[at + k]);
        return v;
    };
    if (png.size() < 24 || png.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) return {0, 0};
    return {word(16), word(20)};
}

// The front's picture is drawn when there is a front, and leaves the file
// as it was when no point counts; the lines are the same with or without it.
TEST(OptimizeFrontCli, ThePictureOfTheFront) {
    if (!ZANTROC_HAVE_MAP) GTEST_SKIP() << "built without the map";
    Temp_folder dir;
    const std::vector<std::string> domain{"--vary", "rp-dm=36:39", "--vary", "nd=14:16", "--vary", "einj=45:48",
                                          "--maximize", "Q", "--minimize", "Vreactor"};
    std::vector<std::string> args = domain;
    args.insert(args.end(), {"--plot", dir / "front.png"});
    const Cli_result drawn = Optimize(args);
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_EQ(drawn.out, Optimize(domain).out);
    EXPECT_EQ(Png_size(zantroc_test::Read_file(dir / "front.png")), std::make_pair(1200u, 650u));
    {
        std::ofstream old(dir / "old.png", std::ios::binary);
        old << "an older file";
    }
    args = domain;
    args.insert(args.end(), {"--require", "Q>=100", "--plot", dir / "old.png"});
    EXPECT_EQ(Optimize(args).status, 3);
    EXPECT_EQ(zantroc_test::Read_file(dir / "old.png"), "an older file");
}

TEST(OptimizeFrontCli, CommandLinesRefused) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--maximize", "Q", "--minimize", "Vreactor", "--maximize", "Pe_plant"},
         "zantroc-optimize: option --maximize: at most two objectives (a front of two)"},
        {{"--maximize", "Q", "--minimize", "Q"},
         "zantroc-optimize: option --minimize: Q is the first objective already (a front is of two quantities)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--vary", "nd=14:15"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Cli_result r = Optimize(args);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace

namespace {

// A front that cannot be written: one line naming it, status 1.
TEST(OptimizeFrontCli, AFrontThatCannotBeWritten) {
    zantroc_test::Run_setup full;
    full.stdout_path = "/dev/full";
    const Cli_result r = Run_program({ZANTROC_OPTIMIZE, "--vary", "rp-dm=30:31", "--vary", "nd=15:16", "--vary",
                                      "einj=30:31", "--maximize", "Q", "--minimize", "Vreactor"},
                                     full);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("zantroc-optimize: cannot write the front to standard output: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

}  // namespace
