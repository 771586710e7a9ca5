// SPDX-License-Identifier: GPL-3.0-or-later
// zantroc-cli at the edges: special files and symlinks as targets, modes,
// unwritable targets, closed standard descriptors, two names of one file, a
// signal during a run, a Qt platform that cannot start, the help to a full
// disk, and the progress bar (its text is in tests/frame/test_progress_line.cpp).
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "file_support.h"
#include "temp_folder.h"

namespace {

using zantroc_test::Temp_folder;

using zantroc_test::Read_file;

void Write_file(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

mode_t Mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string Read_fd(int fd) {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
}

using Cli_run = zantroc_test::Cli_result;
using zantroc_test::Run_cli;

// Six pairs; nothing in the environment names a platform.
const std::vector<std::string> Small_run = {"--nd-min", "15", "--nd-max", "16", "--einj-min", "60", "--einj-max", "62"};
// Its best point (n 15, e 61) is on the window's lowest density.
const std::string Small_run_note = zantroc_test::Cli_edge_note("nd-min");

std::vector<std::string> With(std::vector<std::string> args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    return args;
}

class CliEdges : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("QT_QPA_PLATFORM");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    // The CSV of the small run, written to an ordinary new file.
    std::string Reference_csv() {
        Temp_folder d;
        const Cli_run r = Run_cli(With(Small_run, {"--csv", d / "ref.csv"}));
        EXPECT_EQ(r.status, 0) << r.err;
        return Read_file(d / "ref.csv");
    }
};

TEST_F(CliEdges, DevNullIsWrittenInPlaceNotReplaced) {
    struct stat before, after;
    ASSERT_EQ(stat("/dev/null", &before), 0);
#ifdef ZANTROC_HAVE_MAP
    const Cli_run r = Run_cli(With(Small_run, {"--csv", "/dev/null"}));
    const Cli_run m = Run_cli(With(Small_run, {"--map", "/dev/null"}));
    EXPECT_EQ(m.status, 0) << m.err;
#else
    const Cli_run r = Run_cli(With(Small_run, {"--csv", "/dev/null"}));
#endif
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, Small_run_note);
    ASSERT_EQ(lstat("/dev/null", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // No temporary file was made next to it.
    if (DIR* d = opendir("/dev")) {
        while (const dirent* e = readdir(d)) EXPECT_NE(std::string(e->d_name).rfind(".null.", 0), 0u) << e->d_name;
        closedir(d);
    }
}

TEST_F(CliEdges, AFifoIsWrittenInPlaceToItsReader) {
    const std::string expected = Reference_csv();
    Temp_folder dir;
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    zantroc_test::Fifo_reader reader(dir / "pipe");
    const Cli_run r = Run_cli(With(Small_run, {"--csv", dir / "pipe"}));
    const std::string received = reader.Take();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received, expected);
    struct stat st;
    ASSERT_EQ(lstat((dir / "pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(dir.Files(), std::set<std::string>{"pipe"});
}

TEST_F(CliEdges, ASymlinkTargetStaysALinkAndItsFileKeepsItsMode) {
    const std::string expected = Reference_csv();
    Temp_folder dir;
    Write_file(dir / "real.csv", "old", 0600);
    ASSERT_EQ(symlink("real.csv", (dir / "link.csv").c_str()), 0);
    const Cli_run r = Run_cli(With(Small_run, {"--csv", dir / "link.csv"}));
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat((dir / "link.csv").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Read_file(dir / "real.csv"), expected);
    EXPECT_EQ(Mode(dir / "real.csv"), 0600u);
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"real.csv", "link.csv"}));
}

TEST_F(CliEdges, ANewFileGetsTheModeTheUmaskAllows) {
    Temp_folder dir;
    const Cli_run r = Run_cli(With(Small_run, {"--csv", dir / "new.csv"}), {.in_child = [] { umask(027); }});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Mode(dir / "new.csv"), 0640u);
}

// A file the user may not write is refused before the run (run as an
// unprivileged user: root writes every file).
// Files the user may not replace are refused before the run: one it may not
// write, and one of another owner in a folder with the sticky bit (even
// writable by all, a rename over it fails). Run as an unprivileged user on a
// copy of the program in a folder it may enter, and checked against a file
// it may write there, so that the refusal is for the reason meant.
TEST_F(CliEdges, AnUnwritableTargetIsRefusedBeforeTheRun) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of another owner";
    Temp_folder bin, dir;
    ASSERT_EQ(chmod(bin.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    const std::string program = zantroc_test::Copy_program(ZANTROC_CLI, bin.path());
    ASSERT_NE(program, "");
    Write_file(dir / "ro.csv", "old", 0444);
    Write_file(dir / "shared.csv", "old", 0666);
    const struct {
        std::string file;
        int status;
        std::string err;
    } cases[] = {
        {dir / "ro.csv", 1, "zantroc-cli: cannot write " + (dir / "ro.csv") + ": Accès au fichier refusé\n"},
        {dir / "shared.csv", 1,
         "zantroc-cli: cannot write " + (dir / "shared.csv") +
             ": Accès au fichier refusé (a file of another owner in a folder with the sticky bit)\n"},
        {dir / "own.csv", 0, Small_run_note},
    };
    for (const auto& c : cases) {
        std::vector<std::string> all{program};
        for (const std::string& a : With(Small_run, {"--csv", c.file})) all.push_back(a);
        const Cli_run r = zantroc_test::Run_program(all, {.in_child = [] {
                                                        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
                                                    }});
        EXPECT_EQ(r.status, c.status) << c.file;
        EXPECT_EQ(r.err, c.err);
        if (c.status == 1) {
            EXPECT_EQ(r.out, "");  // before the run: no line
        }
    }
    EXPECT_EQ(Read_file(dir / "ro.csv"), "old");
    EXPECT_EQ(Read_file(dir / "shared.csv"), "old");
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"ro.csv", "shared.csv", "own.csv"}));
}

