// SPDX-License-Identifier: GPL-3.0-or-later
// zantroc-sweep as the ranks of real MPI jobs (mpirun): a study with nothing
// to solve ends on every rank; the other ranks hold only the combinations of
// rank 0's window. Built without MPI, zantroc-sweep is one
// process: --version says so, and a launch as several ranks is refused before
// anything is written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "mpi_support.h"
#include "temp_folder.h"

namespace {

using zantroc_test::Cli_result;
using zantroc_test::Read_file;
using zantroc_test::Run_program;

Cli_result Sweep(const std::vector<std::string>& args) { return zantroc_test::Run_with(ZANTROC_SWEEP, args); }

using zantroc_test::Temp_folder;

#if ZANTROC_HAVE_MPI

// A job that has not ended by then is taken as hung: mpirun is stopped and
// the test fails, instead of waiting for ever.
constexpr const char* Deadline_seconds = "60";
constexpr int Timed_out = 124;

// zantroc-sweep on `ranks` ranks with mpirun's options `mpirun_options`,
// mpirun itself started by the command `before` (if any).
Cli_result Mpirun(int ranks, const std::vector<std::string>& mpirun_options, const std::vector<std::string>& args,
                  const std::vector<std::string>& before = {}) {
    std::vector<std::string> all = before;
    all.insert(all.end(), {ZANTROC_TIMEOUT, "--kill-after=10", Deadline_seconds, ZANTROC_MPIRUN, "--oversubscribe",
                           "-np", std::to_string(ranks)});
    if (geteuid() == 0) all.push_back("--allow-run-as-root");
    all.insert(all.end(), mpirun_options.begin(), mpirun_options.end());
    all.push_back(ZANTROC_SWEEP);
    all.insert(all.end(), args.begin(), args.end());
    return Run_program(std::move(all));
}

TEST(SweepMpi, AStudyWithNoPointEndsOnEveryRank) {
    // Every combination's ranges are empty: the rows are written, no point
    // is solved.
    const std::vector<std::string> empty{"--nd-min=255", "--nd-max=0", "--sweep=rp-dm=40,45", "--jobs=1"};
    const Cli_result alone = Sweep(empty);
    ASSERT_EQ(alone.status, 0) << alone.err;
    for (int ranks : {2, 3}) {
        const Cli_result job = Mpirun(ranks, {}, empty);
        EXPECT_NE(job.status, Timed_out) << ranks << " ranks hung";
        EXPECT_EQ(job.status, 0) << job.err;
        EXPECT_EQ(job.out, alone.out) << ranks;
    }

    // A finished study resumed: every row is kept, nothing is left to solve.
    Temp_folder dir;
    const std::string csv = dir / "done.csv";
    const std::vector<std::string> study{"--nd-min=14", "--nd-max=14", "--einj-min=58", "--einj-max=59",
                                         "--sweep=he3=0,10", "--jobs=1", "--csv", csv};
    ASSERT_EQ(Sweep(study).status, 0);
    const std::string done = Read_file(csv);
    ASSERT_NE(done, "");
    std::vector<std::string> resume = study;
    resume.push_back("--resume");
    const Cli_result job = Mpirun(3, {}, resume);
    EXPECT_NE(job.status, Timed_out) << "the resumed job hung";
    EXPECT_EQ(job.status, 0) << job.err;
    EXPECT_EQ(job.out, "");
    EXPECT_EQ(Read_file(csv), done);
}

// Combinations far larger than rank 0's window (10,280 points each, of
// points that fail at once, against a window of about a thousand): rank 0
// gives points out as each segment of a combination is merged, not only once
// the combination is done; the rows are those of one process.
TEST(SweepMpi, CombinationsLargerThanTheWindowGoThrough) {
    const std::vector<std::string> study{"--nd-min=1",   "--nd-max=40", "--einj-min=65279", "--einj-max=65535",
                                         "--sweep=rp-dm=40:41", "--jobs=1"};
    const Cli_result alone = Sweep(study);
    ASSERT_EQ(alone.status, 0) << alone.err;
    const Cli_result job = Mpirun(2, {}, study);
    EXPECT_NE(job.status, Timed_out) << "hung";
    EXPECT_EQ(job.status, 0) << job.err;
    EXPECT_EQ(job.out, alone.out);
}

// The ranks other than 0 let go of the combinations that rank 0 has passed:
// on a study of many one-pair combinations each holds at most as many at once
// as the points of rank 0's window and a range beyond it, not the study's
// 2048, as it says when ZANTROC_SWEEP_HELD is set; and the rows are those of
// one process.
TEST(SweepMpi, TheOtherRanksHoldOnlyTheCombinationsOfTheWindow) {
    const std::vector<std::string> study{"--nd-min=20",      "--nd-max=20",       "--einj-min=40", "--einj-max=40",
                                         "--sweep=he3=0:255", "--sweep=rp-dm=1:8", "--jobs=1"};
    const Cli_result alone = Sweep(study);
    ASSERT_EQ(alone.status, 0) << alone.err;
    for (int ranks : {2, 3}) {
        SCOPED_TRACE(std::to_string(ranks) + " ranks");
        const Cli_result job = Mpirun(ranks, {"-x", "ZANTROC_SWEEP_HELD=1"}, study);
        EXPECT_NE(job.status, Timed_out) << "hung";
        EXPECT_EQ(job.status, 0) << job.err;
        EXPECT_EQ(job.out, alone.out);
        // Rank 0 gives points out at most 512 a rank and thread beyond the
        // first not yet written, in ranges of at most 256 a thread: one pair
        // a combination, a rank holds no more combinations than that.
        const std::size_t window = 512 * static_cast<std::size_t>(ranks) + 256 + 1;
        std::vector<bool> said(static_cast<std::size_t>(ranks), false);
        std::istringstream lines(job.err);
        for (std::string line; std::getline(lines, line);) {
            int rank = -1;
            std::size_t held = 0;
            char end = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "zantroc-sweep: rank %d: held at most %zu combinations at once%c",
                                  &rank, &held, &end),
                      2)
                << line;
            ASSERT_TRUE(rank > 0 && rank < ranks) << line;
            EXPECT_FALSE(said[static_cast<std::size_t>(rank)]) << line;
            said[static_cast<std::size_t>(rank)] = true;
            EXPECT_GT(held, 0u) << line;
            EXPECT_LE(held, window) << line;
        }
        for (int r = 1; r < ranks; ++r) EXPECT_TRUE(said[static_cast<std::size_t>(r)]) << "rank " << r << " said nothing";
    }
}

