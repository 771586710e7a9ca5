// zantroc-sweep as the ranks of real MPI jobs (mpirun): a study with nothing
// to solve ends on every rank.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_runner.h"

namespace {

using zantroc_test::Cli_result;
using zantroc_test::Read_file;
using zantroc_test::Run_program;

// A job that has not ended by then is taken as hung: mpirun is stopped and
// the test fails, instead of waiting for ever.
constexpr const char* Deadline_seconds = "60";
constexpr int Timed_out = 124;

// zantroc-sweep on `ranks` ranks with mpirun's options `mpirun_options`.
Cli_result Mpirun(int ranks, const std::vector<std::string>& mpirun_options, const std::vector<std::string>& args) {
    std::vector<std::string> all{ZANTROC_TIMEOUT, "--kill-after=10", Deadline_seconds, ZANTROC_MPIRUN,
                                 "--oversubscribe", "-np", std::to_string(ranks)};
    if (geteuid() == 0) all.push_back("--allow-run-as-root");
    all.insert(all.end(), mpirun_options.begin(), mpirun_options.end());
    all.push_back(ZANTROC_SWEEP);
    all.insert(all.end(), args.begin(), args.end());
    return Run_program(std::move(all));
}

Cli_result Sweep(std::vector<std::string> args) {
    args.insert(args.begin(), ZANTROC_SWEEP);
    return Run_program(std::move(args));
}

class Folder {
public:
    Folder() {
        char t[] = "/tmp/zantroc-sweep-mpi-XXXXXX";
        path_ = mkdtemp(t);
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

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
    Folder dir;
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

}  // namespace
