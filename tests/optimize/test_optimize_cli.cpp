// SPDX-License-Identifier: GPL-3.0-or-later
// zantroc-optimize as a program: its optimum against every point of a small
// domain evaluated by zantroc-cli, its report against zantroc-cli's for the
// optimum's single pair, the same bytes for any --jobs and under mpirun, no
// point that counts, and the malformed command lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cli_runner.h"
#include "csv_rows.h"
#include "file_support.h"
#include "temp_folder.h"
#include "mpi_support.h"

namespace {

using zantroc_test::Cli_result;
using zantroc_test::Run_program;

Cli_result Optimize(const std::vector<std::string>& args) { return zantroc_test::Run_with(ZANTROC_OPTIMIZE, args); }

using zantroc_test::Row;
using zantroc_test::Rows;
using zantroc_test::Split;
using zantroc_test::Temp_folder;

// The best point of a domain of radii and windows, every pair evaluated by
// zantroc-cli --csv: the first admitted pair of the greatest Q above 0 (and
// of SHP at most `SHP_at_most`), radius by radius.
struct Exhaustive {
    int rp = 0, n = 0, e = 0;
    std::string Q;  // as the CSV writes it
};
std::optional<Exhaustive> Exhaustive_best(int rp_lo, int rp_hi, const std::vector<std::string>& window,
                                          double SHP_at_most) {
    Temp_folder dir;
    std::optional<Exhaustive> best;
    double best_Q = 0;
    for (int rp = rp_lo; rp <= rp_hi; ++rp) {
        std::vector<std::string> args{"--rp-dm", std::to_string(rp), "--csv", dir / "pairs.csv", "--jobs", "2"};
        args.insert(args.end(), window.begin(), window.end());
        const Cli_result c = zantroc_test::Run_cli(args);
        EXPECT_NE(c.status, 1) << c.err;
        for (const Row& p : Rows(zantroc_test::Read_file(dir / "pairs.csv"))) {
            if (p.at("outcome") != "admitted") continue;
            const double Q = std::strtod(p.at("Q").c_str(), nullptr);
            if (Q > best_Q && std::strtod(p.at("SHP").c_str(), nullptr) <= SHP_at_most) {
                best_Q = Q;
                best = Exhaustive{rp, std::stoi(p.at("n")), std::stoi(p.at("e")), p.at("Q")};
            }
        }
    }
    return best;
}

// What zantroc-cli prints for one pair (of the configuration given).
std::string Cli_one_pair(int rp, int n, int e, const std::string& configuration = "WR") {
    std::vector<std::string> args{"--configuration", configuration, "--rp-dm", std::to_string(rp), "--nd-min",
                                  std::to_string(n), "--nd-max", std::to_string(n), "--einj-min", std::to_string(e),
                                  "--einj-max", std::to_string(e)};
    const Cli_result c = zantroc_test::Run_cli(args);
    EXPECT_EQ(c.status, 0) << c.err;
    return c.out;
}

struct Domain_case {
    const char* name;
    int rp_lo, rp_hi, nd_lo, nd_hi, e_lo, e_hi;
    std::vector<std::string> more;  // --require ...
    double SHP_at_most;
    std::string configuration = "WR";
    // Roots that settle alone: the search evaluates every point.
    bool completes = false;
};

void PrintTo(const Domain_case& c, std::ostream* os) { *os << c.name; }

class OptimizeDomain : public testing::TestWithParam<Domain_case> {};

TEST_P(OptimizeDomain, FindsTheExhaustiveOptimumAndPrintsZantrocClisReport) {
    const Domain_case& c = GetParam();
    const std::vector<std::string> window{"--configuration", c.configuration, "--nd-min", std::to_string(c.nd_lo),
                                          "--nd-max", std::to_string(c.nd_hi), "--einj-min", std::to_string(c.e_lo),
                                          "--einj-max", std::to_string(c.e_hi)};
    const std::optional<Exhaustive> best = Exhaustive_best(c.rp_lo, c.rp_hi, window, c.SHP_at_most);
    ASSERT_TRUE(best);

    Temp_folder dir;
    std::vector<std::string> args{"--vary", "rp-dm=" + std::to_string(c.rp_lo) + ":" + std::to_string(c.rp_hi),
                                  "--vary", "nd=" + std::to_string(c.nd_lo) + ":" + std::to_string(c.nd_hi),
                                  "--vary", "einj=" + std::to_string(c.e_lo) + ":" + std::to_string(c.e_hi),
                                  "--configuration", c.configuration, "--csv", dir / "points.csv", "--jobs", "3"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const Cli_result r = Optimize(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Split(r.out, "\r\n");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Optimum: configuration=" + c.configuration + " scaling=Kovrizhnikh rp-dm=" + std::to_string(best->rp) +
                            " he3=0 nd=" + std::to_string(best->n) + " einj=" + std::to_string(best->e));
    // The edges of the domain the optimum lies on.
    std::string edges;
    auto edge = [&](bool on, const char* name) {
        if (on) edges += (edges.empty() ? "" : "+") + std::string(name);
    };
    edge(best->rp == c.rp_lo, "rp-dm-min");
    edge(best->rp == c.rp_hi, "rp-dm-max");
    edge(best->n == c.nd_lo, "nd-min");
    edge(best->n == c.nd_hi, "nd-max");
    edge(best->e == c.e_lo, "einj-min");
    edge(best->e == c.e_hi, "einj-max");
    const std::uint64_t size = static_cast<std::uint64_t>(c.rp_hi - c.rp_lo + 1) * (c.nd_hi - c.nd_lo + 1) *
                               (c.e_hi - c.e_lo + 1);
    const std::vector<Row> points = Rows(zantroc_test::Read_file(dir / "points.csv"));
    const std::string head =
        c.completes ? "Search: exhaustive, every one of the " + std::to_string(size) +
                          " points of the domain evaluated: the optimum of the domain; "
                    : "Search: " + std::to_string(points.size()) + " points evaluated of " + std::to_string(size) +
                          " in the domain, ";
    EXPECT_EQ(lines[1].substr(0, head.size()), head);
    if (!c.completes) {
        EXPECT_NE(lines[1].find(" starts; local maximum: yes; "), std::string::npos) << lines[1];
    }
    const std::string tail = "; on the domain's edge: " + (edges.empty() ? "none" : edges);
    ASSERT_GE(lines[1].size(), tail.size());
    EXPECT_EQ(lines[1].substr(lines[1].size() - tail.size()), tail);
    if (c.completes) EXPECT_EQ(points.size(), size);
    else EXPECT_LT(points.size(), size);
    // Then byte for byte what zantroc-cli prints for the optimum's one pair.
    EXPECT_EQ(r.out.substr(lines[0].size() + lines[1].size() + 4),
              Cli_one_pair(best->rp, best->n, best->e, c.configuration));
    // Its row: Q to the bit, and it counts.
    int found = 0;
    for (const Row& p : points)
        if (p.at("rp-dm") == std::to_string(best->rp) && p.at("n") == std::to_string(best->n) &&
            p.at("e") == std::to_string(best->e)) {
            ++found;
            EXPECT_EQ(p.at("Q"), best->Q);
            EXPECT_EQ(p.at("counted"), "1");
        }
    EXPECT_EQ(found, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Domains, OptimizeDomain,
    testing::Values(Domain_case{"Interior", 38, 42, 14, 19, 45, 55, {}, 1e300},
                    Domain_case{"OnTheEdges", 43, 46, 10, 14, 55, 62, {}, 1e300},
                    // A tighter wall load than the limits': the optimum moves to it.
                    Domain_case{"Required", 38, 42, 14, 19, 45, 55, {"--require", "SHP<=1.7e6"}, 1.7e6},
                    // Straight pipes: the best points are islands two density
                    // steps above the stable region, among points that do not
                    // settle (no limit is tested): met, they make the search
                    // evaluate every point.
                    Domain_case{"StraightPipes", 35, 36, 10, 13, 246, 265, {}, 1e300, "SP", true}),
    [](const testing::TestParamInfo<Domain_case>& i) { return std::string(i.param.name); });

// --exhaustive: every point of the domain in the CSV, the optimum the row of
// best objective (the first in the lattice's order among equals), and the
// local optima counted from the rows: points that count with no neighbour one
// step along the radius, n or e that counts and is better. An objective
// either way: the hills of one maximised, the hollows of one minimised, and a
// power whose other best is read in MW.
struct Objective_case {
    const char* name;
    std::string objective;
    bool maximize;
    std::vector<std::string> more;  // the plant's settings, given to zantroc-cli too
};

class OptimizeExhaustive : public ::testing::TestWithParam<Objective_case> {};

TEST_P(OptimizeExhaustive, EvaluatesEveryPointAndCountsTheLocalOptima) {
    const Objective_case& c = GetParam();
    Temp_folder dir;
    std::vector<std::string> args{"--vary", "rp-dm=38:42", "--vary", "nd=14:19", "--vary", "einj=45:55", "--exhaustive",
                                  "--csv", dir / "points.csv", "--jobs", "3",
                                  c.maximize ? "--maximize" : "--minimize", c.objective};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const Cli_result r = Optimize(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Row> points = Rows(zantroc_test::Read_file(dir / "points.csv"));
    ASSERT_EQ(points.size(), 5u * 6 * 11);
    std::map<std::array<int, 3>, const Row*> at;
    for (const Row& p : points) at[{std::stoi(p.at("rp-dm")), std::stoi(p.at("n")), std::stoi(p.at("e"))}] = &p;
    ASSERT_EQ(at.size(), points.size());
    auto V = [&](const Row& p) { return std::strtod(p.at(c.objective).c_str(), nullptr); };
    // a better than b (a before b in the lattice's order among equal values).
    auto better = [&](const std::array<int, 3>& a, const std::array<int, 3>& b) {
        if (V(*at[a]) != V(*at[b])) return c.maximize ? V(*at[a]) > V(*at[b]) : V(*at[a]) < V(*at[b]);
        return a < b;
    };
    std::optional<std::array<int, 3>> best, other;
    int optima = 0;
    for (const auto& [x, p] : at) {
        if (p->at("counted") != "1") continue;
        if (!best || better(x, *best)) best = x;
        bool local = true;
        for (int d = 0; d < 3; ++d)
            for (int step : {-1, 1}) {
                std::array<int, 3> y = x;
                y[d] += step;
                const auto it = at.find(y);
                if (it != at.end() && it->second->at("counted") == "1" && better(y, x)) local = false;
            }
        if (local) ++optima;
    }
    ASSERT_TRUE(best);
    for (const auto& [x, p] : at) {
        if (p->at("counted") != "1" || x == *best) continue;
        bool local = true;
        for (int d = 0; d < 3; ++d)
            for (int step : {-1, 1}) {
                std::array<int, 3> y = x;
                y[d] += step;
                const auto it = at.find(y);
                if (it != at.end() && it->second->at("counted") == "1" && better(y, x)) local = false;
            }
        if (local && (!other || better(x, *other))) other = x;
    }
    const std::vector<std::string> lines = Split(r.out, "\r\n");
    auto words = [](const std::array<int, 3>& x) {
        return "configuration=WR scaling=Kovrizhnikh rp-dm=" + std::to_string(x[0]) + " he3=0 nd=" + std::to_string(x[1]) +
               " einj=" + std::to_string(x[2]);
    };
    EXPECT_EQ(lines[0], "Optimum: " + words(*best));
    std::string edges;
    auto edge = [&](bool on, const char* name) {
        if (on) edges += (edges.empty() ? "" : "+") + std::string(name);
    };
    edge((*best)[0] == 38, "rp-dm-min");
    edge((*best)[0] == 42, "rp-dm-max");
    edge((*best)[1] == 14, "nd-min");
    edge((*best)[1] == 19, "nd-max");
    edge((*best)[2] == 45, "einj-min");
    edge((*best)[2] == 55, "einj-max");
    // The other's value as the CSV holds it (to the bit), or a power in MW
    // to six figures, as every report gives a power.
    std::string other_value;
    if (other) {
        other_value = at[*other]->at(c.objective);
        if (c.objective == "Pe_plant") {
            char text[40];
            std::snprintf(text, sizeof text, "%.6g MW", V(*at[*other]) / 1e6);
            other_value = text;
        }
    }
    const std::string one = c.maximize ? " local maximum" : " local minimum",
                      many = c.maximize ? " local maxima" : " local minima";
    EXPECT_EQ(lines[1], "Search: exhaustive, every one of the 330 points of the domain evaluated: the optimum of the domain; " +
                            std::to_string(optima) + (optima == 1 ? one : many) +
                            (other ? ", the best of the others " + c.objective + " = " + other_value + " at " + words(*other)
                                   : "") +
                            "; on the domain's edge: " + (edges.empty() ? "none" : edges));
    // The rest is zantroc-cli's report of the optimum's one pair.
    std::vector<std::string> cli{"--configuration", "WR", "--rp-dm", std::to_string((*best)[0]), "--nd-min",
                                 std::to_string((*best)[1]), "--nd-max", std::to_string((*best)[1]), "--einj-min",
                                 std::to_string((*best)[2]), "--einj-max", std::to_string((*best)[2])};
    cli.insert(cli.end(), c.more.begin(), c.more.end());
    const Cli_result one_pair = zantroc_test::Run_cli(cli);
    ASSERT_EQ(one_pair.status, 0) << one_pair.err;
    EXPECT_EQ(r.out.substr(lines[0].size() + lines[1].size() + 4), one_pair.out);
}

INSTANTIATE_TEST_SUITE_P(
    Objectives, OptimizeExhaustive,
    ::testing::Values(Objective_case{"QMaximised", "Q", true, {}}, Objective_case{"QMinimised", "Q", false, {}},
                      Objective_case{"PowerMaximised", "Pe_plant", true,
                                     {"--thermal-efficiency", "0.6", "--injection-factor", "1.1"}}),
    [](const ::testing::TestParamInfo<Objective_case>& i) { return std::string(i.param.name); });

const std::vector<std::string> Study{"--vary", "rp-dm=40:44", "--vary", "nd=12:18", "--vary", "einj=44:58",
                                     "--vary", "scaling=Kovrizhnikh,Bohm"};

TEST(OptimizeCli, TheSameBytesForAnyJobsAndThreeMpiRanks) {
    std::vector<std::string> args = Study;
    args.insert(args.end(), {"--csv", "-", "--jobs", "1"});
    const Cli_result one = Optimize(args);
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_GT(Rows(one.out).size(), 50u);
    args.back() = "3";
    EXPECT_EQ(Optimize(args).out, one.out);
    std::vector<std::string> lines = Study;
    lines.insert(lines.end(), {"--jobs", "1"});
    const Cli_result printed = Optimize(lines);
    ASSERT_EQ(printed.status, 0) << printed.err;
    if (!ZANTROC_HAVE_MPI) GTEST_SKIP() << "built without MPI";
    std::vector<std::string> mpi{ZANTROC_MPIRUN, "--oversubscribe", "-np", "3"};
    if (geteuid() == 0) mpi.push_back("--allow-run-as-root");
    mpi.push_back(ZANTROC_OPTIMIZE);
    for (const std::vector<std::string>* expected_args : {&args, &lines}) {
        std::vector<std::string> all = mpi;
        all.insert(all.end(), expected_args->begin(), expected_args->end());
        const Cli_result three = Run_program(all);
        EXPECT_EQ(three.status, 0) << three.err;
        EXPECT_EQ(three.out, expected_args == &args ? one.out : printed.out);
    }
}

// A search with a requirement, its rounds' points shared by ranks of two
// threads each: the CSV and the lines of one process of one thread.
TEST(OptimizeCli, ARequirementsSearchOnTwoRanksOfTwoThreadsWritesTheBytesOfOneThread) {
    const std::vector<std::string> domain{"--vary", "rp-dm=40:41", "--vary", "nd=14:19", "--vary", "einj=45:55",
                                          "--require", "SHP<=1.7e6", "--csv", "-"};
    std::vector<std::string> args = domain;
    args.insert(args.end(), {"--jobs", "1"});
    const Cli_result one = Optimize(args);
    ASSERT_EQ(one.status, 0) << one.err;
    // Some points count, and some do not.
    std::size_t counted = 0, rows = 0;
    for (const Row& p : Rows(one.out)) counted += p.at("counted") == "1", ++rows;
    ASSERT_GT(counted, 0u);
    ASSERT_LT(counted, rows);
    if (!ZANTROC_HAVE_MPI) GTEST_SKIP() << "built without MPI";
    std::vector<std::string> mpi{ZANTROC_MPIRUN, "--oversubscribe", "--bind-to", "none", "-np", "2"};
    if (geteuid() == 0) mpi.push_back("--allow-run-as-root");
    mpi.push_back(ZANTROC_OPTIMIZE);
    mpi.insert(mpi.end(), domain.begin(), domain.end());
    mpi.insert(mpi.end(), {"--jobs", "2"});
    const Cli_result two = Run_program(mpi);
    EXPECT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(two.out, one.out);
}

// Maximizing the plant's power: on a domain small enough for the first
// sampling to hold every point, the optimum is the row of the greatest
// Pe_plant among those that count (every one negative here: the least
// loss), not the row of the greatest Q, and its report shows that power.
TEST(OptimizeCli, MaximizesThePlantsPower) {
    Temp_folder dir;
    const Cli_result r = Optimize({"--vary", "rp-dm=40:41", "--vary", "nd=14:16", "--vary", "einj=55:60", "--maximize",
                                   "Pe_plant", "--csv", dir / "points.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Row> points = Rows(zantroc_test::Read_file(dir / "points.csv"));
    ASSERT_EQ(points.size(), 36u);
    const Row* best = nullptr;
    const Row* best_Q = nullptr;
    for (const Row& p : points) {
        if (p.at("counted") != "1") continue;
        if (!best || std::strtod(p.at("Pe_plant").c_str(), nullptr) > std::strtod(best->at("Pe_plant").c_str(), nullptr))
            best = &p;
        if (!best_Q || std::strtod(p.at("Q").c_str(), nullptr) > std::strtod(best_Q->at("Q").c_str(), nullptr))
            best_Q = &p;
    }
    ASSERT_TRUE(best);
    EXPECT_NE(best, best_Q) << "a domain whose best power is not its best gain";
    EXPECT_EQ(Split(r.out, "\r\n")[0], "Optimum: configuration=WR scaling=Kovrizhnikh rp-dm=" + best->at("rp-dm") +
                                             " he3=0 nd=" + best->at("n") + " einj=" + best->at("e"));
    const double Pe_plant = std::strtod(best->at("Pe_plant").c_str(), nullptr);
    EXPECT_LT(Pe_plant, 0);
    EXPECT_EQ(r.out.substr(r.out.find("\r\n", r.out.find("Search: ")) + 2),
              Cli_one_pair(std::stoi(best->at("rp-dm")), std::stoi(best->at("n")), std::stoi(best->at("e"))));
}

// No point meets a requirement: every point is evaluated, and the line
// after the verdict names the admitted point of greatest Q, the closest to
// Q >= 100, with its Q.
TEST(OptimizeCli, NoPointThatCountsEndsWithStatusThreeAndTheClosestPoint) {
    Temp_folder dir;
    const Cli_result r = Optimize({"--vary", "nd=14:15", "--vary", "einj=55:56", "--require", "Q>=100", "--csv",
                                   dir / "points.csv"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<Row> points = Rows(zantroc_test::Read_file(dir / "points.csv"));
    ASSERT_EQ(points.size(), 4u);
    const Row* closest = nullptr;
    for (const Row& p : points) {
        EXPECT_EQ(p.at("outcome"), "solution");
        EXPECT_EQ(p.at("counted"), "0");
        if (!closest || std::strtod(p.at("Q").c_str(), nullptr) > std::strtod(closest->at("Q").c_str(), nullptr))
            closest = &p;
    }
    char Q[32];
    std::snprintf(Q, sizeof Q, "%.6g", std::strtod(closest->at("Q").c_str(), nullptr));
    EXPECT_EQ(r.out, "No point meets the requirements\r\nclosest: Q = " + std::string(Q) +
                         " at configuration=WR scaling=Kovrizhnikh rp-dm=45 he3=0 nd=" + closest->at("n") +
                         " einj=" + closest->at("e") + "\r\n");
}

// Nothing admitted at all: pairs whose balance never closes or whose walls
// take more than the limits.
TEST(OptimizeCli, NoAdmittedPointSaysSo) {
    const Cli_result r = Optimize({"--vary", "nd=250:251", "--vary", "einj=1:2", "--no-progress"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, "No admitted point in the domain\r\n");
}

// The best plant of the domain still loses power: the optimum is printed,
// and one note on standard error says so, with the power in MW as the
// report rounds it to six figures.
TEST(OptimizeCli, ABestPlantThatLosesIsNoted) {
    Temp_folder dir;
    const Cli_result r = Optimize({"--vary", "nd=14:15", "--vary", "einj=55:56", "--maximize", "Pe_plant", "--csv",
                                   dir / "points.csv", "--no-progress"});
    ASSERT_EQ(r.status, 0) << r.err;
    double best = -INFINITY;
    for (const Row& p : Rows(zantroc_test::Read_file(dir / "points.csv")))
        if (p.at("counted") == "1") best = std::max(best, std::strtod(p.at("Pe_plant").c_str(), nullptr));
    ASSERT_LT(best, 0);
    char MW[32];
    std::snprintf(MW, sizeof MW, "%.6g", best / 1e6);
    EXPECT_EQ(r.err, "zantroc-optimize: no plant of the domain pays: the best Pe_plant is " + std::string(MW) + " MW\n");
}

// The width and height of a PNG, from its header.
std::pair<unsigned, unsigned> Png_size(const std::string& png) {
    auto word = [&](std::size_t at) {
        return (static_cast<unsigned>(static_cast<unsigned char>(png[at])) << 24) |
               (static_cast<unsigned>(static_cast<unsigned char>(png[at + 1])) << 16) |
               (static_cast<unsigned>(static_cast<unsigned char>(png[at + 2])) << 8) |
               static_cast<unsigned>(static_cast<unsigned char>(png[at + 3]));
    };
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
    return {word(16), word(20)};
}

// The picture is drawn when there is an optimum, and leaves the file as it
// was when there is none; the lines are the same with or without it.
TEST(OptimizeCli, ThePlotOfTheSearch) {
    if (!ZANTROC_HAVE_MAP) GTEST_SKIP() << "built without the map";
    Temp_folder dir;
    const std::vector<std::string> domain{"--vary", "nd=14:16", "--vary", "einj=55:62"};
    std::vector<std::string> args = domain;
    args.insert(args.end(), {"--plot", dir / "search.png"});
    const Cli_result drawn = Optimize(args);
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_EQ(drawn.out, Optimize(domain).out);
    EXPECT_EQ(Png_size(zantroc_test::Read_file(dir / "search.png")), std::make_pair(1200u, 600u));
    {
        std::FILE* f = std::fopen((dir / "old.png").c_str(), "w");
        std::fputs("an older file", f);
        std::fclose(f);
    }
    args = domain;
    args.insert(args.end(), {"--require", "Q>=100", "--plot", dir / "old.png"});
    EXPECT_EQ(Optimize(args).status, 3);
    EXPECT_EQ(zantroc_test::Read_file(dir / "old.png"), "an older file");
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) ++files, (void)e;
    EXPECT_EQ(files, 2u) << "no temporary file is left";
}

// The progress goes to standard error only, erased at the end; standard
// output is the same with it.
TEST(OptimizeCli, TheProgressIsOnStandardErrorOnly) {
    const std::vector<std::string> domain{"--vary", "nd=14:16", "--vary", "einj=55:62"};
    const Cli_result plain = Optimize(domain);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "");  // standard error is a file here: no progress
    std::vector<std::string> args = domain;
    args.push_back("--progress");
    const Cli_result shown = Optimize(args);
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, plain.out);
    EXPECT_EQ(shown.err.rfind("\rround 1: [", 0), 0u) << shown.err;
    EXPECT_NE(shown.err.find("]   0 / 24 points  0:00 elapsed  0 evaluated\033[K"), std::string::npos) << shown.err;
    // The best Q so far once a point counts.
    EXPECT_NE(shown.err.find("24 / 24 points"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("  best Q "), std::string::npos) << shown.err;
    EXPECT_EQ(shown.err.substr(shown.err.size() - 4), "\r\033[K");
    args.push_back("--no-progress");
    EXPECT_EQ(Optimize(args).err, "");
}

// Under mpirun with --jobs 0, ranks bound to fewer cores than their node has
// are told once, by rank 0, how to get more, as zantroc-sweep tells them; the
// lines are those of one process.
TEST(OptimizeCli, RanksBoundToFewerCoresThanTheNodeAreToldHowToGetMore) {
    if (!ZANTROC_HAVE_MPI) GTEST_SKIP() << "built without MPI";
    // The node is the cores mpirun is given by taskset(1): four, or two on a
    // smaller machine. mpirun binds one or two ranks to a core each.
    int node = 4;
    std::string cores = zantroc_test::First_cores(node);
    if (cores.empty()) cores = zantroc_test::First_cores(node = 2);
    if (cores.empty()) GTEST_SKIP() << "needs two cores";
    const std::vector<std::string> domain{"--vary", "nd=14:15", "--vary", "einj=55:56"};
    std::vector<std::string> args = domain;
    args.push_back("--jobs=1");
    const Cli_result alone = Optimize(args);
    ASSERT_EQ(alone.status, 0) << alone.err;
    for (const zantroc_test::Core_advice_case& c : zantroc_test::Core_advice_cases("zantroc-optimize", node)) {
        SCOPED_TRACE(std::to_string(c.ranks) + " ranks " + (c.mpirun.empty() ? "" : c.mpirun.back()) + " " + c.jobs);
        // A job that has not ended in a minute is taken as hung.
        std::vector<std::string> all{ZANTROC_TASKSET, "-c", cores, ZANTROC_TIMEOUT, "--kill-after=10", "60",
                                     ZANTROC_MPIRUN, "--oversubscribe", "-np", std::to_string(c.ranks)};
        if (geteuid() == 0) all.push_back("--allow-run-as-root");
        all.insert(all.end(), c.mpirun.begin(), c.mpirun.end());
        all.push_back(ZANTROC_OPTIMIZE);
        all.insert(all.end(), domain.begin(), domain.end());
        all.push_back(c.jobs);
        const Cli_result r = Run_program(all);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, alone.out);
    }
}

// SIGINT, SIGTERM or SIGHUP during a long search ends the program by that
// signal, with nothing on standard error, the CSV file as it was and no
// temporary file left beside it.
TEST(OptimizeCli, ASignalEndsTheSearchAndLeavesTheFileAsItWas) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        Temp_folder dir;
        const std::string csv = dir / "points.csv";
        {
            std::FILE* f = std::fopen(csv.c_str(), "w");
            std::fputs("an earlier search\r\n", f);
            std::fclose(f);
        }
        // A first round of thousands of points on one thread.
        std::vector<std::string> all{ZANTROC_OPTIMIZE, "--vary", "rp-dm=20:80", "--vary", "nd=5:40", "--vary",
                                     "einj=20:120", "--jobs", "1", "--csv", csv};
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::FILE* err = std::tmpfile();
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(fileno(err), 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // Once rows reach the file that will replace the CSV, the search is
        // under way.
        auto written = [&] {
            for (const auto& e : std::filesystem::directory_iterator(dir.path()))
                if (e.path() != csv && e.file_size() > 0) return true;
            return false;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!written() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(written()) << "no row was written";
        kill(pid, sig);
        int st = 0;
        waitpid(pid, &st, 0);
        ASSERT_TRUE(WIFSIGNALED(st));
        EXPECT_EQ(WTERMSIG(st), sig);
        EXPECT_EQ(zantroc_test::Read_all(err), "");
        std::fclose(err);
        EXPECT_EQ(zantroc_test::Read_file(csv), "an earlier search\r\n");
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{"points.csv"});
    }
}

// A --csv or --plot naming the file standard output writes would replace the
// lines printed into it at the end: refused before any point is solved.
TEST(OptimizeCli, RefusesTheFileStandardOutputGoesTo) {
    Temp_folder dir;
    const std::string out = dir / "out.txt";
    std::vector<std::string> options{"--csv"};
    if (ZANTROC_HAVE_MAP) options.push_back("--plot");
    for (const std::string& option : options) {
        {
            std::FILE* f = std::fopen(out.c_str(), "w");
            std::fputs("kept", f);
            std::fclose(f);
        }
        const Cli_result r = Run_program({ZANTROC_OPTIMIZE, "--vary", "nd=14:15", "--vary", "einj=55:56", option, out},
                                         out.c_str());
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_EQ(r.err, "zantroc-optimize: option " + option + " names the file standard output goes to, '" + out +
                             "' (try 'zantroc-optimize --help')\n");
        EXPECT_EQ(zantroc_test::Read_file(out), "kept") << option;
    }
}

TEST(OptimizeCli, MalformedCommandLinesAndSettingsOutOfRange) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"--vary", "nd=5"}, 2, "zantroc-optimize: option --vary: 'nd=5' is not A:B, whole numbers from 0 to 255 with A at most B (try 'zantroc-optimize --help')\n"},
        {{"--vary", "nd=9:3"}, 2, "zantroc-optimize: option --vary: 'nd=9:3' is not A:B, whole numbers from 0 to 255 with A at most B (try 'zantroc-optimize --help')\n"},
        {{"--vary", "einj=0:65536"}, 2, "zantroc-optimize: option --vary: 'einj=0:65536' is not A:B, whole numbers from 0 to 65535 with A at most B (try 'zantroc-optimize --help')\n"},
        {{"--vary", "b=1:2"}, 2, "zantroc-optimize: option --vary: 'b' is not rp-dm, he3, nd, einj, configuration, scaling or a model parameter (try 'zantroc-optimize --help')\n"},
        {{"--vary", "nd=1:2", "--vary", "nd=3:4"}, 2, "zantroc-optimize: option --vary: nd is varied twice (try 'zantroc-optimize --help')\n"},
        {{"--vary", "configuration=WR,XX"}, 2, "zantroc-optimize: option --vary: option --configuration: 'XX' is not WR or SP (try 'zantroc-optimize --help')\n"},
        {{"--nd-max", "20", "--vary", "nd=1:9"}, 2, "zantroc-optimize: option --nd-max is also varied (--vary nd) (try 'zantroc-optimize --help')\n"},
        {{"--require", "Q>1"}, 2, "zantroc-optimize: option --require: 'Q>1' is not NAME>=X or NAME<=X (try 'zantroc-optimize --help')\n"},
        {{"--require", "Qx>=1"}, 2, "zantroc-optimize: option --require: 'Qx>=1': 'Qx' is no report quantity (try 'zantroc-optimize --help')\n"},
        {{"--require", "Q>=nan"}, 2, "zantroc-optimize: option --require: 'Q>=nan': 'nan' is not a decimal number (try 'zantroc-optimize --help')\n"},
        {{"--maximize", "outcome"}, 2, "zantroc-optimize: option --maximize: 'outcome' is no report quantity (Q, Pe_plant, Vreactor, SHP, SNP, Beta, E_equi, L ...: a number column of zantroc-sweep) (try 'zantroc-optimize --help')\n"},
        {{"--minimize", "Vreactors"}, 2, "zantroc-optimize: option --minimize: 'Vreactors' is no report quantity (Q, Pe_plant, Vreactor, SHP, SNP, Beta, E_equi, L ...: a number column of zantroc-sweep) (try 'zantroc-optimize --help')\n"},
        {{"--require", "Pe_plant>=100MJ"}, 2, "zantroc-optimize: option --require: 'Pe_plant>=100MJ': 'MJ' is not a unit of Pe_plant (W, kW, MW, GW, or none: W) (try 'zantroc-optimize --help')\n"},
        {{"--field", "5", "--vary", "field=4:6"}, 2, "zantroc-optimize: option --field is also varied (--vary field) (try 'zantroc-optimize --help')\n"},
        {{"--vary", "thermal-efficiency=0.1:0.3"}, 2, "zantroc-optimize: option --vary thermal-efficiency: the range '0.1:0.3' has a decimal end: give its step, A:B:STEP (try 'zantroc-optimize --help')\n"},
        {{"--vary", "bend-ratio=0.5:2:0.5"}, 2, "zantroc-optimize: option --vary bend-ratio: '0.5:2:0.5' takes 0.5, which is not a decimal number of at least 1 (a bend's radius is at least the pipe's) (try 'zantroc-optimize --help')\n"},
        {{"--bend-ratio", "0.5"}, 2, "zantroc-optimize: option --bend-ratio: '0.5' is not a decimal number of at least 1 (a bend's radius is at least the pipe's) (try 'zantroc-optimize --help')\n"},
        {{"--rp-dm", "300", "--vary", "nd=14:15"}, 1,
         "zantroc-optimize: --rp-dm 300 is out of range 0..255 (Erreur de v\xc3\xa9rification d'\xc3\xa9tendue.)\n"},
    };
    for (const Case& c : cases) {
        const Cli_result r = Optimize(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

// A FIFO takes the plot as a device does: drawn into memory and written
// through the one descriptor opened for it, while its reader waits.
TEST(OptimizeCli, ThePlotReachesAFifosReader) {
    if (!ZANTROC_HAVE_MAP) GTEST_SKIP() << "built without the map";
    Temp_folder dir;
    const std::string fifo = dir / "plot";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] {
        const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        char buf[65536];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) received.append(buf, static_cast<std::size_t>(n));
        close(fd);
    });
    zantroc_test::Run_setup setup;
    // A search that blocks for ever ends by the alarm instead.
    setup.in_child = [] { alarm(60); };
    const Cli_result r = Run_program({ZANTROC_OPTIMIZE, "--vary", "nd=14:16", "--vary", "einj=59:63", "--plot", fifo},
                                     setup);
    // A reader still waiting in open (the program never opened the FIFO) is let go.
    if (const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) close(fd);
    reader.join();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// A second search that would write the CSV a first one is writing, by any of
// its names, is refused at once; the first goes on.
TEST(OptimizeCli, ASecondWriterOfOneCsvIsRefused) {
    Temp_folder dir;
    const std::string csv = dir / "two.csv";
    ASSERT_EQ(symlink("two.csv", (dir / "link.csv").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
    const pid_t first = fork();
    if (first == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1), dup2(null, 2);
        execl(ZANTROC_OPTIMIZE, ZANTROC_OPTIMIZE, "--vary", "nd=0:255", "--vary", "einj=0:65535", "--jobs", "1",
              "--csv", csv.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(first, 0);
    // The first holds its lock once its files are open.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    struct stat st;
    while (stat((dir / ".two.csv.lock").c_str(), &st) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const std::string& name : {csv, dir / "link.csv", dir / "sub/../two.csv"}) {
        const Cli_result r = Optimize({"--vary", "nd=14:15", "--vary", "einj=59:60", "--field", "6", "--csv", name});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.err, "zantroc-optimize: cannot write " + name + ": another run is writing it\n");
        EXPECT_EQ(r.out, "");
    }
    // A study's file is locked the same way: neither program takes the other's.
    const Cli_result study = Run_program({ZANTROC_SWEEP, "--sweep", "he3=0,1", "--nd-min", "14", "--nd-max", "14",
                                          "--einj-min", "59", "--einj-max", "59", "--csv", dir / "link.csv"});
    EXPECT_EQ(study.status, 1);
    EXPECT_EQ(study.err, "zantroc-sweep: cannot write " + dir / "link.csv" + ": another run is writing it\n");
    kill(first, SIGTERM);
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // Nothing of either is left: no CSV, no temporary file, no lock.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.csv", "sub"}));
}

// A file's lock is the file's, not its name's: while a search writes one
// hard link of a CSV, every program that would write another (or a symlink
// to it) is refused. A run that ends, by a signal, an error or normally,
// leaves no lock file behind.
TEST(OptimizeCli, HardLinksOfOneCsvAreOneFile) {
    Temp_folder dir;
    const std::string earlier = "an earlier study\r\n";
    {
        std::FILE* f = std::fopen((dir / "one.csv").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(earlier.c_str(), f);
        std::fclose(f);
    }
    ASSERT_EQ(link((dir / "one.csv").c_str(), (dir / "two.csv").c_str()), 0);
    ASSERT_EQ(symlink("one.csv", (dir / "link.csv").c_str()), 0);
    const std::vector<std::string> before{"link.csv", "one.csv", "two.csv"};
    auto names = [&dir] {
        std::vector<std::string> v;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) v.push_back(e.path().filename());
        std::sort(v.begin(), v.end());
        return v;
    };
    const pid_t first = fork();
    if (first == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1), dup2(null, 2);
        execl(ZANTROC_OPTIMIZE, ZANTROC_OPTIMIZE, "--vary", "nd=0:255", "--vary", "einj=0:65535", "--jobs", "1",
              "--csv", (dir / "two.csv").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(first, 0);
    // The first holds its lock once its files are open.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    struct stat st;
    while (stat((dir / ".two.csv.lock").c_str(), &st) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<std::string> pair{"--nd-min", "14", "--nd-max", "14", "--einj-min", "59", "--einj-max", "59"};
    struct Second {
        std::string program, name;
        std::vector<std::string> args;
    };
    std::vector<Second> seconds;
    for (const std::string& name : {dir / "one.csv", dir / "link.csv"}) {
        seconds.push_back({"zantroc-optimize", name, {ZANTROC_OPTIMIZE, "--vary", "nd=14:15", "--vary", "einj=59:60",
                                                "--csv", name}});
        std::vector<std::string> sweep{ZANTROC_SWEEP, "--sweep", "he3=0,1", "--csv", name};
        sweep.insert(sweep.end(), pair.begin(), pair.end());
        seconds.push_back({"zantroc-sweep", name, sweep});
        std::vector<std::string> cli{ZANTROC_CLI, "--csv", name};
        cli.insert(cli.end(), pair.begin(), pair.end());
        seconds.push_back({"zantroc-cli", name, cli});
    }
    for (const Second& s : seconds) {
        const Cli_result r = Run_program(s.args);
        EXPECT_EQ(r.status, 1) << s.program << " " << s.name;
        EXPECT_EQ(r.err, s.program + ": cannot write " + s.name + ": another run is writing it\n");
    }
    kill(first, SIGTERM);
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(zantroc_test::Read_file(dir / "one.csv"), earlier);
    EXPECT_EQ(names(), before);
    // A search of which every point fails ends with an error after its
    // files were opened: the file as it was, no lock left.
    const Cli_result failed = Optimize({"--vary", "rp-dm=0:0", "--vary", "nd=14:16", "--vary", "einj=59:63", "--csv",
                                        dir / "one.csv"});
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_EQ(zantroc_test::Read_file(dir / "two.csv"), earlier);
    EXPECT_EQ(names(), before);
    // Once no run holds it, either name is written, and the lock is gone.
    const Cli_result done = Optimize({"--vary", "nd=14:15", "--vary", "einj=59:60", "--csv", dir / "one.csv"});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_NE(zantroc_test::Read_file(dir / "one.csv"), earlier);
    EXPECT_EQ(names(), before);
}

// A domain whose every point would take hours is said to be so on standard
// error once the first round has measured the pace, before the search goes
// on, so that it can be stopped; an ordinary domain gets no such note. The
// huge one is stopped by SIGTERM as soon as its note is read.
TEST(OptimizeCli, AHugeDomainIsSaidToBeSoAtOnce) {
    struct Domain_case {
        const char* what;
        std::vector<std::string> vary;
        const char* note;  // the start of the note, nullptr: none
    };
    const Domain_case cases[] = {
        {"a huge domain of 4 x 10^12 points",
         {"nd=0:255", "einj=0:65535", "rp-dm=0:255", "he3=0:255", "configuration=WR,SP", "scaling=Kovrizhnikh,Bohm"},
         "zantroc-optimize: note: the domain holds 4398046511104 points: at the first round's pace ("},
        {"an ordinary domain", {"nd=14:16", "einj=59:63"}, nullptr},
    };
    for (const Domain_case& c : cases) {
        SCOPED_TRACE(c.what);
        Temp_folder dir;
        std::vector<std::string> args{ZANTROC_OPTIMIZE, "--jobs", "2", "--csv", dir / "big.csv"};
        for (const std::string& v : c.vary) args.insert(args.end(), {"--vary", v});
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            // A search that never says so ends by the alarm instead.
            alarm(120);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1), dup2(err[1], 2);
            close(err[0]);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        close(err[1]);
        // Standard error line by line, until the note or the end.
        std::string text, line;
        bool noted = false;
        char ch;
        while (!noted && read(err[0], &ch, 1) == 1) {
            if (ch != '\n') {
                line += ch;
                continue;
            }
            text += line + "\n";
            noted = c.note && line.rfind(c.note, 0) == 0;
            line.clear();
        }
        if (noted) kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        close(err[0]);
        if (c.note) {
            EXPECT_TRUE(noted) << text;
            EXPECT_NE(text.find("up to every one (SIGINT or SIGTERM ends it and replaces no file)\n"), std::string::npos)
                << text;
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
            EXPECT_EQ(dir.Files(), (std::set<std::string>{}));
        } else {
            EXPECT_EQ(text, "");
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(dir.Files(), (std::set<std::string>{"big.csv"}));
        }
    }
}

// Standard output that takes no more: the program, what it was writing and
// the run-time library's text of the error, as zantroc-cli says it.
TEST(OptimizeCli, AReportThatCannotBeWrittenSaysWhoAndWhere) {
    const std::vector<std::string> args{ZANTROC_OPTIMIZE, "--vary", "nd=14:16", "--vary", "einj=59:63"};
    const std::string head = "zantroc-optimize: cannot write the report to standard output: ";
    const Cli_result full = Run_program(args, "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, head + "Disque plein.\n");
    zantroc_test::Run_setup closed;
    closed.close_stdout = true;
    const Cli_result none = Run_program(args, closed);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, head + "Erreur E/S 105.\n");
    zantroc_test::Run_setup gone;
    gone.in_child = [] {
        int p[2];
        if (pipe(p) != 0) _exit(126);
        close(p[0]);
        dup2(p[1], 1);
        close(p[1]);
    };
    const Cli_result pipe_closed = Run_program(args, gone);
    EXPECT_EQ(pipe_closed.status, 1);
    EXPECT_EQ(pipe_closed.err, head + "Erreur E/S 32.\n");
    // The plot's file that takes no more: its own error, not the drawing's.
    if (ZANTROC_HAVE_MAP) {
        std::vector<std::string> plot = args;
        plot.insert(plot.end(), {"--plot", "/dev/full"});
        const Cli_result r = Run_program(plot);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "zantroc-optimize: cannot write /dev/full: Disque plein\n");
        EXPECT_EQ(r.out, "");
    }
}

// A domain of which every point ends in an error (a pipe of no radius) is a
// failed search, as a Calculation that ends in one is: the model's text of
// the first, as zantroc-cli gives it for that point; no file is replaced.
TEST(OptimizeCli, EveryPointEndedInAnError) {
    Temp_folder dir;
    const std::string csv = dir / "points.csv";
    {
        std::FILE* f = std::fopen(csv.c_str(), "w");
        std::fputs("kept", f);
        std::fclose(f);
    }
    const Cli_result r = Optimize({"--vary", "rp-dm=0:0", "--vary", "nd=14:16", "--vary", "einj=59:63", "--csv", csv});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(zantroc_test::Read_file(csv), "kept");
    const std::string head = "zantroc-optimize: every point evaluated ended in an error; the first, at "
                             "configuration=WR scaling=Kovrizhnikh rp-dm=0 he3=0 nd=";
    ASSERT_EQ(r.err.rfind(head, 0), 0u) << r.err;
    int nd = -1, einj = -1;
    ASSERT_EQ(std::sscanf(r.err.c_str() + head.size(), "%d einj=%d", &nd, &einj), 2) << r.err;
    const Cli_result cli = zantroc_test::Run_cli({"--rp-dm", "0", "--nd-min", std::to_string(nd), "--nd-max",
                                                  std::to_string(nd), "--einj-min", std::to_string(einj),
                                                  "--einj-max", std::to_string(einj)});
    ASSERT_EQ(cli.status, 1);
    const std::string text = cli.err.substr(cli.err.rfind(": ") + 2);  // "TEXT.\n"
    EXPECT_EQ(r.err, head + std::to_string(nd) + " einj=" + std::to_string(einj) + ": " + text);
}

// The straight pipes' model takes no scaling and applies none of the whole
// reactor's limits: said once on standard error, standard output unchanged.
TEST(OptimizeCli, TheStraightPipesSaidPlainly) {
    const std::vector<std::string> domain{"--configuration", "SP", "--rp-dm", "20", "--vary", "nd=15:16",
                                          "--vary", "einj=39:40", "--heat-load-max", "1e5"};
    const Cli_result plain = Optimize(domain);
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The optimum's report line of the loads: its SHP to three digits is
    // over the limit given, its SNP under the default's 2e6.
    const std::size_t shp = plain.out.find("SHP= ");
    ASSERT_NE(shp, std::string::npos);
    const double SHP = std::strtod(plain.out.c_str() + shp + 5, nullptr);
    ASSERT_GT(SHP, 1e5);
    char mantissa[16];
    std::snprintf(mantissa, sizeof mantissa, "%.3g", SHP / 1e5);
    const std::string note = "zantroc-optimize: note: the straight pipes' model applies no wall-load or beta limit; "
                             "SHP " + std::string(mantissa) + "e5 W/m^2 > 1e5\n";
    EXPECT_NE(plain.err.find(note), std::string::npos) << plain.err;
    std::vector<std::string> scaled = domain;
    scaled.insert(scaled.end(), {"--scaling", "Bohm"});
    const Cli_result bohm = Optimize(scaled);
    // The same lines but the optimum's, which names the scaling given.
    EXPECT_EQ(bohm.out.substr(bohm.out.find("\r\n")), plain.out.substr(plain.out.find("\r\n")));
    EXPECT_NE(bohm.err.find("zantroc-optimize: note: the straight pipes' model uses no scaling\n"), std::string::npos)
        << bohm.err;
    // The whole reactor's own: no note.
    const Cli_result wr = Optimize({"--vary", "nd=14:16", "--vary", "einj=59:63", "--scaling", "Bohm"});
    EXPECT_EQ(wr.err, "");
}

// Any exception that leaves a program's run (a failed allocation, a thread
// that cannot start, a fault of the program) ends it with one line and
// status 1, never an abort. ZANTROC_TEST_RAISE makes the program raise it.
TEST(OptimizeCli, EveryProgramEndsAnUnforeseenFailureWithOneLine) {
    const struct {
        const char* raise;
        std::string line;
    } cases[] = {
        {"bad_alloc", "out of memory"},
        {"system_error", "a system call failed: thread start: Resource temporarily unavailable"},
        {"logic_error", "internal error: a test's fault"},
        {"other", "internal error: an exception of no known type"},
    };
    for (const auto& c : cases)
        for (const std::string program : {ZANTROC_CLI, ZANTROC_SWEEP, ZANTROC_OPTIMIZE}) {
            zantroc_test::Run_setup setup;
            setup.in_child = [&c] { setenv("ZANTROC_TEST_RAISE", c.raise, 1); };
            const Cli_result r = Run_program({program, "--vary", "nd=14:15"}, setup);
            const std::string name = program.substr(program.rfind('/') + 1);
            EXPECT_EQ(r.signal, 0) << name << " " << c.raise;
            EXPECT_EQ(r.status, 1) << name << " " << c.raise;
            EXPECT_EQ(r.err, name + ": " + c.line + "\n");
        }
}

// What zantroc-cli prints for one pair and the given options.
std::string Cli_one_pair_with(const Row& p, const std::vector<std::string>& options) {
    std::vector<std::string> args{"--rp-dm", p.at("rp-dm"), "--nd-min", p.at("n"), "--nd-max", p.at("n"),
                                  "--einj-min", p.at("e"), "--einj-max", p.at("e")};
    args.insert(args.end(), options.begin(), options.end());
    const Cli_result c = zantroc_test::Run_cli(args);
    EXPECT_EQ(c.status, 0) << c.err;
    return c.out;
}

// The lines after the Optimum: and Search: lines.
std::string Report_of(const std::string& out) { return out.substr(out.find("\r\n", out.find("Search: ")) + 2); }

// A model parameter in the search: on a domain small enough that every
// point is evaluated, the optimum is the CSV's best row (the greatest
// Pe_plant of those that count); its parameter is written as the range
// typed it in the CSV and the Optimum: line, and zantroc-cli given that
// text prints the optimum's report byte for byte.
TEST(OptimizeCli, AModelParameterInTheSearch) {
    Temp_folder dir;
    const Cli_result r = Optimize({"--vary", "rp-dm=44:45", "--vary", "nd=14:16", "--vary", "einj=55:60", "--vary",
                                   "thermal-efficiency=0.40:0.50:0.05", "--maximize", "Pe_plant", "--csv",
                                   dir / "points.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Row> points = Rows(zantroc_test::Read_file(dir / "points.csv"));
    ASSERT_EQ(points.size(), 2u * 3u * 6u * 3u) << "every point evaluated";
    std::map<std::string, int> per_value;
    const Row* best = nullptr;
    for (const Row& p : points) {
        ++per_value[p.at("thermal-efficiency")];
        if (p.at("counted") != "1") continue;
        if (!best || std::strtod(p.at("Pe_plant").c_str(), nullptr) > std::strtod(best->at("Pe_plant").c_str(), nullptr))
            best = &p;
    }
    EXPECT_EQ(per_value, (std::map<std::string, int>{{"0.40", 36}, {"0.45", 36}, {"0.50", 36}}));
    ASSERT_TRUE(best);
    EXPECT_EQ(Split(r.out, "\r\n")[0], "Optimum: configuration=WR scaling=Kovrizhnikh rp-dm=" + best->at("rp-dm") +
                                             " he3=0 nd=" + best->at("n") + " einj=" + best->at("e") +
                                             " thermal-efficiency=" + best->at("thermal-efficiency"));
    EXPECT_EQ(Report_of(r.out), Cli_one_pair_with(*best, {"--thermal-efficiency", best->at("thermal-efficiency")}));
}

// "The smallest reactor that pays": the least Vreactor of the points whose
// Pe_plant is at least 0, the first in the domain's order of those of equal
// volume (the volume is the radius's alone); the bound with a unit is the
// same bound.
TEST(OptimizeCli, TheSmallestReactorThatPays) {
    Temp_folder dir;
    const std::vector<std::string> domain{"--vary", "rp-dm=38:45", "--vary", "nd=14:15", "--vary", "einj=55:57",
                                          "--vary", "thermal-efficiency=0.5,1", "--conversion-efficiency", "1",
                                          "--minimize", "Vreactor"};
    std::vector<std::string> args = domain;
    args.insert(args.end(), {"--require", "Pe_plant>=0", "--csv", dir / "points.csv"});
    const Cli_result r = Optimize(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Row> points = Rows(zantroc_test::Read_file(dir / "points.csv"));
    ASSERT_EQ(points.size(), 8u * 2u * 3u * 2u) << "every point evaluated";
    // The domain's order: the parameter's value (its box), the radius, n, e.
    auto order = [](const Row& p) {
        return std::make_tuple(p.at("thermal-efficiency") != "0.5", std::stoi(p.at("rp-dm")), std::stoi(p.at("n")),
                               std::stoi(p.at("e")));
    };
    const Row* best = nullptr;
    std::size_t paying = 0, solved = 0;
    for (const Row& p : points) {
        if (p.at("outcome") != "solution") continue;
        ++solved;
        const bool pays = std::strtod(p.at("Pe_plant").c_str(), nullptr) >= 0;
        EXPECT_EQ(p.at("counted"), pays ? "1" : "0");
        if (!pays) continue;
        ++paying;
        const double v = std::strtod(p.at("Vreactor").c_str(), nullptr), b = best ? std::strtod(best->at("Vreactor").c_str(), nullptr) : 0;
        if (!best || v < b || (v == b && order(p) < order(*best))) best = &p;
    }
    ASSERT_TRUE(best);
    EXPECT_LT(paying, solved) << "a domain where some plants lose";
    EXPECT_EQ(Split(r.out, "\r\n")[0], "Optimum: configuration=WR scaling=Kovrizhnikh rp-dm=" + best->at("rp-dm") +
                                             " he3=0 nd=" + best->at("n") + " einj=" + best->at("e") +
                                             " thermal-efficiency=" + best->at("thermal-efficiency"));
    EXPECT_EQ(Report_of(r.out), Cli_one_pair_with(*best, {"--thermal-efficiency", best->at("thermal-efficiency"),
                                                          "--conversion-efficiency", "1"}));
    // The plants of the best's volume that pay are all as small: the note
    // says how many share it, and which one is given.
    std::size_t shared = 0;
    for (const Row& p : points)
        shared += p.at("counted") == "1" && p.at("Vreactor") == best->at("Vreactor");
    ASSERT_GE(shared, 2u) << "a domain where the smallest volume is shared";
    EXPECT_NE(r.err.find("zantroc-optimize: note: the optimum's Vreactor is shared by " + std::to_string(shared) +
                         " points evaluated: the one given is the first in the domain's order (a requirement, or a"
                         " second objective for a front, chooses among them)\n"),
              std::string::npos)
        << r.err;
    for (const char* bound : {"Pe_plant>=0MW", "Pe_plant>=0kW", "Pe_plant>=0e-3GW"}) {
        args = domain;
        args.insert(args.end(), {"--require", bound});
        EXPECT_EQ(Optimize(args).out, r.out) << bound;
    }
}

// The whole reactor's limits on straight pipes: --whole-reactor-limits is
// the three requirements at the limits' values, each row counted exactly
// when its point is solved within them.
TEST(OptimizeCli, TheWholeReactorsLimitsOnStraightPipes) {
    Temp_folder dir;
    const std::vector<std::string> domain{"--configuration", "SP", "--vary", "rp-dm=35:36", "--vary", "nd=10:13",
                                          "--vary", "einj=246:265", "--jobs", "2"};
    std::vector<std::string> shortly = domain, longly = domain, none = domain;
    shortly.insert(shortly.end(), {"--whole-reactor-limits", "--csv", dir / "short.csv"});
    longly.insert(longly.end(), {"--require", "SHP<=2e6", "--require", "SNP<=2MW/m^2", "--require", "Beta<=0.5",
                                 "--csv", dir / "long.csv"});
    none.insert(none.end(), {"--csv", dir / "none.csv"});
    const Cli_result s = Optimize(shortly), l = Optimize(longly), n = Optimize(none);
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out, l.out);
    const std::string csv = zantroc_test::Read_file(dir / "short.csv");
    EXPECT_EQ(csv, zantroc_test::Read_file(dir / "long.csv"));
    std::size_t within = 0, beyond = 0;
    for (const Row& p : Rows(csv)) {
        const bool solved = p.at("outcome") == "solution";
        const bool in = solved && std::strtod(p.at("SHP").c_str(), nullptr) <= 2e6 &&
                        std::strtod(p.at("SNP").c_str(), nullptr) <= 2e6 && std::strtod(p.at("Beta").c_str(), nullptr) <= 0.5;
        EXPECT_EQ(p.at("counted"), in ? "1" : "0");
        (in ? within : beyond) += solved;
    }
    EXPECT_GT(within, 0u);
    EXPECT_GT(beyond, 0u) << "a domain where the limits exclude some solutions";
    // A tighter limit given as a parameter is the point's own.
    shortly.insert(shortly.end() - 3, {"--heat-load-max", "1.5e6"});
    longly[longly.size() - 7] = "SHP<=1.5MW/m^2";
    const Cli_result tighter = Optimize(shortly);
    EXPECT_EQ(tighter.status, 0) << tighter.err;
    EXPECT_EQ(tighter.out, Optimize(longly).out);
    EXPECT_NE(zantroc_test::Read_file(dir / "short.csv"), csv) << "the tighter limit counts fewer points";
    EXPECT_NE(zantroc_test::Read_file(dir / "none.csv"), csv) << "without the limits more points count";
}

// A thread of the pool that cannot start ends the program with one line and
// status 1, not an abort, and leaves none of the threads that did start
// waiting for it: each thread's stack as large as 1 GiB under an address
// space of 2.5 GiB leaves room for two threads at most, of the eight asked.
TEST(OptimizeCli, AThreadThatCannotStartEndsTheProgramWithOneLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Their runtimes reserve terabytes of shadow memory at start, which no
    // address-space limit of a few GiB lets them map.
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit the address-space limit";
#endif
    const std::vector<std::string> window{"--nd-min", "14", "--nd-max", "15", "--einj-min", "59", "--einj-max", "60"};
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    std::vector<Case> cases{
        {{ZANTROC_CLI}, "zantroc-cli: a system call failed: Resource temporarily unavailable\n"},
        {{ZANTROC_SWEEP, "--sweep", "he3=0,1"}, "zantroc-sweep: a system call failed: Resource temporarily unavailable\n"},
        {{ZANTROC_OPTIMIZE, "--vary", "rp-dm=40:45"}, "zantroc-optimize: a system call failed: Resource temporarily unavailable\n"},
    };
    for (Case& c : cases) {
        c.args.insert(c.args.end(), window.begin(), window.end());
        c.args.insert(c.args.end(), {"--jobs", "8"});
        zantroc_test::Run_setup setup;
        setup.in_child = [] {
            const rlimit stack{rlim_t(1) << 30, rlim_t(1) << 30}, space{rlim_t(5) << 29, rlim_t(5) << 29};
            if (setrlimit(RLIMIT_STACK, &stack) != 0 || setrlimit(RLIMIT_AS, &space) != 0) _exit(126);
            alarm(60);  // a thread left waiting would hang the program
        };
        const Cli_result r = Run_program(c.args, setup);
        EXPECT_EQ(r.signal, 0) << c.args[0];
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
