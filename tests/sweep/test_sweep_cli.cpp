// SPDX-License-Identifier: GPL-3.0-or-later
// zantroc-sweep run as a program: every row is what zantroc-cli finds with
// those settings, to the bit; the same bytes for any --jobs and with three MPI
// ranks; an interrupted and resumed sweep ends with the same file; the plot
// is drawn; bad command lines and files are refused with nothing replaced.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "io/console_writer.h"
#include "temp_folder.h"

namespace {

using zantroc_test::Cli_result;
using zantroc_test::Run_program;

using zantroc_test::Run_with;

Cli_result Sweep(const std::vector<std::string>& args) { return Run_with(ZANTROC_SWEEP, args); }

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> f;
    std::string cur;
    for (char c : line) {
        if (c == ',') {
            f.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    f.push_back(cur);
    return f;
}

// The lines of a CRLF text, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "the text does not end with CR LF";
    return lines;
}

using zantroc_test::Read_file;

void Write(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << data;
}

using zantroc_test::Temp_folder;

// A row of the sweep by column name.
using Row = std::map<std::string, std::string>;

std::vector<Row> Rows(const std::string& csv) {
    const std::vector<std::string> lines = Lines(csv);
    std::vector<Row> rows;
    if (lines.empty()) return rows;
    const std::vector<std::string> header = Fields(lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = Fields(lines[i]);
        EXPECT_EQ(f.size(), header.size()) << lines[i];
        Row r;
        for (std::size_t k = 0; k < header.size() && k < f.size(); ++k) r[header[k]] = f[k];
        rows.push_back(r);
    }
    return rows;
}

const char* const Point_fields[] = {"E_equi", "Beta", "SNP", "Pfusion", "Pinput", "SHP", "ne", "nT",
                                    "nHe3",   "TDexpsp", "Tct", "TDexp", "PfnDDm3", "PfnDTm3"};

// Each row of a sweep against zantroc-cli run with the fixed options and the
// row's swept values.
void Expect_rows_as_zantroc_cli(const std::vector<std::string>& fixed, const std::vector<std::string>& swept,
                                const std::vector<std::string>& sweep_args, std::size_t combinations) {
    Temp_folder dir;
    std::vector<std::string> args = fixed;
    args.insert(args.end(), sweep_args.begin(), sweep_args.end());
    args.push_back("--jobs=2");
    const Cli_result s = Sweep(args);
    ASSERT_EQ(s.status, 0) << s.err;
    const std::vector<Row> rows = Rows(s.out);
    ASSERT_EQ(rows.size(), combinations);
    for (const Row& row : rows) {
        std::vector<std::string> cli = fixed;
        std::string shown;
        for (const std::string& name : swept) {
            cli.push_back("--" + name + "=" + row.at(name));
            shown += cli.back() + " ";
        }
        const std::string csv = dir / "pairs.csv";
        cli.insert(cli.end(), {"--csv", csv, "--jobs=1"});
        const Cli_result c = zantroc_test::Run_cli(cli);
        SCOPED_TRACE(shown);
        const std::string& outcome = row.at("outcome");
        if (c.status == 1) {
            // The run ended in an error: the model's text, without the
            // full stop; zantroc-cli also names the pair it stopped at.
            EXPECT_EQ(outcome, "error");
            EXPECT_EQ(c.err.rfind("zantroc-cli: the run stopped at n ", 0), 0u) << c.err;
            const std::string text = ": " + row.at("error") + ".\n";
            EXPECT_EQ(c.err.substr(c.err.size() - std::min(c.err.size(), text.size())), text) << c.err;
            EXPECT_EQ(row.at("n"), "");
            continue;
        }
        ASSERT_EQ(c.status, 0) << c.err;
        EXPECT_EQ(row.at("error"), "");
        // The edge column names what zantroc-cli's note names.
        std::string edges = row.at("edge");
        for (std::size_t at; (at = edges.find('+')) != std::string::npos;) edges.replace(at, 1, ", ");
        // After the lines of the model's parameters that differ from their
        // defaults (zantroc-cli's own tests check those).
        std::string note = c.err;
        while (note.find(" (default ") < note.find('\n')) note.erase(0, note.find('\n') + 1);
        // And without the notes of the straight pipes' model (its own test
        // checks those).
        for (std::size_t at; (at = note.find("zantroc-cli: note: the straight pipes' model")) != std::string::npos;)
            note.erase(at, note.find('\n', at) + 1 - at);
        EXPECT_EQ(note, edges.empty() ? "" : zantroc_test::Cli_edge_note(edges));
        // The pairs of the run, and its best point: the first admitted pair
        // of the greatest Q above 0.
        const std::vector<Row> pairs = Rows(Read_file(csv));
        std::size_t admitted = 0, over = 0, failed = 0;
        const Row* best = nullptr;
        double best_Q = 0;
        for (const Row& p : pairs) {
            if (p.at("outcome") == "admitted") {
                ++admitted;
                const double Q = std::strtod(p.at("Q").c_str(), nullptr);
                if (Q > best_Q) best_Q = Q, best = &p;
            } else if (p.at("outcome") == "over_limit") {
                ++over;
            } else {
                ++failed;
            }
        }
        EXPECT_EQ(row.at("pairs"), std::to_string(pairs.size()));
        EXPECT_EQ(row.at("admitted"), std::to_string(admitted));
        EXPECT_EQ(row.at("over_limit"), std::to_string(over));
        EXPECT_EQ(row.at("not_solved"), std::to_string(failed));
        if (!best) {
            EXPECT_EQ(outcome, "no_solution");
            EXPECT_EQ(c.out.substr(c.out.size() - 26), "End without any solution\r\n");
            EXPECT_EQ(row.at("Q"), "");
            continue;
        }
        EXPECT_EQ(outcome, "solution");
        for (const char* f : {"n", "e", "nD", "E_inj_keV", "Q"}) EXPECT_EQ(row.at(f), best->at(f)) << f;
        for (const char* f : Point_fields) EXPECT_EQ(row.at(f), best->at(f)) << f;
        // The plant's power as the report prints it.
        const double Pe_plant = std::strtod(row.at("Pe_plant").c_str(), nullptr);
        const std::string shown_power = "Pe_plant(MW)=" + zantroc::Format_fixed(Pe_plant / 1e6, 6, 0) + "\r\n";
        EXPECT_NE(c.out.find(shown_power), std::string::npos) << shown_power;
    }
}

TEST(SweepCli, RowsAreWhatZantrocCliFinds) {
    // Errors (a density step of 0 divides by zero), solutions, and no
    // solution (every pair over a limit).
    Expect_rows_as_zantroc_cli({"--nd-max=15", "--einj-min=58", "--einj-max=61"}, {"nd-min", "scaling"},
                               {"--sweep", "nd-min=0,14", "--sweep", "scaling=Kovrizhnikh,Bohm"}, 4);
    // Straight pipes with He3: solutions.
    Expect_rows_as_zantroc_cli({"--configuration", "SP", "--nd-min", "14", "--nd-max", "15", "--einj-min", "58"},
                               {"einj-max", "he3"}, {"--sweep=einj-max=59,61", "--sweep=he3=0:35:35"}, 4);
    // No solution: an empty range, and points that do not converge; and the
    // radius.
    Expect_rows_as_zantroc_cli({"--configuration=SP", "--einj-min=250", "--einj-max=252", "--nd-min=14"},
                               {"nd-max", "rp-dm"}, {"--sweep", "nd-max=13,15", "--sweep", "rp-dm=30,45"}, 4);
    // The model's parameters: a decimal range and a list, with a limit fixed.
    Expect_rows_as_zantroc_cli({"--nd-min=15", "--nd-max=15", "--einj-min=60", "--einj-max=61", "--beta-max=0.6"},
                               {"thermal-efficiency", "field"},
                               {"--sweep", "thermal-efficiency=0.3:0.6:0.1", "--sweep", "field=5,6.5"}, 8);
}

TEST(SweepCli, AFixedParameterOffItsDefaultHasItsColumn) {
    // The thermal efficiency fixed at 0.45 gets a column after the swept
    // setting's; the field given at its default does not.
    const std::vector<std::string> fixed = {"--nd-min=15", "--nd-max=15", "--einj-min=61", "--einj-max=61",
                                            "--field=5.0"};
    Expect_rows_as_zantroc_cli(fixed, {"rp-dm", "thermal-efficiency"},
                               {"--sweep", "rp-dm=40,45", "--thermal-efficiency", "0.45"}, 2);
    std::vector<std::string> args = fixed;
    args.insert(args.end(), {"--sweep", "rp-dm=40,45", "--thermal-efficiency", "0.45"});
    const Cli_result s = Sweep(args);
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out.rfind("rp-dm,thermal-efficiency,outcome,", 0), 0u) << s.out;
}

