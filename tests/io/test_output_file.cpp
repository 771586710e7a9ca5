// SPDX-License-Identifier: GPL-3.0-or-later
// The output files: new, replaced and special targets, symlinks, modes,
// refusals, the same file under two names, the temporary files and signals,
// and the standard descriptors held at start.
#include "io/output_file.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "io/standard_descriptors.h"
#include "file_support.h"
#include "temp_folder.h"

namespace {

using zantroc::Output_file;

// The outcome of an Output_file step as the tests check it: true, or false
// with the failure's text in `error`.
bool Ok(const zantroc::Expected<>& r, std::string& error) {
    if (!r) error = r.error();
    return r.has_value();
}

using zantroc_test::Temp_folder;

using zantroc_test::Read_file;

void Put(const std::string& path, const std::string& text, mode_t mode = 0644) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    chmod(path.c_str(), mode);
}

mode_t Mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Writes `text` to `target` through an Output_file and commits it.
void Write_whole(const std::string& target, const std::string& text) {
    Output_file f;
    std::string error;
    ASSERT_TRUE(Ok(f.Open(target), error)) << error;
    ASSERT_TRUE(Ok(f.Write(text), error)) << error;
    ASSERT_TRUE(Ok(f.Commit(), error)) << error;
}

// Runs `body` in a child process and returns its wait status.
template <class F>
int In_child(F body) {
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return st;
}

TEST(OutputFile, ANewFileAppearsOnlyAtTheCommitWithTheModeTheUmaskAllows) {
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        Temp_folder dir;
        const mode_t old = umask(mask);
        Output_file f;
        std::string error;
        ASSERT_TRUE(Ok(f.Open(dir / "out.csv"), error)) << error;
        ASSERT_TRUE(Ok(f.Write("a,b\r\n"), error));
        // While it is written, only a hidden temporary file is there.
        const auto during = dir.Files();
        ASSERT_EQ(during.size(), 1u);
        EXPECT_EQ(during.begin()->rfind(".out.csv.", 0), 0u) << *during.begin();
        EXPECT_EQ(dir / *during.begin(), f.temporary());
        ASSERT_TRUE(Ok(f.Commit(), error)) << error;
        umask(old);
        EXPECT_EQ(dir.Files(), std::set<std::string>{"out.csv"});
        EXPECT_EQ(Read_file(dir / "out.csv"), "a,b\r\n");
        EXPECT_EQ(Mode(dir / "out.csv"), 0666 & ~mask) << std::oct << mask;
    }
}

TEST(OutputFile, AReplacedFileKeepsItsMode) {
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0755), mode_t(0604)}) {
        Temp_folder dir;
        Put(dir / "keep.csv", "old", mode);
        Write_whole(dir / "keep.csv", "new");
        EXPECT_EQ(Read_file(dir / "keep.csv"), "new");
        EXPECT_EQ(Mode(dir / "keep.csv"), mode) << std::oct << mode;
        EXPECT_EQ(dir.Files(), std::set<std::string>{"keep.csv"});
    }
}

