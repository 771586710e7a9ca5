// SPDX-License-Identifier: GPL-3.0-or-later
// The Debian package as a user gets it: made by cpack from this build,
// unpacked with dpkg-deb into a temporary folder, its zantroc-cli run from
// there.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "cli_runner.h"
#include "reference_run.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using zantroc_test::Run_program;

using zantroc_test::Read_file;

class Package : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = std::make_unique<zantroc_test::Temp_folder>("zantroc-package");
        dir = folder->path();
        const auto made = Run_program({ZANTROC_CPACK, "-G", "DEB", "--config", ZANTROC_BUILD_DIR "/CPackConfig.cmake",
                                       "-B", dir.string()});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        // cpack warns of a maintainer script it was told of but could not find.
        ASSERT_EQ((made.out + made.err).find("missing file"), std::string::npos) << made.out << made.err;
        for (const fs::directory_entry& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".deb") deb = e.path();
        ASSERT_FALSE(deb.empty()) << made.out;
        root = dir / "root";
        const auto unpacked = Run_program({ZANTROC_DPKG_DEB, "-x", deb.string(), root.string()});
        ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    }

    static void TearDownTestSuite() {
        folder.reset();
    }

    void SetUp() override { ASSERT_TRUE(fs::is_directory(root)) << "the package was not made"; }

    static std::string Field(const char* name) {
        auto r = Run_program({ZANTROC_DPKG_DEB, "-f", deb.string(), name});
        EXPECT_EQ(r.status, 0) << r.err;
        while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
        return r.out;
    }

    static inline std::unique_ptr<zantroc_test::Temp_folder> folder;
    static inline fs::path dir, deb, root;
};

TEST_F(Package, IsNamedAfterTheProjectAndItsVersion) {
    EXPECT_EQ(Field("Package"), "zantroc");
    EXPECT_EQ(Field("Version"), ZANTROC_VERSION);
    EXPECT_EQ(deb.filename().string().rfind("zantroc_" ZANTROC_VERSION "_", 0), 0u) << deb;
}

TEST_F(Package, HoldsTheProgramsTheirManPagesAndTheDesktopEntry) {
    std::vector<std::string> files = {"usr/bin/zantroc-cli", "usr/share/man/man1/zantroc-cli.1.gz"};
    if (ZANTROC_HAVE_GUI)
        files.insert(files.end(), {"usr/bin/zantroc", "usr/share/man/man1/zantroc.1.gz",
                                   "usr/share/applications/zantroc.desktop", "usr/lib/zantroc/map/zantroc-map.so"});
    for (const std::string& f : files) EXPECT_TRUE(fs::is_regular_file(root / f)) << f;
    for (const char* program : {"usr/bin/zantroc-cli", "usr/bin/zantroc"}) {
        if (!fs::exists(root / program)) continue;
        EXPECT_NE(fs::status(root / program).permissions() & fs::perms::others_exec, fs::perms::none) << program;
    }
    // Nothing under the build's own folders.
    for (const fs::directory_entry& e : fs::directory_iterator(root)) EXPECT_EQ(e.path().filename(), "usr");
}

TEST_F(Package, DeclaresTheLibrariesItsProgramsNeed) {
    const std::string depends = Field("Depends");
    std::set<std::string> named;
    const std::regex package(R"((?:^|, )([a-z0-9][a-z0-9.+-]*))");
    for (std::sregex_iterator i(depends.begin(), depends.end(), package), end; i != end; ++i) named.insert((*i)[1]);
    std::vector<std::string> expected = {"libc6", "libstdc++6"};
    if (ZANTROC_HAVE_GUI) expected.insert(expected.end(), {"libqt6core6", "libqt6gui6", "libqt6widgets6"});
    for (const std::string& p : expected) {
        // Debian may name a library's package with a suffix (libqt6core6t64).
        bool found = false;
        for (const std::string& n : named) found = found || n.rfind(p, 0) == 0;
        EXPECT_TRUE(found) << p << " in " << depends;
    }
    if (ZANTROC_HAVE_GUI) {
        EXPECT_NE(depends.find("libqcustomplot"), std::string::npos) << depends;
    }
}

