// SPDX-License-Identifier: GPL-3.0-or-later
// The three headless programs run from input files: the same bytes as the
// command line the file stands for (every model parameter, every example of
// examples/), the command line overriding the file and saying so once, a bad
// file refused with its place and nothing run, and --print-input writing the
// file that runs the same.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "scan/model_parameters.h"
#include "temp_folder.h"

namespace {

using zantroc_test::Cli_result;
using zantroc_test::Read_file;
using zantroc_test::Run_program;
using zantroc_test::Temp_folder;

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Program_path(const std::string& name) {
    if (name == "zantroc-cli") return ZANTROC_CLI;
    if (name == "zantroc-sweep") return ZANTROC_SWEEP;
    if (name == "zantroc-uncertainty") return ZANTROC_UNCERTAINTY;
    return ZANTROC_OPTIMIZE;
}

// Runs `program` with `args` in `folder`.
Cli_result Run_in(const std::string& folder, const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> all{Program_path(program)};
    all.insert(all.end(), args.begin(), args.end());
    zantroc_test::Run_setup setup;
    setup.in_child = [folder] {
        if (chdir(folder.c_str()) != 0) _exit(125);
    };
    return Run_program(std::move(all), setup);
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> Contents(const Temp_folder& dir) {
    std::map<std::string, std::string> all;
    for (const std::string& f : dir.Files()) all[f] = Read_file(dir / f);
    return all;
}

const std::vector<std::string> Window = {"--nd-min=14", "--nd-max=14", "--einj-min=58", "--einj-max=58"};
const std::string Window_file = "[settings]\nnd-min = 14\nnd-max = 14\neinj-min = 58\neinj-max = 58\n";

TEST(InputPrograms, EveryParameterRunsAsOnTheCommandLine) {
    Temp_folder dir;
    for (const zantroc::Model_parameter& p : zantroc::Model_parameter_table) {
        const std::string text = p.range == zantroc::Parameter_range::Share          ? "0.30000000000000004"
                                 : p.range == zantroc::Parameter_range::At_least_one ? "2.50"
                                                                                     : "1.5e6";
        SCOPED_TRACE(std::string(p.name) + " = " + text);
        Write(dir / "design.toml", Window_file + "[parameters]\n" + p.name + " = " + text + "\n");
        const Cli_result from_file = Run_in(dir / "", "zantroc-cli", {"--input", "design.toml"});
        std::vector<std::string> args = Window;
        args.insert(args.end(), {std::string("--") + p.name, text});
        const Cli_result typed = Run_in(dir / "", "zantroc-cli", args);
        ASSERT_EQ(typed.status, 0) << typed.err;
        EXPECT_EQ(from_file.status, 0);
        EXPECT_EQ(from_file.out, typed.out);
        EXPECT_EQ(from_file.err, typed.err);
    }
}

// The command line wins, each overridden key said once, whatever the
// program; a setting swept on the command line overrides it fixed in the
// file.
TEST(InputPrograms, TheCommandLineOverridesTheFileAndSaysSo) {
    Temp_folder dir;
    Write(dir / "design.toml", Window_file + "rp-dm = 45\nhe3 = 5\n[parameters]\nfield = 6\n");
    const Cli_result over = Run_in(dir / "", "zantroc-cli", {"--rp-dm", "50", "--input", "design.toml", "--rp-dm=55"});
    std::vector<std::string> args = Window;
    args.insert(args.end(), {"--rp-dm", "55", "--he3", "5", "--field", "6"});
    const Cli_result typed = Run_in(dir / "", "zantroc-cli", args);
    ASSERT_EQ(typed.status, 0) << typed.err;
    EXPECT_EQ(over.status, 0);
    EXPECT_EQ(over.out, typed.out);
    EXPECT_EQ(over.err, "zantroc-cli: --rp-dm 50 on the command line overrides rp-dm of design.toml:6:1\n" + typed.err);

    const Cli_result swept =
        Run_in(dir / "", "zantroc-sweep", {"--input", "design.toml", "--sweep", "he3=0,5", "--field", "6"});
    args = Window;
    args.insert(args.end(), {"--rp-dm", "45", "--sweep", "he3=0,5", "--field", "6"});
    const Cli_result swept_typed = Run_in(dir / "", "zantroc-sweep", args);
    ASSERT_EQ(swept_typed.status, 0) << swept_typed.err;
    EXPECT_EQ(swept.out, swept_typed.out);
    EXPECT_EQ(swept.err,
              "zantroc-sweep: --sweep he3=0,5 on the command line overrides he3 of design.toml:7:1\n"
              "zantroc-sweep: --field 6 on the command line overrides field of design.toml:9:1\n" + swept_typed.err);
}

// A bad file: one line that points into it, status 2, nothing run, nothing
// written.
TEST(InputPrograms, ABadFileRunsNothing) {
    const struct {
        const char* program;
        std::string file;
        std::vector<std::string> more;
        std::string err;
    } cases[] = {
        {"zantroc-sweep", "[settings]\n\nrp-dm = 300\n[sweep]\nhe3 = \"0:1\"\n[output]\ncsv = \"s.csv\"\n", {},
         "design.toml:3:9: rp-dm = 300 is out of range 0..255\n"},
        {"zantroc-sweep", "[sweep]\nhe3 = \"0:x\"\n[output]\ncsv = \"s.csv\"\n", {},
         "design.toml:2:7: option --sweep he3: 'x' in '0:x' is not a whole number\n"},
        {"zantroc-sweep", "[sweep]\nrp-dm = [40, 45]\nhe3 = [0, 10, 0]\n[output]\ncsv = \"s.csv\"\n", {},
         "design.toml:3:7: option --sweep he3: '0,10,0' names 0 twice\n"},
        {"zantroc-cli", "[sweep]\nhe3 = \"0:1\"\n[output]\ncsv = \"s.csv\"\n", {},
         "design.toml:1:2: zantroc-cli reads no table [sweep] (it reads [settings], [parameters], [output])\n"},
        {"zantroc-sweep", "[search]\nvary = [\"nd=14:16\"]\n", {},
         "design.toml:1:2: zantroc-sweep reads no table [search] (it reads [settings], [parameters], [sweep], [output])\n"},
        {"zantroc-optimize", "[search]\nvary = [\"nd=14:16\"]\n[output]\nmap = \"m.png\"\n", {},
         "design.toml:4:1: zantroc-optimize has no option --map\n"},
        {"zantroc-cli", "[output]\ncsv = \"s.csv\"\n", {"--input", "other.toml"},
         "zantroc-cli: option --input is given twice (try 'zantroc-cli --help')\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Temp_folder dir;
        Write(dir / "design.toml", c.file);
        std::vector<std::string> args = {"--input", "design.toml"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const Cli_result r = Run_in(dir / "", c.program, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.Files(), std::set<std::string>{"design.toml"});
    }
    // A path that names no readable file, in each program: a folder must not read as an empty file
    // (which would run the defaults), a device that never ends must not take the memory, a name is
    // shown as every message shows one.
    const struct {
        const char* program;
        const char* path;
        const char* reason;
        const char* shown = nullptr;  // the path, when it is shown otherwise
    } unreadable[] = {
        {"zantroc-cli", "none.toml", "Fichier introuvable"},
        {"zantroc-cli", "folder", "it is a directory"},
        {"zantroc-sweep", "folder", "it is a directory"},
        {"zantroc-optimize", "folder", "it is a directory"},
        {"zantroc-uncertainty", "folder/", "it is a directory"},
        {"zantroc-sweep", "/dev/zero", "it is larger than 64 MiB"},
        {"zantroc-optimize", "\x1b[2J.toml", "Fichier introuvable", "\\x1b[2J.toml"},
    };
    for (const auto& c : unreadable) {
        SCOPED_TRACE(std::string(c.program) + " " + c.path);
        Temp_folder dir;
        std::filesystem::create_directory(dir / "folder");
        const Cli_result r = Run_in(dir / "", c.program, {"--input", c.path});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string(c.program) + ": cannot read the input file " + (c.shown ? c.shown : c.path) +
                             ": " + c.reason + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.Files(), std::set<std::string>{"folder"});
    }
}

// A number no double holds (1e-400 rounds to 0, 1e999 is infinite), a
// parameter's value, a bound or a range's end or step, is refused with the
// words every reader of numbers uses, on the command line and in a file, by
// each program; nothing runs. A parameter of extended precision holds 1e999,
// not 1e99999.
TEST(InputPrograms, ANumberNoDoubleHoldsIsRefusedAlike) {
    const std::string no_double = "' is not a decimal number within the range of a double";
    const struct {
        const char* program;
        std::vector<std::string> args;
        std::string file;  // design.toml, read with --input when not empty
        std::string err;
    } cases[] = {
        {"zantroc-sweep", {"--sweep", "field=1e-400:1:0.5"}, "",
         "zantroc-sweep: option --sweep field: '1e-400' in '1e-400:1:0.5" + no_double + " (try 'zantroc-sweep --help')\n"},
        {"zantroc-sweep", {"--sweep", "field=1:1e999:0.5"}, "",
         "zantroc-sweep: option --sweep field: '1e999' in '1:1e999:0.5" + no_double + " (try 'zantroc-sweep --help')\n"},
        {"zantroc-sweep", {"--sweep", "thermal-efficiency=0.1:0.3:1e-400"}, "",
         "zantroc-sweep: option --sweep thermal-efficiency: '1e-400' in '0.1:0.3:1e-400" + no_double +
             " (try 'zantroc-sweep --help')\n"},
        {"zantroc-optimize", {"--vary", "field=1e-400:1:0.5"}, "",
         "zantroc-optimize: option --vary field: '1e-400' in '1e-400:1:0.5" + no_double + " (try 'zantroc-optimize --help')\n"},
        {"zantroc-sweep", {}, "[sweep]\nfield = \"1e-400:1:0.5\"\n",
         "design.toml:2:9: option --sweep field: '1e-400' in '1e-400:1:0.5" + no_double + "\n"},
        {"zantroc-optimize", {}, "[search]\nvary = [\"field=1e-400:1:0.5\"]\n",
         "design.toml:2:1: option --vary field: '1e-400' in '1e-400:1:0.5" + no_double + "\n"},
        {"zantroc-cli", {"--field", "1e999"}, "",
         "zantroc-cli: option --field: '1e999" + no_double + " (try 'zantroc-cli --help')\n"},
        {"zantroc-cli", {"--thermal-efficiency", "-1e-400"}, "",
         "zantroc-cli: option --thermal-efficiency: '-1e-400" + no_double + " (try 'zantroc-cli --help')\n"},
        {"zantroc-cli", {"--bend-ratio", "1e99999"}, "",
         "zantroc-cli: option --bend-ratio: '1e99999" + no_double + " (try 'zantroc-cli --help')\n"},
        {"zantroc-sweep", {"--sweep", "field=2,1e999"}, "",
         "zantroc-sweep: option --sweep field: '1e999" + no_double + " (try 'zantroc-sweep --help')\n"},
        {"zantroc-optimize", {"--vary", "beta-max=1e-400,0.5"}, "",
         "zantroc-optimize: option --vary beta-max: '1e-400" + no_double + " (try 'zantroc-optimize --help')\n"},
        {"zantroc-optimize", {"--vary", "nd=14:16", "--require", "Q>=1e999"}, "",
         "zantroc-optimize: option --require: 'Q>=1e999': '1e999" + no_double + " (try 'zantroc-optimize --help')\n"},
        {"zantroc-cli", {}, "[parameters]\nfield = \"1e999\"\n",
         "design.toml:2:9: field = \"1e999\"" + no_double.substr(1) + "\n"},
        // A number the file's parser itself cannot hold, where it starts.
        {"zantroc-cli", {}, "[parameters]\nfield = 1e999  # T\n", "design.toml:2:9: field = 1e999" + no_double.substr(1) + "\n"},
        {"zantroc-sweep", {}, "[sweep]\nfield = [2, -1.5e400]\n", "design.toml:2:13: -1.5e400" + no_double.substr(1) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + (" " + (c.args.empty() ? c.file : c.args.back())));
        Temp_folder dir;
        std::vector<std::string> args = c.args;
        if (!c.file.empty()) {
            Write(dir / "design.toml", c.file);
            args = {"--input", "design.toml"};
        }
        const Cli_result r = Run_in(dir / "", c.program, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

// Standard output a pipe that the lines (or the CSV of "-") take: a file
// named by another name of it would mix into them, and is refused; the
// sweep's CSV by such a name is its standard output, and /dev/null takes
// both.
TEST(InputPrograms, ANameOfAPipeOfStandardOutputThatIsTakenIsRefused) {
    const std::vector<std::string> pair = {"--nd-min", "14", "--nd-max", "14", "--einj-min", "50", "--einj-max", "50"};
    auto with = [&pair](std::vector<std::string> more) {
        more.insert(more.end(), pair.begin(), pair.end());
        return more;
    };
    const auto refused = [](const std::string& program, const std::string& option) {
        return program + ": option " + option + " names the file standard output goes to, '/dev/stdout' (try '" +
               program + " --help')\n";
    };
    const struct {
        const char* program;
        std::vector<std::string> args;
        bool to_null;  // standard output /dev/null, not a pipe
        int status;
        std::string err;
    } cases[] = {
        {"zantroc-cli", with({"--csv", "/dev/stdout"}), false, 2, refused("zantroc-cli", "--csv")},
        {"zantroc-optimize", with({"--vary", "rp-dm=30:31", "--csv", "/dev/stdout"}), false, 2,
         refused("zantroc-optimize", "--csv")},
        {"zantroc-uncertainty",
         {"--rp-dm", "40", "--at-pair", "17,50", "--uncertain", "field=uniform(4,6)", "--samples", "4", "--csv",
          "/dev/stdout"},
         false, 2, refused("zantroc-uncertainty", "--csv")},
        {"zantroc-sweep", with({"--sweep", "he3=0,1", "--csv", "/dev/stdout"}), false, 0, ""},
        {"zantroc-cli", with({"--csv", "/dev/null"}), true, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args.back());
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        const std::string writer = "/proc/self/fd/" + std::to_string(p[1]);
        std::vector<std::string> all{Program_path(c.program)};
        all.insert(all.end(), c.args.begin(), c.args.end());
        const Cli_result r = Run_program(all, c.to_null ? "/dev/null" : writer.c_str());
        close(p[1]);
        std::string out;
        char buf[4096];
        for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
        close(p[0]);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
        if (c.status == 2) {
            EXPECT_EQ(out, "");
        }
        if (std::string(c.program) == "zantroc-sweep") {
            EXPECT_EQ(out.rfind("he3,outcome,", 0), 0u) << out;
        }
    }
}

// --print-input writes the file of the options given; run, it gives the
// bytes the options give, and printed again it is the same file.
TEST(InputPrograms, PrintInputWritesTheFileThatRunsTheSame) {
    const struct {
        const char* program;
        std::vector<std::string> args;
    } cases[] = {
        {"zantroc-cli", {"--rp-dm=45", "--nd-min", "14", "--nd-max", "15", "--einj-min=58", "--einj-max=58",
                         "--recirculated-share", "0.25", "--scaling", "Bohm", "--csv", "pairs.csv"}},
        {"zantroc-sweep", {"--nd-min=14", "--nd-max=14", "--einj-min=58", "--einj-max=60", "--sweep", "rp-dm=40:50:5",
                           "--sweep", "thermal-efficiency=0.39,0.6", "--field", "5.5", "--csv", "s.csv"}},
        {"zantroc-uncertainty", {"--nd-min=14", "--nd-max=14", "--einj-min=58", "--einj-max=58", "--uncertain",
                                 "field=normal(5,0.2)", "--uncertain", "beta-max=uniform(0.4,0.6)", "--samples", "16",
                                 "--seed", "7", "--csv", "samples.csv"}},
        {"zantroc-optimize", {"--vary", "nd=10:20", "--vary", "einj=40:70", "--maximize", "Pe_plant", "--require",
                              "SHP<=1.5e6", "--csv", "search.csv", "--jobs", "2"}},
        // A front ordered by its first objective, and every point evaluated.
        {"zantroc-optimize", {"--vary", "rp-dm=30:33", "--vary", "nd=12:14", "--vary", "einj=40:44", "--minimize",
                              "Vreactor", "--maximize", "Q", "--exhaustive"}},
        // A front of two objectives in the same direction.
        {"zantroc-optimize", {"--rp-dm", "33", "--vary", "nd=12:14", "--vary", "einj=40:44", "--maximize", "Pe_plant",
                              "--maximize", "Q"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        Temp_folder typed_dir, file_dir;
        std::vector<std::string> print = c.args;
        print.push_back("--print-input");
        const Cli_result printed = Run_in(file_dir / "", c.program, print);
        ASSERT_EQ(printed.status, 0) << printed.err;
        EXPECT_EQ(file_dir.Files(), std::set<std::string>{}) << "--print-input runs nothing";
        Write(file_dir / "design.toml", printed.out);
        const Cli_result typed = Run_in(typed_dir / "", c.program, c.args);
        ASSERT_EQ(typed.status, 0) << typed.err;
        const Cli_result from_file = Run_in(file_dir / "", c.program, {"--input", "design.toml"});
        EXPECT_EQ(from_file.status, 0) << from_file.err;
        EXPECT_EQ(from_file.out, typed.out);
        EXPECT_EQ(from_file.err, typed.err);
        auto made = Contents(file_dir);
        made.erase("design.toml");
        EXPECT_EQ(made, Contents(typed_dir));
        const Cli_result again = Run_in(file_dir / "", c.program, {"--input", "design.toml", "--print-input"});
        EXPECT_EQ(again.out, printed.out);
    }
}

// The command line an example stands for: its line "# command line: ...".
std::vector<std::string> Command_line_of(const std::string& example) {
    std::istringstream in(Read_file(example));
    const std::string mark = "# command line: ";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(mark, 0) != 0) continue;
        // Read as a shell reads it, so that the line runs as typed: words
        // apart at blanks, a single-quoted part taken as it is; a > or <
        // outside quotes would be a redirection, not an argument.
        std::vector<std::string> all;
        std::string word;
        bool in_word = false, quoted = false;
        for (const char c : line.substr(mark.size())) {
            if (quoted) {
                if (c == '\'') quoted = false;
                else word += c;
            } else if (c == '\'') {
                quoted = in_word = true;
            } else if (c == ' ') {
                if (in_word) all.push_back(word);
                word.clear();
                in_word = false;
            } else {
                EXPECT_TRUE(c != '<' && c != '>') << "a redirection in '" << line << "'";
                word += c;
                in_word = true;
            }
        }
        EXPECT_FALSE(quoted) << "a quote left open in '" << line << "'";
        if (in_word) all.push_back(word);
        return all;
    }
    return {};
}

TEST(InputPrograms, EachExampleRunsAsItsCommandLine) {
    std::vector<std::string> examples;
    if (DIR* d = opendir(ZANTROC_EXAMPLES)) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 5 && name.substr(name.size() - 5) == ".toml") examples.push_back(name);
        }
        closedir(d);
    }
    ASSERT_GE(examples.size(), 4u);
    for (const std::string& name : examples) {
        SCOPED_TRACE(name);
        const std::string example = std::string(ZANTROC_EXAMPLES) + "/" + name;
        std::vector<std::string> line = Command_line_of(example);
        ASSERT_GE(line.size(), 2u) << "no '# command line:' in " << example;
        const std::string program = line[0];
        line.erase(line.begin());
        Temp_folder typed_dir, file_dir;
        const Cli_result typed = Run_in(typed_dir / "", program, line);
        ASSERT_EQ(typed.status, 0) << typed.err;
        const Cli_result from_file = Run_in(file_dir / "", program, {"--input", example});
        EXPECT_EQ(from_file.status, 0) << from_file.err;
        EXPECT_EQ(from_file.out, typed.out);
        EXPECT_EQ(from_file.err, typed.err);
        // A study's record keeps the example's notes, which the command line
        // has not: the record is compared by the study it names.
        auto made = Contents(file_dir), typed_made = Contents(typed_dir);
        for (auto* files : {&made, &typed_made})
            for (auto f = files->begin(); f != files->end();)
                f = f->first.size() > 6 && f->first.substr(f->first.size() - 6) == ".study" ? files->erase(f) : std::next(f);
        EXPECT_EQ(made, typed_made);
        EXPECT_FALSE(typed_made.empty()) << "the example writes no file";
    }
}

}  // namespace