TEST(OutputFile, ASymlinkStaysAndTheFileItNamesIsReplacedInItsOwnFolder) {
    Temp_folder dir;
    ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "links").c_str(), 0755), 0);
    Put(dir / "real/data.csv", "old", 0600);
    // A relative link, and a link to that link.
    ASSERT_EQ(symlink("../real/data.csv", (dir / "links/first").c_str()), 0);
    ASSERT_EQ(symlink((dir / "links/first").c_str(), (dir / "links/second").c_str()), 0);

    Output_file f;
    std::string error;
    ASSERT_TRUE(Ok(f.Open(dir / "links/second"), error)) << error;
    EXPECT_FALSE(f.In_place());
    EXPECT_EQ(f.temporary().rfind(dir / "links/../real/.data.csv.", 0), 0u) << f.temporary();
    EXPECT_EQ(dir.Files("links"), (std::set<std::string>{"first", "second"}));
    ASSERT_TRUE(Ok(f.Write("new"), error));
    ASSERT_TRUE(Ok(f.Commit(), error)) << error;

    struct stat st;
    ASSERT_EQ(lstat((dir / "links/second").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat((dir / "links/first").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Read_file(dir / "real/data.csv"), "new");
    EXPECT_EQ(Mode(dir / "real/data.csv"), 0600u);
    EXPECT_EQ(dir.Files("real"), std::set<std::string>{"data.csv"});
}

TEST(OutputFile, ADanglingSymlinkGetsTheFileItNames) {
    Temp_folder dir;
    ASSERT_EQ(symlink("made.csv", (dir / "link").c_str()), 0);
    Write_whole(dir / "link", "x");
    struct stat st;
    ASSERT_EQ(lstat((dir / "link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Read_file(dir / "made.csv"), "x");
}

TEST(OutputFile, DevNullIsWrittenInPlace) {
    Output_file f;
    std::string error;
    ASSERT_TRUE(Ok(f.Open("/dev/null"), error)) << error;
    EXPECT_TRUE(f.In_place());
    EXPECT_EQ(f.temporary(), "");
    ASSERT_TRUE(Ok(f.Write("anything"), error)) << error;
    ASSERT_TRUE(Ok(f.Commit(), error)) << error;
    struct stat st;
    ASSERT_EQ(lstat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(OutputFile, AFifoIsWrittenInPlaceToItsReader) {
    Temp_folder dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    zantroc_test::Fifo_reader reader(fifo);
    {
        Output_file f;
        std::string error;
        ASSERT_TRUE(Ok(f.Open(fifo), error)) << error;  // waits for the reader
        EXPECT_TRUE(f.In_place());
        ASSERT_TRUE(Ok(f.Write("row 1\r\nrow 2\r\n"), error));
        ASSERT_TRUE(Ok(f.Commit(), error)) << error;
    }
    EXPECT_EQ(reader.Take(), "row 1\r\nrow 2\r\n");
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(dir.Files(), std::set<std::string>{"pipe"});
}

// A pipe reached through the system's own links (/proc/self/fd/N, as
// /dev/stdout is) is written in place too.
TEST(OutputFile, APipeNamedThroughProcIsWrittenInPlace) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    {
        Output_file f;
        std::string error;
        ASSERT_TRUE(Ok(f.Open("/proc/self/fd/" + std::to_string(p[1])), error)) << error;
        EXPECT_TRUE(f.In_place());
        ASSERT_TRUE(Ok(f.Write("through"), error));
        ASSERT_TRUE(Ok(f.Commit(), error));
    }
    close(p[1]);
    char buf[16] = {};
    EXPECT_EQ(read(p[0], buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "through");
    close(p[0]);
}

TEST(OutputFile, ADiscardLeavesTheTargetAsItWas) {
    Temp_folder dir;
    Put(dir / "t.png", "old", 0640);
    {
        Output_file f;
        std::string error;
        ASSERT_TRUE(Ok(f.Open(dir / "t.png"), error));
        ASSERT_TRUE(Ok(f.Write("partial"), error));
    }  // discarded
    EXPECT_EQ(Read_file(dir / "t.png"), "old");
    EXPECT_EQ(dir.Files(), std::set<std::string>{"t.png"});
}

TEST(OutputFile, RefusedTargets) {
    Temp_folder dir;
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
    const struct {
        std::string target;
        std::string reason;
    } cases[] = {
        {dir / "sub", "it is a directory"},
        {dir / "missing/x.csv", "Fichier introuvable"},
        {dir / "loop", "Erreur E/S 40"}  // ELOOP,
    };
    for (const auto& c : cases) {
        Output_file f;
        std::string error;
        EXPECT_FALSE(Ok(f.Open(c.target), error)) << c.target;
        EXPECT_EQ(error, "cannot write " + c.target + ": " + c.reason);
    }
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"sub", "loop"}));
    // A file that is there in a folder where nothing can be made (/proc refuses a new name as missing):
    // the reason is the folder, not the file. Others than root may not write the file at all.
    Output_file f;
    std::string error;
    EXPECT_FALSE(Ok(f.Open("/proc/version"), error));
    EXPECT_EQ(error, geteuid() == 0 ? "cannot write /proc/version: Fichier introuvable (no temporary file can "
                                      "be made in its folder)"
                                    : "cannot write /proc/version: Accès au fichier refusé");
}

// A file its user may not write is refused when opened, and nothing is made:
// run as an unprivileged user (root writes every file).
TEST(OutputFile, AFileTheUserMayNotWriteIsRefusedAtOnce) {
    Temp_folder dir;
    chmod(dir.path().c_str(), 0777);
    Put(dir / "ro.csv", "old", 0444);
    const int st = In_child([&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        Output_file f;
        std::string error;
        if (Ok(f.Open(dir / "ro.csv"), error)) _exit(11);
        if (error != "cannot write " + (dir / "ro.csv") + ": Accès au fichier refusé") _exit(12);
        _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(Read_file(dir / "ro.csv"), "old");
    EXPECT_EQ(dir.Files(), std::set<std::string>{"ro.csv"});
}

// A run killed by SIGKILL leaves its temporary file; the next run on the
// same target removes it, but never one that a live run holds, nor a file
// that only looks alike.
TEST(OutputFile, TemporariesOfADeadRunAreRemovedByTheNextOne) {
    Temp_folder dir;
    Put(dir / "t.png", "old");
    Put(dir / ".t.png.Ab3dE9", "left by a killed run");
    for (const char* other : {".t.png.Ab3dE", ".t.png.Ab3dE9.bak", ".u.png.Ab3dE9", ".t.png.Ab-dE9"})
        Put(dir / other, "not a temporary file of t.png");
    Output_file live, next;
    std::string error;
    ASSERT_TRUE(Ok(live.Open(dir / "t.png"), error)) << error;
    const std::string held = live.temporary().substr(dir.path().size() + 1);
    ASSERT_TRUE(Ok(next.Open(dir / "t.png"), error)) << error;
    const std::string own = next.temporary().substr(dir.path().size() + 1);
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"t.png", held, own, ".t.png.Ab3dE", ".t.png.Ab3dE9.bak",
                                                   ".u.png.Ab3dE9", ".t.png.Ab-dE9"}));
    // A temporary file stays locked between Finish and Commit, while another
    // program may still write it by its name.
    ASSERT_TRUE(Ok(live.Finish(), error)) << error;
    Output_file third;
    ASSERT_TRUE(Ok(third.Open(dir / "t.png"), error)) << error;
    EXPECT_EQ(dir.Files().count(held), 1u);
    ASSERT_TRUE(Ok(live.Commit(), error)) << error;
    third.Discard();
    next.Discard();
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"t.png", ".t.png.Ab3dE", ".t.png.Ab3dE9.bak", ".u.png.Ab3dE9",
                                                   ".t.png.Ab-dE9"}));
}