TEST_F(Package, ItsZantrocCliRunsOnePoint) {
    std::vector<std::string> args{(root / "usr/bin/zantroc-cli").string()};
    args.insert(args.end(), zantroc_test::One_point_arguments.begin(), zantroc_test::One_point_arguments.end());
    const auto r = Run_program(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, zantroc_test::One_point_output);
}

// Its map is drawn by the map module of the package, found beside the
// program.
TEST_F(Package, ItsZantrocCliDrawsTheQMap) {
    if (!ZANTROC_HAVE_GUI) GTEST_SKIP() << "built without the map (ZANTROC_BUILD_GUI off)";
    const std::string map = (dir / "one.png").string();
    std::vector<std::string> args{(root / "usr/bin/zantroc-cli").string()};
    args.insert(args.end(), zantroc_test::One_point_arguments.begin(), zantroc_test::One_point_arguments.end());
    args.insert(args.end(), {"--map", map});
    const auto r = Run_program(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, zantroc_test::One_point_output);
    EXPECT_EQ(Read_file(map).substr(1, 3), "PNG");
}

// The version is written once, in the project: the package, every program's
// --version and every man page's title line carry it.
TEST_F(Package, EveryProgramAndManPageCarriesTheProjectVersion) {
    std::size_t pages = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(root / "usr/share/man/man1")) {
        const auto unzipped = Run_program({ZANTROC_GZIP, "-dc", e.path().string()});
        ASSERT_EQ(unzipped.status, 0) << unzipped.err;
        const std::size_t th = unzipped.out.find(".TH ");
        ASSERT_NE(th, std::string::npos) << e.path() << " has no title line";
        const std::string title = unzipped.out.substr(th, unzipped.out.find('\n', th) - th);
        EXPECT_NE(title.find(" \"Zantroc " ZANTROC_VERSION "\" "), std::string::npos) << e.path() << ": " << title;
        ++pages;
    }
    EXPECT_GE(pages, ZANTROC_HAVE_GUI ? 3u : 2u);
    for (const fs::directory_entry& e : fs::directory_iterator(root / "usr/bin")) {
        const std::string name = e.path().filename().string();
        const auto version = Run_program({e.path().string(), "--version"});
        EXPECT_EQ(version.status, 0) << name << ": " << version.err;
        // The first line; a build may say more about itself on the lines after it.
        EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1), name + " " ZANTROC_VERSION "\n");
    }
}

// lintian, Debian's checker, finds nothing to warn of, nor an information
// tag of hardening (stack protector, fortified calls, bind-now) or of the
// desktop entry.
TEST_F(Package, LintianAcceptsIt) {
    const auto r = Run_program({ZANTROC_LINTIAN, "--info", "--display-info", "--no-tag-display-limit", deb.string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::istringstream lines(r.out);
    std::size_t tags = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) {
            ADD_FAILURE() << line;
            ++tags;
        }
        if (line.rfind("I: ", 0) == 0 && (line.find(" hardening-") != std::string::npos ||
                                          line.find(" desktop-entry-") != std::string::npos)) {
            ADD_FAILURE() << line;
            ++tags;
        }
    }
    EXPECT_EQ(tags, 0u) << r.out;
}

// The description names every program of the package, and the Python package
// when there is one.
TEST_F(Package, ItsDescriptionNamesEveryProgramAndThePythonPackage) {
    const std::string description = Field("Description");
    std::size_t programs = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(root / "usr/bin")) {
        EXPECT_NE(description.find("\n  - " + e.path().filename().string() + ", "), std::string::npos)
            << e.path().filename() << " in\n" << description;
        ++programs;
    }
    EXPECT_GE(programs, ZANTROC_HAVE_GUI ? 3u : 2u);
    EXPECT_EQ(description.find("\n  - the Python 3 package zantroc: ") != std::string::npos, bool(ZANTROC_HAVE_PYTHON))
        << description;
    std::istringstream lines(description);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    // mpirun, for zantroc-sweep's ranks.
    EXPECT_EQ(Field("Suggests"), ZANTROC_HAVE_MPI ? "openmpi-bin" : "");
}

