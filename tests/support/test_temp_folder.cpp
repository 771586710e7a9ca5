// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' temporary folder: a folder that cannot be made fails the test
// with the reason, and everything made in it goes with it, but nothing it
// only points to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "file_support.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using zantroc_test::Temp_folder;

TEST(TempFolder, AFolderThatCannotBeMadeIsAFailureGivingTheReason) {
    const Temp_folder outer("zantroc-temp-folder");
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // cases use it as a parent.
    std::ofstream(outer / "plain") << "a file, not a folder";
    const struct {
        std::string parent, reason;
    } cases[] = {
        {outer / "gone", "No such file or directory"},
        {outer / "plain", "Not a directory"},
    };
    for (const auto& c : cases) {
        try {
            // Neither parent can hold a folder: "gone" was never created and "plain" is a regular
            // file, so the constructor has to throw and the line after it must not be reached.
            const Temp_folder t("inner", c.parent);
            ADD_FAILURE() << "made " << t.path() << " in " << c.parent;
        } catch (const std::runtime_error& e) {
            // The XXXXXX stays literal in the message, as no name was ever filled in.
            EXPECT_EQ(std::string(e.what()),
                      "cannot make a temporary folder " + c.parent + "/inner-XXXXXX: " + c.reason);
        }
    }
}

TEST(TempFolder, IsNewAndPrivateAndGoesWithEverythingInIt) {
    // Declared before the inner scope so that it outlives a and b; the links made below point into
    // it.
    const Temp_folder outside("zantroc-temp-folder");
    std::ofstream(outside / "kept") << "kept";
    std::string path;
    {
        const Temp_folder a("zantroc-temp-folder"), b("zantroc-temp-folder");
        path = a.path();
        EXPECT_NE(a.path(), b.path());
        // Searching backwards from position 0 can match only there, so this tests for a prefix.
        EXPECT_EQ(path.rfind(testing::TempDir(), 0), 0u) << path;
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask drops the file type but keeps the setuid, setgid and sticky bits, so those must
        // be clear too.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_TRUE(a.Files().empty());

        ASSERT_TRUE(fs::create_directories(a / "sub/deeper"));
        std::ofstream(a / ".hidden") << "h";
        std::ofstream(a / "sub/deeper/file") << "f";
        fs::create_symlink(outside.path(), a / "to-outside");
        fs::create_symlink(outside / "kept", a / "sub/to-kept");
        // Direct entries only, hidden ones included: sub/deeper is not listed.
        EXPECT_EQ(a.Files(), (std::set<std::string>{".hidden", "sub", "to-outside"}));
        EXPECT_EQ(a.Files("sub"), (std::set<std::string>{"deeper", "to-kept"}));
    }
    // symlink_status does not follow links, so even a dangling link left at path would fail this.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    // The links went, not what they named.
    EXPECT_EQ(zantroc_test::Read_file(outside / "kept"), "kept");
}

}  // namespace