TEST(SweepMpi, RanksBoundToFewerCoresThanTheNodeAreToldHowToGetMore) {
    // The node is the cores mpirun is given by taskset(1): four, or two on a
    // smaller machine. mpirun binds one or two ranks to a core each.
    int node = 4;
    std::string cores = zantroc_test::First_cores(node);
    if (cores.empty()) cores = zantroc_test::First_cores(node = 2);
    if (cores.empty()) GTEST_SKIP() << "needs two cores";
    const std::vector<std::string> taskset{ZANTROC_TASKSET, "-c", cores};
    for (const zantroc_test::Core_advice_case& c : zantroc_test::Core_advice_cases("zantroc-sweep", node)) {
        SCOPED_TRACE(std::to_string(c.ranks) + " ranks " + (c.mpirun.empty() ? "" : c.mpirun.back()) + " " + c.jobs);
        const Cli_result r = Mpirun(c.ranks, c.mpirun,
                                    {"--nd-min=14", "--nd-max=14", "--einj-min=58", "--einj-max=58",
                                     "--sweep=he3=0,10", c.jobs},
                                    taskset);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out.substr(0, 4), "he3,");
    }
}

#else

TEST(SweepAlone, VersionSaysThereAreNoRanks) {
    const Cli_result r = Sweep({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("built without MPI"), std::string::npos) << r.out;
}

// The environment mpirun gives rank `rank` of `size`.
zantroc_test::Run_setup As_rank(int rank, int size) {
    zantroc_test::Run_setup setup;
    setup.in_child = [rank, size] {
        setenv("OMPI_COMM_WORLD_RANK", std::to_string(rank).c_str(), 1);
        setenv("OMPI_COMM_WORLD_SIZE", std::to_string(size).c_str(), 1);
    };
    return setup;
}

TEST(SweepAlone, OneOfSeveralRanksIsRefusedBeforeItWrites) {
    Temp_folder dir;
    const std::string csv = dir / "s.csv";
    const std::vector<std::string> study{ZANTROC_SWEEP, "--nd-min=14", "--nd-max=14", "--einj-min=58",
                                         "--einj-max=58", "--sweep=he3=0,10", "--csv", csv};
    struct Case {
        int rank, size;
        const char* err;
    } cases[] = {
        {0, 3, "zantroc-sweep: this zantroc-sweep was built without MPI and runs as one process, not as 3 ranks of "
               "a job\n"},
        {2, 3, ""},  // one message for the job, from its rank 0
    };
    for (const Case& c : cases) {
        const Cli_result r = Run_program(study, As_rank(c.rank, c.size));
        EXPECT_EQ(r.status, 1) << c.rank;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        struct stat st;
        EXPECT_NE(stat(csv.c_str(), &st), 0) << "a refused rank wrote " << csv;
    }
    // The only rank of a job runs the study.
    const Cli_result one = Run_program(study, As_rank(0, 1));
    EXPECT_EQ(one.status, 0) << one.err;
    const std::string alone = Read_file(csv);
    EXPECT_NE(alone, "");
    std::vector<std::string> again(study.begin() + 1, study.end());
    again.back() = dir / "again.csv";
    ASSERT_EQ(Sweep(again).status, 0);
    EXPECT_EQ(Read_file(again.back()), alone);
}

#endif

}  // namespace