TEST(SweepCli, ADecimalRangeGivesItsValuesAsTyped) {
    const Cli_result s = Sweep({"--sweep", "thermal-efficiency=0.3:0.6:0.1", "--nd-min=15", "--nd-max=15",
                                "--einj-min=61", "--einj-max=61", "--jobs=1"});
    ASSERT_EQ(s.status, 0) << s.err;
    const std::vector<Row> rows = Rows(s.out);
    ASSERT_EQ(rows.size(), 4u);
    const char* const typed[] = {"0.3", "0.4", "0.5", "0.6"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(rows[i].at("thermal-efficiency"), typed[i]);
}

// The edge column on windows that hold the default run's best point (n 15,
// e 61, the best of any window that holds it): on each edge, on two, on
// none, and with a range of one step (fixed, so no edge).
TEST(SweepCli, TheEdgeColumnNamesTheEdgesOfTheBestPoint) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> edges;  // one per combination
    } cases[] = {
        {{"--nd-max=15", "--einj-min=60", "--sweep", "nd-min=14,15", "--sweep", "einj-max=61,62"},
         {"nd-max+einj-max", "nd-max", "einj-max", ""}},
        {{"--nd-min=15", "--einj-max=62", "--sweep", "nd-max=15,16", "--sweep", "einj-min=60,61"},
         {"", "einj-min", "nd-min", "nd-min+einj-min"}},
    };
    for (const Case& c : cases) {
        const Cli_result s = Sweep(c.args);
        ASSERT_EQ(s.status, 0) << s.err;
        const std::vector<Row> rows = Rows(s.out);
        ASSERT_EQ(rows.size(), c.edges.size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            EXPECT_EQ(rows[k].at("outcome"), "solution") << k;
            EXPECT_EQ(rows[k].at("n") + "," + rows[k].at("e"), "15,61") << k;
            EXPECT_EQ(rows[k].at("edge"), c.edges[k]) << k;
        }
    }
    // And as zantroc-cli's note names them.
    Expect_rows_as_zantroc_cli({"--nd-max=15", "--einj-min=60"}, {"nd-min", "einj-max"},
                               {"--sweep", "nd-min=14,15", "--sweep", "einj-max=61,62"}, 4);
}

const std::vector<std::string> Study{"--nd-max=15", "--einj-min=55", "--sweep", "einj-max=55:67:3",
                                     "--sweep", "scaling=Kovrizhnikh,Bohm", "--sweep", "nd-min=0,14"};

TEST(SweepCli, TheSameBytesForAnyJobsAndThreeMpiRanks) {
    std::vector<std::string> args = Study;
    args.push_back("--jobs=1");
    const Cli_result one = Sweep(args);
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(Lines(one.out).size(), 21u);
    args.back() = "--jobs=3";
    EXPECT_EQ(Sweep(args).out, one.out);
    if (!ZANTROC_HAVE_MPI) GTEST_SKIP() << "built without MPI";
    std::vector<std::string> mpi{"--oversubscribe", "-np", "3"};
    if (geteuid() == 0) mpi.push_back("--allow-run-as-root");
    mpi.push_back(ZANTROC_SWEEP);
    for (const char* jobs : {"--jobs=1", "--jobs=2"}) {
        std::vector<std::string> all = mpi;
        all.insert(all.end(), Study.begin(), Study.end());
        all.push_back(jobs);
        const Cli_result three = Run_with(ZANTROC_MPIRUN, all);
        EXPECT_EQ(three.status, 0) << three.err;
        EXPECT_EQ(three.out, one.out) << jobs;
    }
}

// The rows of a CSV file that are complete.
std::size_t Complete_rows(const std::string& path) {
    const std::string s = Read_file(path);
    std::size_t n = 0;
    for (std::size_t at = 0; (at = s.find("\r\n", at)) != std::string::npos; at += 2) ++n;
    return n ? n - 1 : 0;
}

