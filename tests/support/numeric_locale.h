// SPDX-License-Identifier: GPL-3.0-or-later
// A process LC_NUMERIC whose printf writes another radix character than the
// C locale's point, as Qt's application object or a Python script that sets
// the user's locale leaves it: made for the test with localedef (Debian
// libc-bin and locales) in the test's folder, in effect while the object
// lives; the C locale and LOCPATH come back however the test ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <string>

#include "temp_folder.h"

namespace zantroc_test {

class Numeric_locale {
public:
    // `radix` as localedef names a character (<U002C>, a comma), in the
    // character map `charmap` (UTF-8 for a radix of several bytes).
    Numeric_locale(const std::string& name, const std::string& radix, const std::string& charmap = "ANSI_X3.4-1968")
        : dir_("zantroc-locale") {
        const char* locpath = std::getenv("LOCPATH");
        had_locpath_ = locpath != nullptr;
        if (locpath) locpath_ = locpath;
        numeric_ = std::setlocale(LC_NUMERIC, nullptr);
        {
            std::ofstream source(dir_ / (name + ".src"));
            source << "LC_NUMERIC\ndecimal_point \"" << radix << "\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n";
        }
        const std::string make =
            "localedef -c -i '" + dir_ / (name + ".src") + "' -f " + charmap + " '" + dir_ / name + "' >/dev/null 2>&1";
        // localedef says, and exits 1, that the other categories are missing.
        const int made = std::system(make.c_str());
        setenv("LOCPATH", dir_.path().c_str(), 1);
        ok_ = made != -1 && WIFEXITED(made) && WEXITSTATUS(made) <= 1 && std::setlocale(LC_NUMERIC, name.c_str());
        if (!ok_) ADD_FAILURE() << "cannot make the locale " << name << " with localedef (Debian libc-bin, locales)";
    }
    ~Numeric_locale() {
        std::setlocale(LC_NUMERIC, numeric_.c_str());
        if (had_locpath_) setenv("LOCPATH", locpath_.c_str(), 1);
        else unsetenv("LOCPATH");
    }
    Numeric_locale(const Numeric_locale&) = delete;
    Numeric_locale& operator=(const Numeric_locale&) = delete;

    bool ok() const { return ok_; }
    // What printf("%.1f", 1.5) writes now.
    static std::string One_and_a_half() {
        char shown[16];
        std::snprintf(shown, sizeof shown, "%.1f", 1.5);
        return shown;
    }

private:
    Temp_folder dir_;
    std::string numeric_;
    std::string locpath_;
    bool had_locpath_ = false;
    bool ok_ = false;
};

}  // namespace zantroc_test
