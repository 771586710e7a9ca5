// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh folder for one test's files, removed with everything in it when
// the test ends.
//
// A folder that cannot be made (the temporary folder full, unwritable or
// gone) ends the test that wanted it with a failure giving the reason:
// the constructor throws, and GoogleTest reports the exception's text as a
// failure of the test. A folder that cannot be removed afterwards is a
// failure of the test too, so that a test leaving files it cannot remove is
// seen rather than filling the temporary folder.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zantroc_test {

class Temp_folder {
public:
    // A folder named `prefix` and six random characters in `parent`, by
    // default the tests' temporary folder (TEST_TMPDIR, TMPDIR or /tmp).
    explicit Temp_folder(const std::string& prefix = "zantroc-test", std::string parent = testing::TempDir()) {
        while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
        const std::string pattern = parent + "/" + prefix + "-XXXXXX";
        std::string made = pattern;  // mkdtemp fills in the Xs, even when it fails
        if (mkdtemp(made.data()) == nullptr) {
            const int e = errno;
            throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(e));
        }
        path_ = made;
    }
    ~Temp_folder() {
        std::error_code e;
        std::filesystem::remove_all(path_, e);
        if (e) ADD_FAILURE() << "cannot remove the temporary folder " << path_ << ": " << e.message();
    }
    Temp_folder(const Temp_folder&) = delete;
    Temp_folder& operator=(const Temp_folder&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` in the folder.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Every name in the folder (or in its subfolder `sub`), hidden ones too.
    std::set<std::string> Files(const std::string& sub = "") const {
        std::set<std::string> names;
        if (DIR* d = opendir((sub.empty() ? path_ : path_ + "/" + sub).c_str())) {
            while (const dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
            closedir(d);
        }
        return names;
    }

private:
    std::string path_;
};

}  // namespace zantroc_test