// Starts a program in a child process with these arguments (the first is the
// program), its standard streams those of the test.
pid_t Start(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits (a minute at most) until the CSV file at `path` holds `rows` complete rows.
void Wait_for_rows(const std::string& path, std::size_t rows) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Complete_rows(path) < rows && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Killed while it runs over an earlier study of other options, a new study
// leaves that file whole; --resume goes on from the rows kept beside it.
TEST(SweepCli, AnInterruptedSweepResumedGivesTheSameFile) {
    Temp_folder dir;
    const std::string whole = dir / "whole.csv", part = dir / "part.csv";
    // Later combinations have more pairs: the sweep is killed once its
    // second row is on disk, well before the end.
    const std::vector<std::string> study{"--nd-min=14", "--nd-max=15", "--einj-min=50", "--sweep=einj-max=50:74:4",
                                         "--sweep=he3=0,10", "--no-progress"};
    std::vector<std::string> args = study;
    args.insert(args.end(), {"--csv", whole, "--jobs=4"});
    ASSERT_EQ(Sweep(args).status, 0);
    const std::vector<std::string> whole_rows = Lines(Read_file(whole));
    ASSERT_EQ(whole_rows.size(), 15u);
    EXPECT_FALSE(std::ifstream(whole + ".partial").good()) << "the rows of a finished sweep stay behind";
    EXPECT_TRUE(std::ifstream(whole + ".study").good()) << "a finished sweep keeps no record";
    std::vector<std::string> earlier{"--nd-min=14", "--nd-max=14", "--einj-min=50", "--einj-max=50",
                                     "--sweep=he3=0,20", "--csv", part};
    ASSERT_EQ(Sweep(earlier).status, 0);
    const std::string earlier_bytes = Read_file(part);

    std::vector<std::string> all{ZANTROC_SWEEP};
    all.insert(all.end(), study.begin(), study.end());
    all.insert(all.end(), {"--csv", part, "--jobs=1"});
    const pid_t pid = Start(all);
    ASSERT_GE(pid, 0);
    Wait_for_rows(part + ".partial", 2);
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st)) << "the sweep ended before it could be interrupted";
    EXPECT_EQ(Read_file(part), earlier_bytes);
    const std::size_t kept = Complete_rows(part + ".partial");
    ASSERT_GE(kept, 2u);
    ASSERT_LT(kept, 14u);
    // A torn last row, as a write cut short would leave it.
    std::string content = Read_file(part + ".partial");
    content += whole_rows[kept + 1].substr(0, 12);
    Write(part + ".partial", content);

    // Other options are refused, and the file stays as it is.
    std::vector<std::string> other = study;
    other.insert(other.end(), {"--he3=5", "--csv", part, "--resume"});
    other.erase(other.begin() + 4);  // the he3 sweep
    const Cli_result refused = Sweep(other);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("other options (no --he3 there, --he3=5 here)"), std::string::npos) << refused.err;
    EXPECT_EQ(Read_file(part + ".partial"), content);
    EXPECT_EQ(Read_file(part), earlier_bytes);

    args = study;
    args.insert(args.end(), {"--csv", part, "--resume", "--jobs=4"});
    const Cli_result resumed = Sweep(args);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(Read_file(part), Read_file(whole));
    EXPECT_FALSE(std::ifstream(part + ".partial").good());
    // Resuming a finished file changes nothing; the earlier study's options
    // are refused now, as the file is no longer theirs.
    ASSERT_EQ(Sweep(args).status, 0);
    EXPECT_EQ(Read_file(part), Read_file(whole));
    earlier.push_back("--resume");
    const Cli_result other_study = Sweep(earlier);
    EXPECT_EQ(other_study.status, 1);
    EXPECT_NE(other_study.err.find("cannot resume " + part + ": a study of other options"), std::string::npos)
        << other_study.err;
}

// The record cannot be edited past: an option changed inside the record of
// a study under way, resumed with that option, would mix rows of two
// studies; one byte changed in a complete file (the same size) would be kept
// as the study. Both are refused and nothing is written.
TEST(SweepCli, AnEditedRecordOrFileIsRefused) {
    Temp_folder dir;
    const std::string part = dir / "part.csv";
    const std::vector<std::string> study{"--nd-min=14",          "--nd-max=15", "--einj-min=50",
                                         "--sweep=einj-max=50:74:4", "--no-progress", "--csv", part};
    std::vector<std::string> all{ZANTROC_SWEEP};
    all.insert(all.end(), study.begin(), study.end());
    all.push_back("--jobs=1");
    const pid_t pid = Start(all);
    ASSERT_GE(pid, 0);
    Wait_for_rows(part + ".partial", 2);
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st)) << "the sweep ended before it could be interrupted";
    std::string record = Read_file(part + ".study");
    const std::size_t he3 = record.find("\n# --he3=\n");
    ASSERT_NE(he3, std::string::npos) << record;
    record.insert(he3 + 9, "5");
    Write(part + ".study", record);
    const std::string rows = Read_file(part + ".partial");
    std::vector<std::string> resumed = study;
    resumed.insert(resumed.end(), {"--he3", "5", "--resume"});
    const Cli_result edited = Sweep(resumed);
    EXPECT_EQ(edited.status, 1);
    EXPECT_EQ(edited.err, "zantroc-sweep: cannot resume " + part + ": its study record " + part +
                              ".study does not match its checksum (it was changed after it was written)\n");
    EXPECT_EQ(Read_file(part + ".partial"), rows);
    EXPECT_EQ(Read_file(part + ".study"), record);

    // The study run whole, then one byte of a row changed.
    ASSERT_EQ(Sweep(study).status, 0);
    std::string whole = Read_file(part);
    const std::size_t digit = whole.find_last_of("0123456789");
    whole[digit] = whole[digit] == '1' ? '2' : '1';
    Write(part, whole);
    std::vector<std::string> again = study;
    again.push_back("--resume");
    const Cli_result changed = Sweep(again);
    EXPECT_EQ(changed.status, 1);
    EXPECT_EQ(changed.err, "zantroc-sweep: cannot resume " + part + ": it was changed: its " +
                               std::to_string(whole.size()) + " bytes do not match the checksum its record vouches for\n");
    EXPECT_EQ(Read_file(part), whole);
}