// Standard output closed: no file takes its number, and the first line is
// the I/O error of an unusable standard output.
TEST_F(CliEdges, AClosedStandardOutputIsAnIoErrorAndNoFileGetsTheLines) {
    Temp_folder dir;
    const Cli_run r = Run_cli(With(Small_run, {"--csv", dir / "o.csv"}), {.close_stdout = true});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zantroc-cli: the run stopped at n 15, e 60 (nD 1.5e+20 m^-3, E_inj 600 keV): Erreur E/S 105.\n");
    EXPECT_TRUE(dir.Files().empty());

    const Cli_run dash = Run_cli(With(Small_run, {"--csv", "-"}), {.close_stdout = true});
    EXPECT_EQ(dash.status, 1);
    EXPECT_EQ(dash.err, "zantroc-cli: cannot write the CSV to standard output: Erreur E/S 105\n");
}

TEST_F(CliEdges, TwoNamesOfOneFileAreAUsageError) {
    Temp_folder dir;
    Write_file(dir / "x.csv", "old");
    ASSERT_EQ(link((dir / "x.csv").c_str(), (dir / "hard").c_str()), 0);
    ASSERT_EQ(symlink("x.csv", (dir / "soft").c_str()), 0);
    const struct {
        std::string csv, map;
    } cases[] = {
        {dir / "x.csv", dir / "./x.csv"},
        {dir / "x.csv", dir / "hard"},
        {dir / "soft", dir / "x.csv"},
        {dir / "new.csv", dir / "../" + (dir / "new.csv").substr(5)},  // neither exists yet
    };
    for (const auto& c : cases) {
        const Cli_run r = Run_cli(With(Small_run, {"--csv", c.csv, "--map", c.map}));
        EXPECT_EQ(r.status, 2) << c.csv << " " << c.map;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("name the same file"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Read_file(dir / "x.csv"), "old");
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"x.csv", "hard", "soft"}));
}

