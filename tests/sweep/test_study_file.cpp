// SPDX-License-Identifier: GPL-3.0-or-later
// The study file: a new study leaves the file it replaces untouched until it
// is complete; a run killed at any step of the write protocol is resumed to
// the bytes of an uninterrupted run; --resume compares the whole record; a
// second writer is refused at once.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "study/sweep_csv.h"
#include "sweep/study_file.h"
#include "file_support.h"
#include "temp_folder.h"

namespace zantroc {
namespace {

using zantroc_test::Read_file;

using zantroc_test::Temp_folder;

void Put(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// A study of five combinations over he3, each row telling its combination
// apart by its count of pairs.
struct Study {
    std::vector<Sweep_axis> axes{{"he3", {"0", "1", "2", "3", "4"}, "0:4"}};
    Study_record record{{{"version", "zantroc-sweep 9.9"}, {"--rp-dm", "40"}, {"--sweep he3", "0:4"},
                         {"column", "he3"}, {"column", "Q"}}};

    std::string Row(std::uint64_t c, std::uint64_t salt = 0) const {
        Combination_result r;
        r.pairs = r.not_solved = 10 + c + salt;
        return Sweep_csv_row({axes[0].values[c]}, r);
    }
    std::string Whole(std::uint64_t salt = 0) const {
        std::string s = Sweep_csv_header(axes);
        for (std::uint64_t c = 0; c < 5; ++c) s += Row(c, salt);
        return s;
    }
    // Opens the study and writes its missing rows; the first failure's text,
    // or "".
    std::string Run(const std::string& target, bool resume, std::uint64_t salt = 0) const {
        auto file = Study_file::Open(target, record, axes, 5, resume);
        if (!file) return file.error();
        for (std::uint64_t c = (*file)->Rows_kept(); c < 5; ++c)
            if (auto a = (*file)->Append(Row(c, salt)); !a) return a.error();
        auto done = (*file)->Finish();
        return done ? "" : done.error();
    }
};

// Runs the study in a child process that is killed after the `nth` time it
// reaches `step`. True when it was killed there.
bool Killed_at(const Study& study, const std::string& target, bool resume, Study_step step, int nth) {
    const pid_t pid = fork();
    if (pid == 0) {
        int seen = 0;
        Study_file::after_step = [&](Study_step s) {
            if (s == step && ++seen == nth) raise(SIGKILL);
        };
        study.Run(target, resume);
        _exit(0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
}

TEST(StudyFile, ANewStudyReplacesTheFileOnlyWhenComplete) {
    Temp_folder dir;
    const Study study;
    const std::string csv = dir / "s.csv";
    Put(csv, "an earlier study\r\n");
    auto file = Study_file::Open(csv, study.record, study.axes, 5, false);
    ASSERT_TRUE(file) << file.error();
    for (std::uint64_t c = 0; c < 4; ++c) ASSERT_TRUE((*file)->Append(study.Row(c)));
    EXPECT_EQ(Read_file(csv), "an earlier study\r\n");
    EXPECT_EQ(Read_file(csv + ".partial"), study.Whole().substr(0, study.Whole().size() - study.Row(4).size()));
    ASSERT_TRUE((*file)->Append(study.Row(4)));
    ASSERT_TRUE((*file)->Finish());
    file->reset();
    EXPECT_EQ(Read_file(csv), study.Whole());
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"s.csv", "s.csv.study"}));
    // The record stays with the complete study: resumed, it is the same
    // study and nothing is done.
    auto again = Study_file::Open(csv, study.record, study.axes, 5, true);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ((*again)->Rows_kept(), 5u);
    std::vector<std::string> kept;
    ASSERT_TRUE((*again)->Read_kept_rows([&](std::string_view l) { kept.emplace_back(l); }));
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_EQ(kept[4] + "\r\n", study.Row(4));
    ASSERT_TRUE((*again)->Finish());
    EXPECT_EQ(Read_file(csv), study.Whole());
}

// A kill at each step of the protocol, over an earlier complete study of
// other rows: the earlier file stays whole until the rename, and --resume
// ends with the bytes of the uninterrupted run, leaving only the study and
// its record.
TEST(StudyFile, AKillAtEachStepIsResumedToTheUninterruptedBytes) {
    const Study study;
    const struct {
        Study_step step;
        int nth;
    } cases[] = {
        {Study_step::Record_written, 1}, {Study_step::Header_written, 1}, {Study_step::Row_appended, 1},
        {Study_step::Row_appended, 3},   {Study_step::Row_appended, 5},   {Study_step::Record_sealed, 1},
        {Study_step::File_replaced, 1},  {Study_step::Record_completed, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.step)) + " #" + std::to_string(c.nth));
        Temp_folder dir;
        const std::string csv = dir / "s.csv";
        Study earlier_study = study;
        earlier_study.record.entries[1].second = "45";
        ASSERT_EQ(earlier_study.Run(csv, false, 100), "");
        const std::string earlier = Read_file(csv);
        ASSERT_TRUE(Killed_at(study, csv, false, c.step, c.nth));
        const bool replaced = c.step == Study_step::File_replaced || c.step == Study_step::Record_completed;
        EXPECT_EQ(Read_file(csv), replaced ? study.Whole() : earlier);
        ASSERT_EQ(study.Run(csv, true), "");
        EXPECT_EQ(Read_file(csv), study.Whole());
        EXPECT_EQ(dir.Files(), (std::set<std::string>{"s.csv", "s.csv.study"}));
        // The record now says the file is complete: one more --resume keeps
        // it, and the earlier study's options are refused.
        auto again = Study_file::Open(csv, study.record, study.axes, 5, true);
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ((*again)->Rows_kept(), 5u);
        again->reset();
        EXPECT_NE(earlier_study.Run(csv, true).find("--rp-dm=40 there, --rp-dm=45 here"), std::string::npos);
    }
}