// --resume names what the user typed: a model parameter fixed off its
// default is its option, not the axis it becomes; the default given
// explicitly changes no byte and is the same study.
TEST(SweepCli, ResumeNamesTheOptionsAsTyped) {
    Temp_folder dir;
    const std::string whole = dir / "whole.csv", part = dir / "part.csv";
    const std::vector<std::string> study{"--nd-min=14", "--nd-max=15", "--einj-min=50", "--sweep=einj-max=50:74:4",
                                         "--no-progress"};
    std::vector<std::string> args = study;
    args.insert(args.end(), {"--csv", whole});
    ASSERT_EQ(Sweep(args).status, 0);
    std::vector<std::string> all{ZANTROC_SWEEP};
    all.insert(all.end(), study.begin(), study.end());
    all.insert(all.end(), {"--csv", part, "--jobs=1"});
    const pid_t pid = Start(all);
    ASSERT_GE(pid, 0);
    Wait_for_rows(part + ".partial", 2);
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st)) << "the sweep ended before it could be interrupted";
    const struct {
        std::vector<std::string> more;
        const char* why;
    } refused[] = {
        {{"--field", "6"}, "a study of other options (no --field there, --field=6 here)"},
        {{"--field=6.0", "--he3=0"}, "a study of other options (no --he3 there, --he3=0 here)"},
        {{"--sweep", "field=6"}, "a study of other options (no --sweep field there, --sweep field=6 here)"},
    };
    for (const auto& c : refused) {
        args = study;
        args.insert(args.end(), c.more.begin(), c.more.end());
        args.insert(args.end(), {"--csv", part, "--resume"});
        const Cli_result r = Sweep(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "zantroc-sweep: cannot resume " + part + ": " + c.why + "\n");
    }
    args = study;
    args.insert(args.end(), {"--field", "5", "--csv", part, "--resume"});
    const Cli_result resumed = Sweep(args);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(Read_file(part), Read_file(whole));
    // A study of a parameter fixed off its default, resumed with the same
    // value swept: the same columns, but not what was typed.
    args = study;
    args.insert(args.end(), {"--field", "6", "--csv", part});
    ASSERT_EQ(Sweep(args).status, 0);
    args = study;
    args.insert(args.end(), {"--sweep", "field=6", "--csv", part, "--resume"});
    EXPECT_EQ(Sweep(args).err, "zantroc-sweep: cannot resume " + part +
                                   ": a study of other options (--field=6 there, no --field here)\n");
}

// The record is an input file of its study: zantroc-sweep --input
// FILE.study runs the study again, to the same bytes, and --resume still
// compares it and its checksum.
TEST(SweepCli, TheRecordRerunsTheStudy) {
    Temp_folder dir;
    const std::string csv = dir / "s.csv";
    const std::vector<std::string> study{"--nd-min=14", "--nd-max=15", "--einj-min=50", "--sweep=einj-max=50:58:4",
                                         "--sweep=thermal-efficiency=0.39,0.6", "--field", "5.5", "--he3=5",
                                         "--no-progress", "--csv", csv};
    ASSERT_EQ(Sweep(study).status, 0);
    const std::string first = Read_file(csv), record = Read_file(csv + ".study");
    ASSERT_EQ(std::remove(csv.c_str()), 0);
    const Cli_result rerun = Sweep({"--input", csv + ".study", "--no-progress"});
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_EQ(Read_file(csv), first);
    EXPECT_EQ(Read_file(csv + ".study"), record);
    const Cli_result resumed = Sweep({"--input", csv + ".study", "--resume", "--no-progress"});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(Read_file(csv), first);
    // The notes of an input file are kept in the record it writes, and read
    // again from it.
    Write(dir / "design.toml", "[settings]\nnd-min = 14\nnd-max = { value = 15, note = \"the divertor's limit\" }\n"
                               "einj-min = 50\n[sweep]\neinj-max = { value = \"50:58:4\", note = \"up to 580 keV\" }\n"
                               "[output]\ncsv = \"" + csv + "\"\n");
    ASSERT_EQ(Sweep({"--input", dir / "design.toml", "--no-progress"}).status, 0);
    const std::string noted = Read_file(csv + ".study");
    EXPECT_NE(noted.find("nd-max = { value = 15, note = \"the divertor's limit\" }"), std::string::npos) << noted;
    EXPECT_NE(noted.find("einj-max = { value = \"50:58:4\", note = \"up to 580 keV\" }"), std::string::npos) << noted;
    const Cli_result noted_rerun = Sweep({"--input", csv + ".study", "--no-progress", "--resume"});
    EXPECT_EQ(noted_rerun.status, 0) << noted_rerun.err;
    EXPECT_EQ(Read_file(csv + ".study"), noted);
}

// The parent of process `pid`, or 0.
pid_t Parent_of(const std::string& pid) {
    const std::string stat = Read_file("/proc/" + pid + "/stat");
    const std::size_t end = stat.rfind(')');  // after the command's name, which may hold anything
    if (end == std::string::npos) return 0;
    char state = 0;
    int parent = 0;
    return std::sscanf(stat.c_str() + end + 1, " %c %d", &state, &parent) == 2 ? parent : 0;
}

// The pid of the process of rank `rank` of the MPI job that `mpirun` (a pid)
// started running `program`, or 0. Other tests run jobs of their own at the
// same time: only this job's ranks are children of its mpirun.
pid_t Rank_process(const std::string& program, int rank, pid_t mpirun) {
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    pid_t found = 0;
    const std::string want = "OMPI_COMM_WORLD_RANK=" + std::to_string(rank);
    while (dirent* d = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(d->d_name));
        if (pid <= 0) continue;
        std::string exe(4096, '\0');
        const ssize_t n = readlink(("/proc/" + std::string(d->d_name) + "/exe").c_str(), exe.data(), exe.size());
        if (n <= 0 || exe.substr(0, static_cast<std::size_t>(n)) != program || Parent_of(d->d_name) != mpirun)
            continue;
        const std::string env = Read_file("/proc/" + std::string(d->d_name) + "/environ");
        std::size_t at = 0;
        for (std::size_t end; (end = env.find('\0', at)) != std::string::npos; at = end + 1)
            if (env.compare(at, end - at, want) == 0) found = pid;
    }
    closedir(proc);
    return found;
}