// In a folder with the sticky bit (/tmp) a file of another owner cannot be
// renamed over, even when its bits let everyone write it: refused when the
// file is opened, before any work. Run as an unprivileged user in a folder it
// may enter and write.
TEST(OutputFile, AFileThatCannotBeReplacedIsRefusedAtOnce) {
    Temp_folder dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    Put(dir / "shared.csv", "old", 0666);
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another owner";
    const int st = In_child([&] {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
        Output_file f;
        std::string error;
        if (Ok(f.Open(dir / "shared.csv"), error)) _exit(11);
        if (error != "cannot write " + (dir / "shared.csv") +
                         ": Accès au fichier refusé (a file of another owner in a folder with the sticky bit)")
            _exit(12);
        // A file of its own there it may replace.
        if (!Ok(f.Open(dir / "own.csv"), error) || !Ok(f.Write("mine"), error) || !Ok(f.Commit(), error)) _exit(13);
        if (!Ok(f.Open(dir / "own.csv"), error) || !Ok(f.Write("again"), error) || !Ok(f.Commit(), error)) _exit(14);
        _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(Read_file(dir / "shared.csv"), "old");
    EXPECT_EQ(Read_file(dir / "own.csv"), "again");
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"shared.csv", "own.csv"}));
}

TEST(OutputFile, TwoNamesOfOneFile) {
    Temp_folder dir;
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    Put(dir / "x.csv", "x");
    Put(dir / "y.csv", "y");
    ASSERT_EQ(link((dir / "x.csv").c_str(), (dir / "hard.csv").c_str()), 0);
    ASSERT_EQ(symlink("x.csv", (dir / "soft").c_str()), 0);
    ASSERT_EQ(symlink("new.csv", (dir / "dangling").c_str()), 0);
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {dir / "x.csv", dir / "x.csv", true},
        {dir / "x.csv", dir / "./x.csv", true},
        {dir / "x.csv", dir / "sub/../x.csv", true},
        {dir / "x.csv", dir / "hard.csv", true},
        {dir / "x.csv", dir / "soft", true},
        {dir / "x.csv", dir / "y.csv", false},
        {dir / "new.csv", dir / "sub/../new.csv", true},  // neither exists
        {dir / "new.csv", dir / "dangling", true},
        {dir / "new.csv", dir / "other.csv", false},
        {dir / "new.csv", dir / "x.csv", false},  // one exists
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zantroc::Same_file(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(zantroc::Same_file(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}

TEST(OutputFile, ANameOfAnOpenDescriptor) {
    Temp_folder dir;
    Put(dir / "a", "a");
    Put(dir / "b", "b");
    const int fd = open((dir / "a").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(zantroc::Names_descriptor(dir / "a", fd));
    EXPECT_FALSE(zantroc::Names_descriptor(dir / "b", fd));
    EXPECT_FALSE(zantroc::Names_descriptor(dir / "none", fd));
    close(fd);
}

// A child opens two files (one replacing an existing target), writes part of
// them, tells the parent, and waits; the parent sends the signal.
class SignalDuringAWrite : public testing::TestWithParam<int> {};

TEST_P(SignalDuringAWrite, RemovesTheTemporariesAndEndsByTheSameSignal) {
    const int sig = GetParam();
    Temp_folder dir;
    Put(dir / "old.csv", "old", 0600);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        zantroc::Remove_temporaries_on_signals();
        Output_file a, b;
        std::string error;
        if (!Ok(a.Open(dir / "old.csv"), error) || !Ok(b.Open(dir / "new.png"), error)) _exit(20);
        if (!Ok(a.Write("half"), error) || !Ok(b.Write("half"), error)) _exit(21);
        const char c = 'r';
        if (write(ready[1], &c, 1) != 1) _exit(22);
        for (;;) pause();
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    EXPECT_EQ(dir.Files().size(), 3u);  // the target and two temporary files
    kill(pid, sig);
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st)) << st;
    EXPECT_EQ(WTERMSIG(st), sig);
    EXPECT_EQ(dir.Files(), std::set<std::string>{"old.csv"});
    EXPECT_EQ(Read_file(dir / "old.csv"), "old");
    EXPECT_EQ(Mode(dir / "old.csv"), 0600u);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringAWrite, testing::Values(SIGINT, SIGTERM, SIGHUP));

// A signal that arrives while files replace their targets waits until they
// all have: then the process ends by it, with both targets replaced.
TEST(OutputFile, ASignalDuringTheCommitsWaitsForTheirEnd) {
    Temp_folder dir;
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        close(go[1]);
        zantroc::Remove_temporaries_on_signals();
        Output_file a, b;
        std::string error;
        if (!Ok(a.Open(dir / "a.csv"), error) || !Ok(b.Open(dir / "b.png"), error)) _exit(20);
        if (!Ok(a.Write("A"), error) || !Ok(b.Write("B"), error)) _exit(21);
        {
            const zantroc::Signals_deferred hold;
            char c = 'r';
            if (write(ready[1], &c, 1) != 1) _exit(22);
            // The parent has sent the signal before it writes here; the
            // handler ran before this read returned, and deferred it.
            if (read(go[0], &c, 1) != 1) _exit(23);
            if (!Ok(a.Commit(), error) || !Ok(b.Commit(), error)) _exit(24);
        }
        _exit(25);  // not reached: the signal ends the process
    }
    close(ready[1]);
    close(go[0]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    kill(pid, SIGTERM);
    ASSERT_EQ(write(go[1], &c, 1), 1);
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st)) << (WIFEXITED(st) ? WEXITSTATUS(st) : -1);
    EXPECT_EQ(WTERMSIG(st), SIGTERM);
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"a.csv", "b.png"}));
    EXPECT_EQ(Read_file(dir / "a.csv"), "A");
    EXPECT_EQ(Read_file(dir / "b.png"), "B");
    close(ready[0]);
    close(go[1]);
}