// A torn last row, as a write cut short leaves it, is dropped and written
// again.
TEST(StudyFile, ATornRowIsWrittenAgain) {
    Temp_folder dir;
    const Study study;
    const std::string csv = dir / "s.csv";
    ASSERT_TRUE(Killed_at(study, csv, false, Study_step::Row_appended, 2));
    std::ofstream(csv + ".partial", std::ios::binary | std::ios::app) << study.Row(2).substr(0, 7);
    ASSERT_EQ(study.Run(csv, true), "");
    EXPECT_EQ(Read_file(csv), study.Whole());
}

// --resume compares the whole record: any option, the program's version, a
// column; refused with what differs, every file left as it was.
TEST(StudyFile, AStudyOfAnotherRecordIsNotResumed) {
    const Study study;
    auto with = [&](std::size_t k, const std::string& value) {
        Study s = study;
        s.record.entries[k].second = value;
        return s;
    };
    Study more = study;
    more.record.entries.emplace_back("column", "Pe_plant");
    const struct {
        Study other;
        const char* why;
    } cases[] = {
        {with(1, "45"), "a study of other options (--rp-dm=40 there, --rp-dm=45 here)"},
        {with(1, ""), "a study of other options (--rp-dm=40 there, no --rp-dm here)"},
        {with(0, "zantroc-sweep 10.0"), "a study of another program (zantroc-sweep 9.9 there, zantroc-sweep 10.0 here)"},
        {with(4, "Q (ratio)"), "a study of other columns (Q there, Q (ratio) here)"},
        {more, "a study of other columns (nothing there, Pe_plant here)"},
    };
    for (bool under_way : {true, false}) {
        Temp_folder dir;
        const std::string csv = dir / "s.csv";
        if (under_way) ASSERT_TRUE(Killed_at(study, csv, false, Study_step::Row_appended, 2));
        else ASSERT_EQ(study.Run(csv, false), "");
        // Every file but the lock of the killed run, which the next run removes.
        auto contents = [&] {
            std::vector<std::string> all;
            for (const std::string& f : dir.Files())
                if (f[0] != '.') all.push_back(f + ":" + Read_file(dir / f));
            return all;
        };
        const std::vector<std::string> before = contents();
        for (const auto& c : cases) {
            EXPECT_EQ(c.other.Run(csv, true), "cannot resume " + csv + ": " + c.why) << under_way;
            EXPECT_EQ(contents(), before);
        }
    }
}