TEST(SweepCli, AFailingRankEndsTheSweepAndReplacesNoFile) {
    if (!ZANTROC_HAVE_MPI) GTEST_SKIP() << "built without MPI";
    Temp_folder dir;
    const std::string csv = dir / "ranks.csv", plot = dir / "ranks.png";
    Write(plot, "an earlier picture");
    // mpirun ends the other ranks with SIGTERM, and with SIGKILL if they are
    // still there a second later; on a loaded machine rank 0 may need longer
    // to remove its temporary file.
    std::vector<std::string> all{ZANTROC_MPIRUN, "--oversubscribe", "-np", "3", "--mca", "odls_base_sigkill_timeout", "10"};
    if (geteuid() == 0) all.push_back("--allow-run-as-root");
    all.insert(all.end(), {ZANTROC_SWEEP, "--sweep=rp-dm=40:60:5", "--jobs=1", "--csv", csv});
#ifdef ZANTROC_HAVE_MAP
    all.insert(all.end(), {"--plot", plot});
#endif
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string err = dir / "err";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!std::freopen(err.c_str(), "w", stderr) || !std::freopen("/dev/null", "w", stdout)) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Once rank 0 has written the header and rank 1 runs, rank 1 dies.
    pid_t rank1 = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((Read_file(csv + ".partial").empty() || (rank1 = Rank_process(ZANTROC_SWEEP, 1, pid)) == 0) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(rank1, 0);
    kill(rank1, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_NE(WEXITSTATUS(st), 0);
    EXPECT_NE(Read_file(err).find("rank 1"), std::string::npos) << Read_file(err);
    // The picture is the earlier one and the rows written stay for --resume.
    EXPECT_EQ(Read_file(plot), "an earlier picture");
    EXPECT_EQ(Lines(Read_file(csv + ".partial")).front().substr(0, 14), "rp-dm,outcome,");
    auto names = [&] {
        std::vector<std::string> all;
        DIR* d = opendir((dir / "").c_str());
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") all.push_back(e->d_name);
        closedir(d);
        std::sort(all.begin(), all.end());
        return all;
    };
    // The ranks end as their launcher kills them (SIGTERM, then SIGKILL):
    // a temporary file of the plot and the study's lock may stay behind,
    // and the next run on the same files removes them.
    for (const std::string& n : names()) {
        if (n[0] == '.') {
            EXPECT_TRUE(n == ".ranks.csv.lock" || n.rfind(".ranks.png.", 0) == 0) << n;
        }
    }
    std::vector<std::string> again{"--sweep=rp-dm=40:60:5", "--jobs=4", "--csv", csv, "--resume"};
#ifdef ZANTROC_HAVE_MAP
    again.insert(again.end(), {"--plot", plot});
#endif
    const Cli_result resumed = Sweep(again);
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(names(), (std::vector<std::string>{"err", "ranks.csv", "ranks.csv.study", "ranks.png"}));
}

TEST(SweepCli, ProgressBarAndFailedWrites) {
    const std::vector<std::string> study{"--nd-min=14", "--nd-max=15", "--einj-min=50", "--einj-max=51",
                                         "--sweep=he3=0,10,20"};
    std::vector<std::string> args = study;
    args.push_back("--progress");
    const Cli_result r = Sweep(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // The last state of the bar: everything done, nothing left; then erased.
    const std::size_t last = r.err.rfind('\r', r.err.size() - 5);
    ASSERT_NE(last, std::string::npos) << r.err;
    const std::string final_line = r.err.substr(last);
    EXPECT_NE(final_line.find("#]  12 / 12 pairs  0:0"), std::string::npos) << final_line;
    EXPECT_NE(final_line.find(", 0:00 left  3/3 combinations  best Q "), std::string::npos) << final_line;
    EXPECT_EQ(r.err.substr(r.err.size() - 4), "\r\033[K");
    // Each drawing erases what a longer one before it left.
    for (std::size_t at = r.err.find('\r', 1); at != std::string::npos; at = r.err.find('\r', at + 1))
        EXPECT_EQ(r.err.substr(at - 3, 3), "\033[K") << r.err;
    EXPECT_EQ(Sweep(study).err, "") << "a bar on a standard error that is no terminal";
    // A full device, and a reader that goes away.
    args = study;
    args.insert(args.end(), {"--csv", "/dev/full"});
    const Cli_result full = Sweep(args);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "zantroc-sweep: cannot write /dev/full: Disque plein\n");
#ifdef ZANTROC_HAVE_MAP
    // The plot too: its file's own error, no line of the drawing library.
    args = study;
    args.insert(args.end(), {"--sweep=rp-dm=40,45", "--plot", "/dev/full"});
    const Cli_result plot = Sweep(args);
    EXPECT_EQ(plot.status, 1);
    EXPECT_EQ(plot.err, "zantroc-sweep: cannot write /dev/full: Disque plein\n");
#endif
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    close(p[0]);
    const std::string writer = "/proc/self/fd/" + std::to_string(p[1]);
    const Cli_result closed = zantroc_test::Run_program({ZANTROC_SWEEP, "--sweep=he3=0,1", "--nd-min=14", "--nd-max=14",
                                                         "--einj-min=50", "--einj-max=50"},
                                                        writer.c_str());
    close(p[1]);
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "zantroc-sweep: cannot write the CSV to standard output: Erreur E/S 32\n");
}

