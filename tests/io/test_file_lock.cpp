// SPDX-License-Identifier: GPL-3.0-or-later
// The lock of a file written: one file is one lock whatever name reaches it
// (the name itself, a symlink, a hard link, a path through a symlinked
// folder), two files are two locks, and nothing of a lock is left once it
// is released.
#include "io/file_lock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "io/output_file.h"
#include "temp_folder.h"

namespace {

using zantroc::File_lock;
using zantroc::Reached_file;
using zantroc_test::Temp_folder;

void Put(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
}

// Takes the lock of `name` as the programs do: on the file it reaches.
zantroc::Expected<File_lock> Take(const std::string& name) { return File_lock::Take(Reached_file(name), name); }

struct Lock_case {
    const char* what;
    std::function<void(const Temp_folder&)> make;  // the files, in a fresh folder
    const char* first;
    const char* second;
    bool one_file;  // the second name reaches the first's file: refused
};

TEST(FileLock, OneFileByAnyNameIsOneLock) {
    const std::vector<Lock_case> cases{
        {"the same name", [](const Temp_folder& d) { Put(d / "f.csv", "x\n"); }, "f.csv", "f.csv", true},
        {"the same name, no file yet", [](const Temp_folder&) {}, "f.csv", "f.csv", true},
        {"a symlink", [](const Temp_folder& d) {
             Put(d / "f.csv", "x\n");
             ASSERT_EQ(symlink("f.csv", (d / "l.csv").c_str()), 0);
         }, "f.csv", "l.csv", true},
        {"a symlink to a file not made yet", [](const Temp_folder& d) {
             ASSERT_EQ(symlink("f.csv", (d / "l.csv").c_str()), 0);
         }, "l.csv", "f.csv", true},
        {"a hard link in the same folder", [](const Temp_folder& d) {
             Put(d / "f.csv", "x\n");
             ASSERT_EQ(link((d / "f.csv").c_str(), (d / "h.csv").c_str()), 0);
         }, "f.csv", "h.csv", true},
        {"a hard link in another folder, taken first", [](const Temp_folder& d) {
             Put(d / "f.csv", "x\n");
             ASSERT_EQ(mkdir((d / "sub").c_str(), 0700), 0);
             ASSERT_EQ(link((d / "f.csv").c_str(), (d / "sub/h.csv").c_str()), 0);
         }, "sub/h.csv", "f.csv", true},
        {"a path through a symlinked folder, no file yet", [](const Temp_folder& d) {
             ASSERT_EQ(mkdir((d / "sub").c_str(), 0700), 0);
             ASSERT_EQ(symlink("sub", (d / "other").c_str()), 0);
         }, "sub/f.csv", "other/f.csv", true},
        {"a path through '..'", [](const Temp_folder& d) {
             Put(d / "f.csv", "x\n");
             ASSERT_EQ(mkdir((d / "sub").c_str(), 0700), 0);
         }, "f.csv", "sub/../f.csv", true},
        {"two files", [](const Temp_folder& d) {
             Put(d / "f.csv", "x\n");
             Put(d / "g.csv", "x\n");
         }, "f.csv", "g.csv", false},
        {"two files, once hard links: a copy now", [](const Temp_folder& d) {
             Put(d / "f.csv", "x\n");
             ASSERT_EQ(link((d / "f.csv").c_str(), (d / "g.csv").c_str()), 0);
             ASSERT_EQ(unlink((d / "g.csv").c_str()), 0);
             Put(d / "g.csv", "x\n");
         }, "f.csv", "g.csv", false},
    };
    for (const Lock_case& c : cases) {
        Temp_folder dir;
        c.make(dir);
        const std::set<std::string> before = dir.Files();
        auto first = Take(dir / c.first);
        ASSERT_TRUE(first) << c.what << ": " << first.error();
        auto second = Take(dir / c.second);
        if (c.one_file) {
            ASSERT_FALSE(second) << c.what;
            EXPECT_EQ(second.error(), "cannot write " + dir / c.second + ": another run is writing it") << c.what;
        } else {
            EXPECT_TRUE(second) << c.what << ": " << second.error();
        }
        // Released, the lock leaves nothing behind, and the file is free
        // under the other name.
        first->Release();
        if (second) second->Release();
        EXPECT_EQ(dir.Files(), before) << c.what;
        auto again = Take(dir / c.second);
        EXPECT_TRUE(again) << c.what << ": " << again.error();
        again->Release();
        EXPECT_EQ(dir.Files(), before) << c.what;
    }
}

// A lock refused leaves the one held as it was: still refusing, by either
// of the file's names.
TEST(FileLock, ARefusalLeavesTheHolderLocked) {
    Temp_folder dir;
    Put(dir / "f.csv", "x\n");
    ASSERT_EQ(link((dir / "f.csv").c_str(), (dir / "h.csv").c_str()), 0);
    auto held = Take(dir / "f.csv");
    ASSERT_TRUE(held) << held.error();
    for (int k = 0; k < 2; ++k)
        for (const char* name : {"h.csv", "f.csv"}) EXPECT_FALSE(Take(dir / name)) << name;
    EXPECT_EQ(dir.Files(), (std::set<std::string>{".f.csv.lock", "f.csv", "h.csv"}));
    // A lock moved is still one lock.
    File_lock moved = std::move(*held);
    EXPECT_FALSE(Take(dir / "h.csv"));
    moved.Release();
    EXPECT_TRUE(Take(dir / "h.csv"));
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"f.csv", "h.csv"}));
}

}  // namespace
