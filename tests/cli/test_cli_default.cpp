// SPDX-License-Identifier: GPL-3.0-or-later
// The default run of zantroc-cli against the reference output, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "cli_runner.h"

namespace {

std::string Reference() {
    std::ifstream f(ZANTROC_TEST_DATA "/default.out", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(CliDefault, MatchesTheReferenceByteForByte) {
    const std::string expected = Reference();
    ASSERT_FALSE(expected.empty());
    const zantroc_test::Cli_result r = zantroc_test::Run_cli({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.size(), expected.size());
    // Line by line first, so that a difference shows where it is.
    std::istringstream got(r.out), want(expected);
    std::string g, w;
    for (int line = 1; std::getline(want, w); ++line) {
        ASSERT_TRUE(std::getline(got, g)) << "output ends before line " << line;
        ASSERT_EQ(g, w) << "line " << line;
    }
    EXPECT_TRUE(r.out == expected);
}

}  // namespace

namespace {

std::string All_cores() { return std::to_string(std::max(1u, std::thread::hardware_concurrency())); }

// The same bytes, the same error and the same status for any number of threads.
TEST(CliJobs, DefaultRunMatchesTheReferenceOnOneTwoAndEveryCore) {
    const std::string expected = Reference();
    for (const std::string& jobs : {std::string("1"), std::string("2"), All_cores()}) {
        const zantroc_test::Cli_result r = zantroc_test::Run_cli({"--jobs", jobs});
        EXPECT_EQ(r.status, 0) << jobs;
        EXPECT_TRUE(r.out == expected) << "--jobs " << jobs;
    }
}

TEST(CliJobs, StraightPipesAndAnErrorRunAreTheSameOnAnyNumberOfThreads) {
    const std::vector<std::vector<std::string>> runs = {
        {"--configuration", "SP", "--nd-min", "12", "--nd-max", "14", "--einj-min", "262", "--einj-max", "270"},
        // E_inj 0 divides by zero at the first point, while the threads are
        // already solving the points after it.
        {"--nd-min", "10", "--nd-max", "12", "--einj-min", "0", "--einj-max", "40"},
    };
    for (const auto& args : runs) {
        std::vector<std::string> one_args = args;
        one_args.insert(one_args.end(), {"--jobs", "1"});
        const zantroc_test::Cli_result one = zantroc_test::Run_cli(one_args);
        for (const std::string& jobs : {std::string("2"), All_cores()}) {
            std::vector<std::string> a = args;
            a.insert(a.end(), {"--jobs", jobs});
            const zantroc_test::Cli_result r = zantroc_test::Run_cli(a);
            EXPECT_EQ(r.status, one.status) << jobs;
            EXPECT_EQ(r.out, one.out) << jobs;
            EXPECT_EQ(r.err, one.err) << jobs;
        }
    }
}

TEST(CliJobs, ErrorRunOutput) {
    const zantroc_test::Cli_result r =
        zantroc_test::Run_cli({"--nd-min", "10", "--nd-max", "12", "--einj-min", "0", "--einj-max", "40"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, zantroc_test::Crlf({"nD= 1.00E+0020"}));
    EXPECT_EQ(r.err, "zantroc-cli: the run stopped at n 10, e 0 (nD 1e+20 m^-3, E_inj 0 keV): "
                     "Division par zéro en virgule flottante.\n");
}

}  // namespace