// A signal the process ignored at start stays ignored.
TEST(OutputFile, AnIgnoredSignalStaysIgnored) {
    const int st = In_child([] {
        signal(SIGHUP, SIG_IGN);
        zantroc::Remove_temporaries_on_signals();
        raise(SIGHUP);
        _exit(7);
    });
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 7);
}

// Closed standard descriptors are held: a file opened next does not take
// their numbers, and a write to one fails with EBADF.
TEST(StandardDescriptors, ClosedOnesAreHeldByAPlaceholderThatRefusesWrites) {
    const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {1, 2}, {0, 1, 2}};
    for (const auto& closed : cases) {
        const int st = In_child([&] {
            for (int fd : closed) close(fd);
            zantroc::Hold_standard_descriptors();
            const int file = open("/dev/zero", O_RDONLY);
            if (file <= 2) _exit(30);
            for (int fd : closed) {
                if (fcntl(fd, F_GETFD) == -1) _exit(31);
                errno = 0;
                if (write(fd, "x", 1) != -1 || errno != EBADF) _exit(32);
            }
            _exit(0);
        });
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), 0) << "closed: " << closed.size() << " starting with " << closed[0];
    }
}

TEST(StandardDescriptors, OpenOnesAreLeftAlone) {
    struct stat before[3], after[3];
    for (int fd = 0; fd < 3; ++fd) ASSERT_EQ(fstat(fd, &before[fd]), 0);
    zantroc::Hold_standard_descriptors();
    for (int fd = 0; fd < 3; ++fd) {
        ASSERT_EQ(fstat(fd, &after[fd]), 0);
        EXPECT_EQ(before[fd].st_ino, after[fd].st_ino);
        EXPECT_EQ(before[fd].st_dev, after[fd].st_dev);
    }
}

}  // namespace