TEST_F(CliEdges, TheFileOfStandardOutputIsAUsageError) {
    Temp_folder dir;
    Write_file(dir / "out.txt", "");
    const Cli_run r = Run_cli(With(Small_run, {"--csv", dir / "out.txt"}), {.stdout_path = (dir / "out.txt").c_str()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("names the file standard output goes to"), std::string::npos) << r.err;
}

// The run is caught mid-way: once its first output has come through the pipe
// the signal is sent. The process ends by that signal, the targets are as
// they were and no temporary file is left.
class CliSignal : public testing::TestWithParam<int> {};

TEST_P(CliSignal, MidRunLeavesTheTargetsAndEndsByTheSignal) {
    unsetenv("QT_QPA_PLATFORM");
    const int sig = GetParam();
    Temp_folder dir;
    Write_file(dir / "a.csv", "old csv", 0640);
    std::vector<std::string> all{ZANTROC_CLI, "--nd-min", "10", "--nd-max", "99", "--einj-min", "15",
                                 "--einj-max", "300", "--jobs", "1", "--csv", dir / "a.csv"};
#ifdef ZANTROC_HAVE_MAP
    all.push_back("--map");
    all.push_back(dir / "a.png");
#endif
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    char c;
    ASSERT_EQ(read(out[0], &c, 1), 1);  // the run has started and written
    // Its temporary files are there.
    EXPECT_GT(dir.Files().size(), 1u);
    kill(pid, sig);
    Read_fd(out[0]);
    close(out[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st)) << (WIFEXITED(st) ? WEXITSTATUS(st) : -1);
    EXPECT_EQ(WTERMSIG(st), sig);
    EXPECT_EQ(dir.Files(), std::set<std::string>{"a.csv"});
    EXPECT_EQ(Read_file(dir / "a.csv"), "old csv");
    EXPECT_EQ(Mode(dir / "a.csv"), 0640u);
}

INSTANTIATE_TEST_SUITE_P(Signals, CliSignal, testing::Values(SIGINT, SIGTERM, SIGHUP));

#ifdef ZANTROC_HAVE_MAP
// A platform that cannot start is found before any point is solved: no line,
// no file, a message and status 1, never an abort.
TEST_F(CliEdges, AQtPlatformThatCannotStartEndsBeforeTheRun) {
    const std::vector<std::string> platforms = {"nonesuch", "xcb"};  // xcb: no display
    for (const std::string& p : platforms) {
        Temp_folder dir;
        Write_file(dir / "a.csv", "old");
        setenv("QT_QPA_PLATFORM", p.c_str(), 1);
        const Cli_run r = Run_cli(With(Small_run, {"--csv", dir / "a.csv", "--map", dir / "a.png"}));
        unsetenv("QT_QPA_PLATFORM");
        EXPECT_EQ(r.signal, 0) << p;
        EXPECT_EQ(r.status, 1) << p;
        EXPECT_EQ(r.out, "") << p;
        EXPECT_NE(r.err.find("zantroc-cli: cannot draw the Q map: the Qt platform '" + p + "' does not start"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(dir.Files(), std::set<std::string>{"a.csv"}) << p;
        EXPECT_EQ(Read_file(dir / "a.csv"), "old");
    }
}
#endif

TEST_F(CliEdges, HelpAndVersionThatCannotBeWrittenAreReported) {
    const Cli_run full = Run_cli({"--help"}, {.stdout_path = "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "zantroc-cli: cannot write the help to standard output: Disque plein\n");
    const Cli_run closed = Run_cli({"--version"}, {.close_stdout = true});
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "zantroc-cli: cannot write the version to standard output: Erreur E/S 105\n");
}

// The bar goes to standard error only; standard output is the same with it.
TEST_F(CliEdges, TheProgressBarIsOnStandardErrorOnly) {
    const Cli_run plain = Run_cli(Small_run);
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, Small_run_note);  // standard error is a file here: no bar
    const Cli_run forced = Run_cli(With(Small_run, {"--progress"}));
    EXPECT_EQ(forced.status, 0);
    EXPECT_EQ(forced.out, plain.out);
    EXPECT_EQ(forced.err.rfind("\r[", 0), 0u) << forced.err;
    EXPECT_NE(forced.err.find(" 6 / 6 pairs "), std::string::npos) << forced.err;
    // Erased at the end, before the note.
    EXPECT_EQ(forced.err.substr(forced.err.size() - 4 - Small_run_note.size()), "\r\033[K" + Small_run_note);
    const Cli_run off = Run_cli(With(Small_run, {"--progress", "--no-progress"}));
    EXPECT_EQ(off.err, Small_run_note);
    EXPECT_EQ(off.out, plain.out);
}

TEST_F(CliEdges, OnATerminalTheBarIsDrawnUnlessTurnedOff) {
    for (const bool off : {false, true}) {
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        const Cli_run r = Run_cli(off ? With(Small_run, {"--no-progress"}) : Small_run, {.in_child = [slave] {
                                  dup2(slave, 2);
                              }});
        close(slave);
        EXPECT_EQ(r.status, 0);
        std::string tty;
        pollfd p{master, POLLIN, 0};
        char buf[4096];
        while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            tty.append(buf, static_cast<std::size_t>(n));
        }
        close(master);
        // The terminal ends the note's line with CR LF.
        if (off) EXPECT_EQ(tty, Small_run_note.substr(0, Small_run_note.size() - 1) + "\r\n");
        else EXPECT_NE(tty.find(" 6 / 6 pairs "), std::string::npos) << tty;
    }
}

// The straight pipes' model takes no scaling and applies none of the whole
// reactor's limits: said on standard error, the lines unchanged. The best
// point's SHP in the report (three digits) is over the limit given.
TEST_F(CliEdges, TheStraightPipesSaidPlainly) {
    const std::vector<std::string> run{"--configuration", "SP", "--rp-dm", "20", "--nd-min", "15", "--nd-max", "16",
                                       "--einj-min", "39", "--einj-max", "40", "--heat-load-max", "1e5"};
    const Cli_run r = Run_cli(run);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t shp = r.out.find("SHP= ");
    ASSERT_NE(shp, std::string::npos);
    const double SHP = std::strtod(r.out.c_str() + shp + 5, nullptr);
    ASSERT_GT(SHP, 1e5);
    char mantissa[16];
    std::snprintf(mantissa, sizeof mantissa, "%.3g", SHP / 1e5);
    const std::string limits = "zantroc-cli: note: the straight pipes' model applies no wall-load or beta limit; SHP " +
                               std::string(mantissa) + "e5 W/m^2 > 1e5\n";
    EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), limits.size())), limits) << r.err;
    std::vector<std::string> scaled = run;
    scaled.insert(scaled.end(), {"--scaling", "Bohm"});
    const Cli_run bohm = Run_cli(scaled);
    EXPECT_EQ(bohm.out, r.out);
    EXPECT_EQ(bohm.err.rfind("zantroc-cli: note: the straight pipes' model uses no scaling\n", 0), 0u) << bohm.err;
    // Within the limits (the default's 2e6): no note of them.
    std::vector<std::string> within(run.begin(), run.end() - 2);
    EXPECT_EQ(Run_cli(within).err.find("straight pipes"), std::string::npos);
}

}  // namespace