// What the record vouches for cannot be edited past: the record itself
// (its checksum), the rows under way it vouches for and the complete file.
// Each edit is refused on --resume with what does not match, every file left
// as it was; a new study (no --resume) replaces them all.
TEST(StudyFile, AnEditedRecordOrStudyIsNotResumed) {
    const Study study;
    Study other = study;
    other.record.entries[1].second = "45";
    const auto every_row = Study_file::vouch_every;
    Study_file::vouch_every = std::chrono::milliseconds(0);
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // Killed once its third row is appended and before the record vouches
    // for it: the record vouches for the header and two rows.
    const std::string vouched = std::to_string(Sweep_csv_header(study.axes).size() + study.Row(0).size() + study.Row(1).size());
    const std::string whole = std::to_string(study.Whole().size());
    const struct {
        bool under_way;
        std::string file;  // the file edited: ".study", ".partial" or ""
        std::function<std::string(const std::string&)> edit;
        bool other_study;  // resumed with the options the edited record names
        std::string why;
    } cases[] = {
        {true, ".study", [&](const std::string& t) { return replaced(t, "--rp-dm=40", "--rp-dm=45"); }, true,
         "its study record S.study does not match its checksum (it was changed after it was written)"},
        {false, ".study", [&](const std::string& t) { return replaced(t, "--rp-dm=40", "--rp-dm=45"); }, true,
         "its study record S.study does not match its checksum (it was changed after it was written)"},
        {true, ".study", [&](const std::string& t) { return t.substr(0, t.rfind("# checksum ")); }, false,
         "its study record S.study does not match its checksum (it was changed after it was written)"},
        {true, ".partial", [&](const std::string& t) { return replaced(t, ",11,", ",19,"); }, false,
         "its rows under way (S.partial) were changed: their first " + vouched +
             " bytes do not match the checksum its record vouches for"},
        {true, ".partial", [&](const std::string& t) { return t.substr(0, std::stoul(vouched) - 1); }, false,
         "its rows under way (S.partial) hold " + std::to_string(std::stoul(vouched) - 1) +
             " bytes where its record vouches for " + vouched},
        {false, "", [&](const std::string& t) { return replaced(t, ",11,", ",19,"); }, false,
         "it was changed: its " + whole + " bytes do not match the checksum its record vouches for"},
        {false, "", [&](const std::string& t) { return t + "4,\r\n"; }, false,
         "it holds " + std::to_string(study.Whole().size() + 4) + " bytes where its record vouches for " + whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Temp_folder dir;
        const std::string csv = dir / "s.csv", edited = csv + c.file;
        if (c.under_way) ASSERT_TRUE(Killed_at(study, csv, false, Study_step::Row_appended, 3));
        else ASSERT_EQ(study.Run(csv, false), "");
        Put(edited, c.edit(Read_file(edited)));
        auto contents = [&] {
            std::vector<std::string> all;
            for (const std::string& f : dir.Files())
                if (f[0] != '.') all.push_back(f + ":" + Read_file(dir / f));
            return all;
        };
        const std::vector<std::string> before = contents();
        std::string why = c.why;
        for (std::size_t at; (at = why.find("S.")) != std::string::npos;) why.replace(at, 1, csv);
        EXPECT_EQ((c.other_study ? other : study).Run(csv, true), "cannot resume " + csv + ": " + why);
        EXPECT_EQ(contents(), before);
        ASSERT_EQ(study.Run(csv, false), "");
        EXPECT_EQ(Read_file(csv), study.Whole());
        EXPECT_EQ(dir.Files(), (std::set<std::string>{"s.csv", "s.csv.study"}));
    }
    Study_file::vouch_every = every_row;
}

// The rows the record vouches for, at each kill after one was vouched: the
// resumed study is the uninterrupted one.
TEST(StudyFile, AKillAfterRowsAreVouchedIsResumed) {
    const Study study;
    const auto every_row = Study_file::vouch_every;
    Study_file::vouch_every = std::chrono::milliseconds(0);
    for (int nth : {1, 3, 5}) {
        Temp_folder dir;
        const std::string csv = dir / "s.csv";
        ASSERT_TRUE(Killed_at(study, csv, false, Study_step::Rows_vouched, nth));
        ASSERT_EQ(study.Run(csv, true), "");
        EXPECT_EQ(Read_file(csv), study.Whole());
    }
    Study_file::vouch_every = every_row;
}

TEST(StudyFile, RefusedFiles) {
    Temp_folder dir;
    const Study study;
    const std::string csv = dir / "s.csv", bare = dir / "bare.csv", folder_record = dir / "f.csv";
    Put(bare, study.Whole());  // a study with no record
    Put(folder_record, study.Whole());
    ASSERT_EQ(mkdir((folder_record + ".study").c_str(), 0755), 0);
    Put(dir / "x.csv.study", "my notes\n");
    ASSERT_EQ(mkdir((dir / "d.csv").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "p.csv.partial").c_str(), 0755), 0);
    ASSERT_EQ(symlink("loop-b.csv", (dir / "loop-a.csv").c_str()), 0);
    ASSERT_EQ(symlink("loop-a.csv", (dir / "loop-b.csv").c_str()), 0);
    const struct {
        std::string target;
        bool resume;
        std::string error;
    } cases[] = {
        {bare, true, "cannot resume " + bare + ": it has no record of its study (" + bare + ".study)"},
        {folder_record, false, "cannot write " + folder_record + ": its study record " + folder_record +
                                   ".study is not a regular file"},
        {folder_record, true, "cannot write " + folder_record + ": its study record " + folder_record +
                                  ".study is not a regular file"},
        {dir / "x.csv", false, "cannot write " + (dir / "x.csv") + ": " + (dir / "x.csv.study") +
                                   " is not a study record of zantroc-sweep"},
        {dir / "d.csv", false, "cannot write " + (dir / "d.csv") + ": it is a directory"},
        {dir / "p.csv", true, "cannot write " + (dir / "p.csv") + ": " + (dir / "p.csv.partial") + " is not a regular file"},
        {dir / "no/s.csv", false, "cannot write " + (dir / "no/s.csv") + ": Fichier introuvable"},
        // A loop of links: the system's reason, as for any output file.
        {dir / "loop-a.csv", false, "cannot write " + (dir / "loop-a.csv") + ": Erreur E/S 40"},
        {dir / "loop-a.csv", true, "cannot write " + (dir / "loop-a.csv") + ": Erreur E/S 40"},
    };
    for (const auto& c : cases) EXPECT_EQ(study.Run(c.target, c.resume), c.error);
    EXPECT_EQ(Read_file(bare), study.Whole());
    EXPECT_EQ(Read_file(dir / "x.csv.study"), "my notes\n");
    EXPECT_EQ(dir.Files(),
              (std::set<std::string>{"bare.csv", "f.csv", "f.csv.study", "x.csv.study", "d.csv", "p.csv.partial",
                                     "loop-a.csv", "loop-b.csv"}));
}