// The Python package is in Debian's folder of the system's packages, byte-
// compiled by postinst and cleaned by prerm; no other maintainer script (no
// ldconfig: the modules under lib/ are no libraries of the linker's path).
TEST_F(Package, ItsMaintainerScriptsOnlyCompileAndCleanThePythonPackage) {
    const fs::path control = dir / "control";
    const auto r = Run_program({ZANTROC_DPKG_DEB, "-e", deb.string(), control.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(control)) names.insert(e.path().filename().string());
    std::set<std::string> expected = {"control", "md5sums"};
    if (ZANTROC_HAVE_PYTHON) {
        expected.insert({"postinst", "prerm"});
        EXPECT_TRUE(fs::is_regular_file(root / "usr/lib/python3/dist-packages/zantroc/__init__.py"));
        EXPECT_NE(Read_file((control / "postinst").string()).find("\n\tpy3compile -p zantroc\n"), std::string::npos);
        EXPECT_NE(Read_file((control / "prerm").string()).find("\n\tpy3clean -p zantroc\n"), std::string::npos);
    }
    EXPECT_EQ(names, expected);
}

// The documents Debian asks of every package: the copyright in its machine-
// readable form (the licence GPL-3 or later), and the changelog, whose latest
// entry is of this version.
TEST_F(Package, HoldsItsCopyrightAndAChangelogOfItsVersion) {
    const std::string copyright = Read_file((root / "usr/share/doc/zantroc/copyright").string());
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
    // GPL-3 or later, as QCustomPlot, which the programs link, asks; the text is
    // the system's own.
    EXPECT_NE(copyright.find("\nFiles: *\nCopyright: "), std::string::npos);
    EXPECT_NE(copyright.find("\nLicense: GPL-3+\n This program is free software"), std::string::npos);
    EXPECT_NE(copyright.find("\"/usr/share/common-licenses/GPL-3\""), std::string::npos);
    const auto changelog = Run_program({ZANTROC_GZIP, "-dc", (root / "usr/share/doc/zantroc/changelog.gz").string()});
    ASSERT_EQ(changelog.status, 0) << changelog.err;
    EXPECT_EQ(changelog.out.substr(0, changelog.out.find('\n')), "zantroc (" ZANTROC_VERSION ") unstable; urgency=medium");
}

// Every page has examples, and its SEE ALSO names every other program of the
// package.
TEST_F(Package, EveryManPageHasExamplesAndSeesEveryOtherProgram) {
    const auto section = [](const std::string& page, const std::string& name) {
        const std::size_t from = page.find("\n.SH " + name + "\n");
        if (from == std::string::npos) return std::string();
        const std::size_t body = from + name.size() + 6;
        return page.substr(body, page.find("\n.SH ", body) - body);
    };
    std::vector<std::string> programs;
    for (const fs::directory_entry& e : fs::directory_iterator(root / "usr/bin")) programs.push_back(e.path().filename());
    for (const std::string& program : programs) {
        const fs::path gz = root / "usr/share/man/man1" / (program + ".1.gz");
        const auto unzipped = Run_program({ZANTROC_GZIP, "-dc", gz.string()});
        ASSERT_EQ(unzipped.status, 0) << program << ": " << unzipped.err;
        // In the page a dash is written \-; read as the reader sees it.
        std::string page;
        for (std::size_t i = 0; i < unzipped.out.size(); ++i)
            if (!(unzipped.out[i] == '\\' && i + 1 < unzipped.out.size() && unzipped.out[i + 1] == '-')) page += unzipped.out[i];
        EXPECT_NE(section(page, "EXAMPLES").find(program), std::string::npos) << program << ": no example runs it";
        const std::string see_also = section(page, "SEE ALSO");
        for (const std::string& other : programs) {
            if (other == program) continue;
            EXPECT_NE(see_also.find(".BR " + other + " (1)"), std::string::npos) << program << "(1) omits " << other;
        }
    }
}

// Every example is a command that runs as typed into a shell: a requirement
// such as Q>=1 outside quotes would be read as a redirection to a file "=1".
TEST_F(Package, EveryManPageExampleRunsAsTypedInAShell) {
    for (const fs::directory_entry& e : fs::directory_iterator(root / "usr/share/man/man1")) {
        const auto unzipped = Run_program({ZANTROC_GZIP, "-dc", e.path().string()});
        ASSERT_EQ(unzipped.status, 0) << e.path() << ": " << unzipped.err;
        std::istringstream page(unzipped.out);
        std::size_t checked = 0;
        for (std::string line; std::getline(page, line);) {
            if (line.rfind(".B zantroc", 0) != 0) continue;
            // The shell's view of the line: \(aq is the apostrophe typed.
            std::string typed;
            for (std::size_t i = 2; i < line.size(); ++i) {
                if (line.compare(i, 4, "\\(aq") == 0) typed += '\'', i += 3;
                else if (line.compare(i, 2, "\\-") == 0) typed += '-', ++i;
                else typed += line[i];
            }
            char quote = 0;
            for (std::size_t i = 0; i < typed.size(); ++i) {
                const char c = typed[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '\'' || c == '"') {
                    quote = c;
                } else {
                    EXPECT_FALSE((c == '<' || c == '>') && i + 1 < typed.size() && typed[i + 1] == '=')
                        << e.path().filename() << ": '" << typed << "' redirects to a file";
                }
            }
            EXPECT_EQ(quote, 0) << e.path().filename() << ": '" << typed << "' leaves a quote open";
            ++checked;
        }
        EXPECT_GT(checked, 0u) << e.path().filename() << ": no example line read";
    }
}

// The page is the one written for the program, and names every option that
// the program's help lists.
TEST_F(Package, TheManPageOfZantrocCliNamesEveryOption) {
    const auto unzipped = Run_program({ZANTROC_GZIP, "-dc", (root / "usr/share/man/man1/zantroc-cli.1.gz").string()});
    ASSERT_EQ(unzipped.status, 0) << unzipped.err;
    const std::string& page = unzipped.out;
    EXPECT_EQ(page, Read_file(ZANTROC_BUILD_DIR "/cli/zantroc-cli.1"));

    const std::size_t from = page.find("\n.SH OPTIONS\n");
    ASSERT_NE(from, std::string::npos);
    const std::string options = page.substr(from, page.find("\n.SH ", from + 1) - from);

    const auto help = Run_program({(root / "usr/bin/zantroc-cli").string(), "--help"});
    ASSERT_EQ(help.status, 0);
    const std::regex option(R"(\n  --([a-z0-9-]+))");
    std::size_t count = 0;
    for (std::sregex_iterator i(help.out.begin(), help.out.end(), option), end; i != end; ++i, ++count) {
        // In the page a dash is written \-; the name ends at a blank, a quote or
        // the line's end.
        std::string troff;
        for (char c : "--" + (*i)[1].str()) troff += c == '-' ? std::string("\\-") : std::string(1, c);
        bool found = false;
        for (std::size_t at = options.find(troff); !found && at != std::string::npos; at = options.find(troff, at + 1))
            found = std::string(" \"\n").find(options[at + troff.size()]) != std::string::npos;
        EXPECT_TRUE(found) << (*i)[1] << " has no entry among the page's options";
    }
    EXPECT_GE(count, 13u) << help.out;
}

}  // namespace