TEST(SweepCli, AFileOfAnotherSweepIsNotResumed) {
    Temp_folder dir;
    const std::string f = dir / "other.csv";
    const std::string text = "he3,outcome\r\n0,solution\r\n";
    Write(f, text);
    const Cli_result r = Sweep({"--nd-min=14", "--nd-max=14", "--einj-min=50", "--einj-max=50", "--sweep=he3=0,1",
                                "--csv", f, "--resume"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("zantroc-sweep: cannot resume", 0), 0u) << r.err;
    EXPECT_EQ(Read_file(f), text);
}

TEST(SweepCli, ThePlotIsDrawn) {
#ifndef ZANTROC_HAVE_MAP
    GTEST_SKIP() << "built without the map (ZANTROC_BUILD_GUI off)";
#endif
    Temp_folder dir;
    // The default panels, and chosen ones against a chosen setting.
    for (const char* name : {"study.png", "study.pdf", "chosen.png"}) {
        const std::string plot = dir / name;
        std::vector<std::string> args = {"--nd-min=14", "--einj-min=58", "--einj-max=60", "--sweep",
                                         "rp-dm=40:50:5", "--sweep", "scaling=Kovrizhnikh,Bohm", "--sweep",
                                         "nd-max=0,15", "--csv", dir / "study.csv", "--plot", plot};
        if (plot.find("chosen") != std::string::npos)
            args.insert(args.end(), {"--plot-x", "nd-max", "--plot-y", "SHP,pairs,rp-dm"});
        const Cli_result r = Sweep(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string s = Read_file(plot);
        if (plot.back() == 'f') {
            EXPECT_EQ(s.substr(0, 5), "%PDF-");
            continue;
        }
        // A PNG of 1000 x 900 pixels.
        ASSERT_GT(s.size(), 24u);
        EXPECT_EQ(s.substr(1, 3), "PNG");
        auto be32 = [&](std::size_t at) {
            return (static_cast<unsigned char>(s[at]) << 24) | (static_cast<unsigned char>(s[at + 1]) << 16) |
                   (static_cast<unsigned char>(s[at + 2]) << 8) | static_cast<unsigned char>(s[at + 3]);
        };
        EXPECT_EQ(be32(16), 1000);
        EXPECT_EQ(be32(20), 900);
    }
}

TEST(SweepCli, AModelParameterIsDrawnAlongTheXAxis) {
#ifndef ZANTROC_HAVE_MAP
    GTEST_SKIP() << "built without the map (ZANTROC_BUILD_GUI off)";
#endif
    Temp_folder dir;
    // Chosen, and by default when it is the only numeric swept setting.
    const std::vector<std::vector<std::string>> axes = {
        {"--sweep", "thermal-efficiency=0.39,0.6", "--sweep", "rp-dm=40,45", "--plot-x", "thermal-efficiency"},
        {"--sweep", "field=5:6:0.5", "--sweep", "scaling=Kovrizhnikh,Bohm"},
        // A fixed parameter is a column of the rows, drawn as any other.
        {"--sweep", "rp-dm=40,45", "--field", "6", "--plot-y", "field,Q"}};
    for (const auto& axis : axes) {
        const std::string plot = dir / "parameter.png";
        std::vector<std::string> args = {"--nd-min=14", "--nd-max=14", "--einj-min=58", "--einj-max=58",
                                         "--csv",       dir / "study.csv", "--plot", plot};
        args.insert(args.end(), axis.begin(), axis.end());
        const Cli_result r = Sweep(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Read_file(plot).substr(1, 3), "PNG");
        std::remove(plot.c_str());
    }
}

TEST(SweepCli, BadCommandLinesAndFiles) {
    Temp_folder dir;
    const std::string keep = dir / "keep.csv";
    Write(keep, "precious\r\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
    } cases[] = {
        {{"--nd-min=14"}, 2, "zantroc-sweep: at least one --sweep NAME=VALUES is needed (try 'zantroc-sweep --help')\n"},
        {{"--sweep=size=1:2"}, 2, "zantroc-sweep: option --sweep: 'size' is not a setting's name (try 'zantroc-sweep --help')\n"},
        {{"--sweep=he3=1:2", "--sweep=he3=3"}, 2, "zantroc-sweep: option --sweep: he3 is swept twice (try 'zantroc-sweep --help')\n"},
        {{"--he3=2", "--sweep=he3=3,4"}, 2, "zantroc-sweep: option --he3 is also swept (try 'zantroc-sweep --help')\n"},
        // A value named twice would run the same combination twice, as --vary refuses it.
        {{"--sweep=he3=5,5"}, 2, "zantroc-sweep: option --sweep he3: '5,5' names 5 twice (try 'zantroc-sweep --help')\n"},
        {{"--sweep=rp-dm=40,45", "--sweep=field=5,6,5.0"}, 2, "zantroc-sweep: option --sweep field: '5,6,5.0' names 5 and 5.0 twice (try 'zantroc-sweep --help')\n"},
        {{"--sweep=scaling=Bohm,Bohm"}, 2, "zantroc-sweep: option --sweep scaling: 'Bohm,Bohm' names Bohm twice (try 'zantroc-sweep --help')\n"},
        // A fixed option after the --sweep of its setting, even out of range.
        {{"--sweep=rp-dm=40:50:5", "--rp-dm", "10"}, 2, "zantroc-sweep: option --rp-dm is also swept (try 'zantroc-sweep --help')\n"},
        {{"--sweep=rp-dm=40:50:5", "--rp-dm=999", "--csv", keep}, 2,
         "zantroc-sweep: option --rp-dm is also swept (try 'zantroc-sweep --help')\n"},
        {{"--sweep=he3=0:200", "--sweep=rp-dm=0:200", "--sweep=nd-min=0:200"}, 2,
         "zantroc-sweep: too many combinations: 8120601 (at most 1000000) (try 'zantroc-sweep --help')\n"},
        // 256 x 256 x 16 = 1048576: just past the bound, and the count says by how much.
        {{"--sweep=he3=0:255", "--sweep=rp-dm=0:255", "--sweep=field=1:16"}, 2,
         "zantroc-sweep: too many combinations: 1048576 (at most 1000000) (try 'zantroc-sweep --help')\n"},
        // 2^16 x 2^16 x 2^8 x 2^8 x 2^8 x 2^8 = 2^64: more than a count holds.
        {{"--sweep=einj-min=0:65535", "--sweep=einj-max=0:65535", "--sweep=nd-min=0:255", "--sweep=nd-max=0:255",
          "--sweep=he3=0:255", "--sweep=rp-dm=0:255"},
         2,
         "zantroc-sweep: too many combinations: more than 18446744073709551615 (at most 1000000) (try 'zantroc-sweep "
         "--help')\n"},
        {{"--sweep=scaling=Bohm,bohm"}, 2, "zantroc-sweep: option --sweep scaling: 'bohm' is not Kovrizhnikh or Bohm (try 'zantroc-sweep --help')\n"},
        {{"--sweep=rp-dm=1:x"}, 2, "zantroc-sweep: option --sweep rp-dm: 'x' in '1:x' is not a whole number (try 'zantroc-sweep --help')\n"},
        // A value the setting does not take is named as typed: the list's
        // value, or the range and the value it formed.
        {{"--sweep=thermal-efficiency=0:1:0.5"}, 2, "zantroc-sweep: option --sweep thermal-efficiency: '0:1:0.5' takes 0.0, which is not a decimal number above 0 and at most 1 (try 'zantroc-sweep --help')\n"},
        {{"--sweep=thermal-efficiency=0.5,0"}, 2, "zantroc-sweep: option --sweep thermal-efficiency: '0' is not a decimal number above 0 and at most 1 (try 'zantroc-sweep --help')\n"},
        {{"--sweep=bend-ratio=0.5,3"}, 2, "zantroc-sweep: option --sweep bend-ratio: '0.5' is not a decimal number of at least 1 (a bend's radius is at least the pipe's) (try 'zantroc-sweep --help')\n"},
        {{"--sweep=field=0x5,6"}, 2, "zantroc-sweep: option --sweep field: '0x5' is not a decimal number above 0 (try 'zantroc-sweep --help')\n"},
        // A decimal range needs its step; an exponent is a decimal's.
        {{"--sweep=thermal-efficiency=0.1:0.3"}, 2, "zantroc-sweep: option --sweep thermal-efficiency: the range '0.1:0.3' has a decimal end: give its step, A:B:STEP (try 'zantroc-sweep --help')\n"},
        {{"--sweep=field=1:2.5"}, 2, "zantroc-sweep: option --sweep field: the range '1:2.5' has a decimal end: give its step, A:B:STEP (try 'zantroc-sweep --help')\n"},
        {{"--sweep=heat-load-max=1e6:3e6"}, 2, "zantroc-sweep: option --sweep heat-load-max: the range '1e6:3e6' has a decimal end: give its step, A:B:STEP (try 'zantroc-sweep --help')\n"},
        {{"--bend-ratio=0.9", "--sweep=he3=1"}, 2, "zantroc-sweep: option --bend-ratio: '0.9' is not a decimal number of at least 1 (a bend's radius is at least the pipe's) (try 'zantroc-sweep --help')\n"},
#ifdef ZANTROC_HAVE_MAP
        {{"--sweep=scaling=Bohm", "--plot", dir / "p.png"}, 2, "zantroc-sweep: --plot needs a numeric swept setting (try 'zantroc-sweep --help')\n"},
        {{"--sweep=he3=1:2", "--sweep=scaling=Bohm", "--plot-x=scaling", "--plot", dir / "p.png"}, 2,
         "zantroc-sweep: option --plot-x: 'scaling' is not a numeric swept setting (try 'zantroc-sweep --help')\n"},
        {{"--sweep=he3=1:2", "--plot-x", "rp-dm", "--plot", dir / "p.png"}, 2,
         "zantroc-sweep: option --plot-x: 'rp-dm' is not a numeric swept setting (try 'zantroc-sweep --help')\n"},
        {{"--sweep=he3=1:2", "--plot-y", "Q,outcome", "--plot", dir / "p.png"}, 2,
         "zantroc-sweep: option --plot-y: 'outcome' is not a numeric column of the study (try 'zantroc-sweep --help')\n"},
        {{"--sweep=he3=1:2", "--plot-y", "Q,,SHP", "--plot", dir / "p.png"}, 2,
         "zantroc-sweep: option --plot-y: 'Q,,SHP' names an empty column (try 'zantroc-sweep --help')\n"},
        {{"--sweep=he3=1:2", "--plot-y", "Q,SHP,Q", "--plot", dir / "p.png"}, 2,
         "zantroc-sweep: option --plot-y: 'Q,SHP,Q' names the column Q twice (try 'zantroc-sweep --help')\n"},
        {{"--sweep=he3=1:2", "--plot-y", "SHP"}, 2, "zantroc-sweep: --plot-y needs --plot FILE (try 'zantroc-sweep --help')\n"},
        // A fixed parameter's column is a column of the study's rows too.
        {{"--sweep=he3=1:2", "--field", "6", "--plot-y", "field,fields", "--plot", dir / "p.png"}, 2,
         "zantroc-sweep: option --plot-y: 'fields' is not a numeric column of the study (try 'zantroc-sweep --help')\n"},
#endif
        {{"--sweep=he3=1", "--resume"}, 2, "zantroc-sweep: --resume needs --csv FILE (try 'zantroc-sweep --help')\n"},
        // A value out of its setting's range, as zantroc-cli reports it.
        {{"--sweep=rp-dm=250:260:10", "--csv", keep}, 1,
         "zantroc-sweep: --rp-dm 260 is out of range 0..255 (Erreur de vérification d'étendue.)\n"},
        {{"--sweep=he3=1", "--csv", dir.operator/("")}, 1, nullptr},
#ifdef ZANTROC_HAVE_MAP
        {{"--sweep=he3=1", "--csv", keep, "--plot", dir / "no/such/folder/p.png"}, 1, nullptr},
#else
        {{"--sweep=he3=1", "--csv", keep, "--plot", dir / "p.png"}, 1,
         "zantroc-sweep: --plot is not available: this zantroc-sweep was built without Qt (ZANTROC_BUILD_GUI off)\n"},
#endif
    };
    for (const Case& c : cases) {
        const Cli_result r = Sweep(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.front();
        if (c.err) EXPECT_EQ(r.err, c.err);
        else EXPECT_EQ(r.err.rfind("zantroc-sweep: cannot write ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Read_file(keep), "precious\r\n");
    }
    // No study was begun beside the file.
    DIR* d = opendir((dir / "").c_str());
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    EXPECT_EQ(names, std::vector<std::string>{"keep.csv"});
}

// Standard output and the study's files: a name of standard output is
// standard output (never a folder's /dev/stdout.partial); the plot may not
// replace the file standard output writes.
TEST(SweepCli, NamesOfStandardOutput) {
    Temp_folder dir;
    const std::vector<std::string> study{"--nd-min=14", "--nd-max=14", "--einj-min=50", "--einj-max=50",
                                         "--sweep=he3=0,1"};
    const Cli_result dash = Sweep(study);
    ASSERT_EQ(dash.status, 0) << dash.err;
    const std::string out = dir / "out.csv";
    Write(out, "");
    std::vector<std::string> args = study;
    args.insert(args.end(), {"--csv", "/dev/stdout"});
    const Cli_result named = zantroc_test::Run_program([&] {
        std::vector<std::string> all{ZANTROC_SWEEP};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }(), out.c_str());
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(Read_file(out), dash.out);
    for (const char* stray : {"/dev/stdout.partial", "/dev/stdout.study", "/dev/.stdout.lock"})
        EXPECT_FALSE(std::ifstream(stray).good()) << stray;
    args.push_back("--resume");
    const Cli_result resumed = Sweep(args);
    EXPECT_EQ(resumed.status, 1);
    EXPECT_EQ(resumed.err, "zantroc-sweep: cannot resume /dev/stdout: it is standard output\n");
#ifdef ZANTROC_HAVE_MAP
    Write(out, "kept");
    args = study;
    args.insert(args.end(), {"--sweep=rp-dm=40,45", "--csv", dir / "s.csv", "--plot", out});
    const Cli_result plot = zantroc_test::Run_program([&] {
        std::vector<std::string> all{ZANTROC_SWEEP};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }(), out.c_str());
    EXPECT_EQ(plot.status, 2);
    EXPECT_EQ(plot.err, "zantroc-sweep: option --plot names the file standard output goes to, '" + out +
                            "' (try 'zantroc-sweep --help')\n");
    EXPECT_EQ(Read_file(out), "kept");
#endif
}

// A plot whose Qt platform cannot start ends the sweep before its first
// point: nothing written, no study begun, no temporary file left.
TEST(SweepCli, AnUnusablePlotPlatformEndsTheSweepBeforeItStarts) {
#ifndef ZANTROC_HAVE_MAP
    GTEST_SKIP() << "built without the map (ZANTROC_BUILD_GUI off)";
#endif
    Temp_folder dir;
    const std::string csv = dir / "s.csv", plot = dir / "p.png";
    Write(csv, "an earlier study\r\n");
    std::vector<std::string> all{ZANTROC_SWEEP, "--nd-min=14", "--nd-max=14", "--einj-min=50", "--einj-max=50",
                                 "--sweep=rp-dm=40,45", "--csv", csv, "--plot", plot};
    const Cli_result r = zantroc_test::Run_program(all, {.in_child = [] { setenv("QT_QPA_PLATFORM", "bogus", 1); }});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.signal, 0);
    EXPECT_NE(r.err.find("bogus"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(Read_file(csv), "an earlier study\r\n");
    DIR* d = opendir((dir / "").c_str());
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
    EXPECT_EQ(names, std::vector<std::string>{"s.csv"});
}

// SIGINT, SIGTERM or SIGHUP during a study: the program ends by that signal,
// the earlier file whole, the rows so far kept for --resume, and neither its
// lock nor a temporary file left.
TEST(SweepCli, ASignalLeavesTheRowsForResumeAndNoLock) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        Temp_folder dir;
        const std::string csv = dir / "s.csv";
        Write(csv, "an earlier study\r\n");
        std::vector<std::string> all{ZANTROC_SWEEP, "--nd-min=14", "--nd-max=15", "--einj-min=50",
                                     "--sweep=einj-max=50:80:2", "--jobs=1", "--csv", csv};
        const pid_t pid = Start(all);
        ASSERT_GE(pid, 0);
        Wait_for_rows(csv + ".partial", 1);
        kill(pid, sig);
        int st = 0;
        waitpid(pid, &st, 0);
        ASSERT_TRUE(WIFSIGNALED(st)) << sig;
        EXPECT_EQ(WTERMSIG(st), sig);
        EXPECT_EQ(Read_file(csv), "an earlier study\r\n");
        DIR* d = opendir((dir / "").c_str());
        std::vector<std::string> names;
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"s.csv", "s.csv.partial", "s.csv.study"})) << sig;
        EXPECT_GE(Complete_rows(csv + ".partial"), 1u);
    }
}

// While one sweep writes a study, a second one on the same file is refused
// at once (status 1); the first ends with its whole study.
TEST(SweepCli, ASecondSweepOnTheSameFileIsRefused) {
    Temp_folder dir;
    const std::string csv = dir / "s.csv";
    std::vector<std::string> first{ZANTROC_SWEEP, "--nd-min=14", "--nd-max=15", "--einj-min=50",
                                   "--sweep=einj-max=50:80:2", "--jobs=1", "--csv", csv};
    const pid_t pid = Start(first);
    ASSERT_GE(pid, 0);
    // Once its first row is written the first sweep holds the study.
    Wait_for_rows(csv + ".partial", 1);
    for (bool resume : {false, true}) {
        std::vector<std::string> second{"--nd-min=14", "--nd-max=14", "--einj-min=50", "--einj-max=50",
                                        "--sweep=he3=0,1", "--csv", csv};
        if (resume) second.push_back("--resume");
        const Cli_result r = Sweep(second);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "zantroc-sweep: cannot write " + csv + ": another run is writing it\n");
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(Lines(Read_file(csv)).size(), 17u);
}

// The straight pipes' model takes no scaling and applies none of the whole
// reactor's limits: said once each on standard error, the rows unchanged.
// Their best point's SHP (in the row, to three digits) is over the limit given.
TEST(SweepCli, TheStraightPipesSaidPlainly) {
    const std::vector<std::string> study{"--rp-dm=20", "--nd-min=15", "--nd-max=16", "--einj-min=39",
                                         "--einj-max=40", "--heat-load-max=1e5"};
    std::vector<std::string> args = study;
    args.push_back("--sweep=configuration=WR,SP");
    const Cli_result r = Sweep(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Row> rows = Rows(r.out);
    ASSERT_EQ(rows.size(), 2u);
    const double SHP = std::strtod(rows[1].at("SHP").c_str(), nullptr);
    ASSERT_GT(SHP, 1e5);
    char mantissa[16];
    std::snprintf(mantissa, sizeof mantissa, "%.3g", SHP / 1e5);
    EXPECT_EQ(r.err, "zantroc-sweep: note: the straight pipes' model applies no wall-load or beta limit; SHP " +
                         std::string(mantissa) + "e5 W/m^2 > 1e5\n");
    args = study;
    args.insert(args.end(), {"--configuration=SP", "--sweep=scaling=Kovrizhnikh,Bohm"});
    const Cli_result scaled = Sweep(args);
    ASSERT_EQ(scaled.status, 0) << scaled.err;
    EXPECT_EQ(scaled.err.rfind("zantroc-sweep: note: the straight pipes' model uses no scaling\n", 0), 0u) << scaled.err;
    // The whole reactor alone: no note.
    args = study;
    args.push_back("--sweep=scaling=Kovrizhnikh,Bohm");
    EXPECT_EQ(Sweep(args).err, "");
}

}  // namespace
