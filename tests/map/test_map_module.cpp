// SPDX-License-Identifier: GPL-3.0-or-later
// The headless programs and the map module: a run that draws nothing loads no
// Qt library (the dynamic loader's own account of what it loaded, positive for
// the runs that draw); the module is found beside the program wherever the
// program lies, and a program without it refuses --map and --plot before its
// run, with nothing written.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "file_support.h"
#include "temp_folder.h"
#include "reference_run.h"

namespace {

namespace fs = std::filesystem;
using zantroc_test::Cli_result;
using zantroc_test::Read_file;
using zantroc_test::Run_program;

using zantroc_test::Temp_folder;

void Write(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << data;
}

// One point, as one run of either program.
std::vector<std::string> Cli_one_point(const std::string& program) {
    std::vector<std::string> all{program};
    all.insert(all.end(), zantroc_test::One_point_arguments.begin(), zantroc_test::One_point_arguments.end());
    return all;
}

std::vector<std::string> Sweep_one_point(const std::string& program, const std::string& csv) {
    return {program, "--nd-min=15", "--nd-max=15", "--einj-min=61", "--einj-max=61", "--sweep", "he3=0",
            "--csv", csv};
}

std::vector<std::string> With(std::vector<std::string> args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    return args;
}

// Runs the program with the dynamic loader reporting every library it loads
// (LD_DEBUG=libs) into files of `log_dir`, one per process; returns the run
// and whether any of those reports names a Qt 6 library.
Cli_result Run_logging_libraries(std::vector<std::string> all, const Temp_folder& log_dir, bool& loaded_qt) {
    zantroc_test::Run_setup setup;
    const std::string prefix = log_dir / "ld";
    setup.in_child = [&prefix] {
        unsetenv("QT_QPA_PLATFORM");
        setenv("LD_DEBUG", "libs", 1);
        setenv("LD_DEBUG_OUTPUT", prefix.c_str(), 1);
    };
    const Cli_result r = Run_program(std::move(all), setup);
    loaded_qt = false;
    std::size_t reports = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(log_dir.path())) {
        if (e.path().filename().string().rfind("ld.", 0) != 0) continue;
        const std::string log = Read_file(e.path().string());
        EXPECT_NE(log.find("calling init:"), std::string::npos) << e.path() << " is no loader report";
        loaded_qt = loaded_qt || log.find("libQt6") != std::string::npos;
        ++reports;
    }
    EXPECT_GE(reports, 1u) << "the loader reported nothing";
    return r;
}

TEST(MapModule, OnlyARunThatDrawsLoadsQt) {
    Temp_folder out;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool draws;
    } cases[] = {
        {"zantroc-cli", Cli_one_point(ZANTROC_CLI), false},
        {"zantroc-cli --csv", With(Cli_one_point(ZANTROC_CLI), {"--csv", out / "one.csv"}), false},
        {"zantroc-cli --map", With(Cli_one_point(ZANTROC_CLI), {"--map", out / "one.png"}), true},
        {"zantroc-sweep", Sweep_one_point(ZANTROC_SWEEP, out / "study.csv"), false},
        {"zantroc-sweep --plot", With(Sweep_one_point(ZANTROC_SWEEP, out / "study.csv"), {"--plot", out / "study.png"}),
         true},
    };
    for (const Case& c : cases) {
        Temp_folder logs;
        bool loaded_qt = true;
        const Cli_result r = Run_logging_libraries(c.args, logs, loaded_qt);
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(loaded_qt, c.draws) << c.what;
        // The lines of zantroc-cli; the sweep's CSV goes to its file.
        EXPECT_EQ(r.out, c.args.front() == ZANTROC_CLI ? zantroc_test::One_point_output : "") << c.what;
    }
    EXPECT_EQ(Read_file(out / "one.png").substr(1, 3), "PNG");
    EXPECT_EQ(Read_file(out / "study.png").substr(1, 3), "PNG");
}

// The programs copied into <folder>/bin/, the module at <folder>/lib/zantroc/map/
// when given: the layout of an installation.
class Relocated : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(fs::path(root / "bin"));
        for (const char* p : {ZANTROC_CLI, ZANTROC_SWEEP}) {
            const fs::path to = fs::path(root / "bin") / fs::path(p).filename();
            fs::copy_file(p, to);
            fs::permissions(to, fs::perms::owner_all);
        }
        cli = root / "bin/zantroc-cli";
        sweep = root / "bin/zantroc-sweep";
        module = root / "lib/zantroc/map/zantroc-map.so";
        Write(map, "an earlier map");
        Write(plot, "an earlier plot");
    }

    // Both programs asked to draw; each must end before its run, its files
    // as they were and nothing else written.
    void Expect_refused(const std::string& reason_start) {
        const Cli_result c = Run_program(With(Cli_one_point(cli), {"--csv", files / "one.csv", "--map", map}));
        EXPECT_EQ(c.status, 1);
        EXPECT_EQ(c.out, "");
        EXPECT_EQ(c.err.rfind("zantroc-cli: cannot draw the Q map: " + reason_start, 0), 0u) << c.err;
        EXPECT_EQ(c.err.find('\n'), c.err.size() - 1) << c.err;
        const Cli_result s = Run_program(With(Sweep_one_point(sweep, files / "study.csv"), {"--plot", plot}));
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.out, "");
        EXPECT_EQ(s.err.rfind("zantroc-sweep: cannot draw the plot: " + reason_start, 0), 0u) << s.err;
        EXPECT_EQ(s.err.find('\n'), s.err.size() - 1) << s.err;
        EXPECT_EQ(Read_file(map), "an earlier map");
        EXPECT_EQ(Read_file(plot), "an earlier plot");
        EXPECT_FALSE(fs::exists(files / "one.csv"));
        EXPECT_FALSE(fs::exists(files / "study.csv"));
    }

    Temp_folder root, files;
    std::string cli, sweep, module, map = files / "map.png", plot = files / "plot.png";
};

TEST_F(Relocated, WithoutTheModuleTheyRunButDoNotDraw) {
    Expect_refused(module + ": cannot open shared object file");
    // Drawing nothing, they need no module.
    const Cli_result c = Run_program(Cli_one_point(cli));
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, zantroc_test::One_point_output);
    const Cli_result s = Run_program(Sweep_one_point(sweep, files / "study.csv"));
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_NE(Read_file(files / "study.csv").find("\r\n0,solution,"), std::string::npos) << Read_file(files / "study.csv");
}

TEST_F(Relocated, AFileThatIsNoModuleIsRefused) {
    fs::create_directories(fs::path(module).parent_path());
    Write(module, "not a shared object");
    Expect_refused(module + ": ");
}

TEST_F(Relocated, TheModuleBesideThemDraws) {
    fs::create_directories(fs::path(module).parent_path());
    fs::copy_file(ZANTROC_MAP_MODULE, module);
    const Cli_result c = Run_program(With(Cli_one_point(cli), {"--map", map}));
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, zantroc_test::One_point_output);
    EXPECT_EQ(Read_file(map).substr(1, 3), "PNG");
    const Cli_result s = Run_program(With(Sweep_one_point(sweep, files / "study.csv"), {"--plot", plot}));
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(Read_file(plot).substr(1, 3), "PNG");
}

}  // namespace