// The descriptor of `name` open in this process, or -1.
int Descriptor_of(const std::string& name) {
    const std::string wanted = std::filesystem::canonical(name).string();
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(e.path(), ec);
        if (!ec && target == wanted) return std::stoi(e.path().filename().string());
    }
    return -1;
}

// A row that cannot be written (the disk full, the descriptor no longer open
// for writing) ends the study with the file named and the reason, the file
// it would replace untouched; the rows written before are resumed from.
TEST(StudyFile, ARowThatCannotBeWrittenIsAnErrorNamingTheFile) {
    const Study study;
    const struct {
        const char* device;
        int flags;
        const char* reason;
    } cases[] = {
        {"/dev/full", O_WRONLY, "Disque plein"},
        {"/dev/null", O_RDONLY, "Erreur E/S 105"},
    };
    for (const auto& c : cases) {
        Temp_folder dir;
        const std::string csv = dir / "s.csv";
        Put(csv, "an earlier study\r\n");
        auto file = Study_file::Open(csv, study.record, study.axes, 5, false);
        ASSERT_TRUE(file) << file.error();
        ASSERT_TRUE((*file)->Append(study.Row(0)));
        ASSERT_TRUE((*file)->Append(study.Row(1)));
        const int fd = Descriptor_of(csv + ".partial");
        ASSERT_GE(fd, 0);
        const int device = open(c.device, c.flags | O_CLOEXEC);
        ASSERT_GE(device, 0);
        ASSERT_EQ(dup2(device, fd), fd);
        close(device);
        const auto failed = (*file)->Append(study.Row(2));
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), "cannot write " + csv + ": " + c.reason) << c.device;
        file->reset();
        EXPECT_EQ(Read_file(csv), "an earlier study\r\n");
        auto resumed = Study_file::Open(csv, study.record, study.axes, 5, true);
        ASSERT_TRUE(resumed) << resumed.error();
        EXPECT_EQ((*resumed)->Rows_kept(), 2u) << c.device;
        resumed->reset();
        ASSERT_EQ(study.Run(csv, true), "");
        EXPECT_EQ(Read_file(csv), study.Whole());
    }
}

// While a run writes a study, a second one is refused at once, with or
// without --resume; the first goes on to the end undisturbed.
TEST(StudyFile, ASecondWriterIsRefusedAtOnce) {
    Temp_folder dir;
    const Study study;
    const std::string csv = dir / "s.csv";
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        const int status = [&] {
            auto file = Study_file::Open(csv, study.record, study.axes, 5, false);
            if (!file) return 10;
            char c = 'r';
            if (!(*file)->Append(study.Row(0)) || write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) return 11;
            for (std::uint64_t k = 1; k < 5; ++k)
                if (!(*file)->Append(study.Row(k))) return 12;
            return (*file)->Finish() ? 0 : 13;
        }();
        _exit(status);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    for (bool resume : {false, true}) {
        Study other = study;
        EXPECT_EQ(other.Run(csv, resume, 7), "cannot write " + csv + ": another run is writing it");
    }
    ASSERT_EQ(write(go[1], &c, 1), 1);
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(Read_file(csv), study.Whole());
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"s.csv", "s.csv.study"}));
}

}  // namespace
}  // namespace zantroc
