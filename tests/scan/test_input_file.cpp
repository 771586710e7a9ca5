// SPDX-License-Identifier: GPL-3.0-or-later
// The input file read into the options it stands for: every value as the
// text the file writes (a model parameter to the bit), in the file's order;
// every fault pointed at by file:line:column; the file written back from the
// options reads as the same options.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "scan/input_file.h"
#include "scan/model_parameters.h"
#include "scan/settings_table.h"
#include "file_support.h"

namespace zantroc {
namespace {

// A program with every option of the format, as zantroc-sweep and
// zantroc-optimize together have them.
Input_reader Reader(std::vector<std::string> tables = {"settings", "parameters", "sweep", "search", "output"}) {
    Input_reader r;
    r.program = "zantroc-test";
    r.has_option = [](std::string_view name) { return name != "map"; };
    r.is_flag = [](std::string_view name) { return name == "whole-reactor-limits" || name == "markdown"; };
    r.tables = std::move(tables);
    return r;
}

std::vector<Input_argument> Read(const std::string& text, const Input_reader& reader = Reader()) {
    auto read = Read_input_text(text, "design.toml", reader);
    EXPECT_TRUE(read) << read.error();
    return read ? *read : std::vector<Input_argument>{};
}

std::string Error_of(const std::string& text, const Input_reader& reader = Reader()) {
    auto read = Read_input_text(text, "design.toml", reader);
    return read ? "(read)" : read.error();
}

// The decimal texts a parameter may be given in, each in its range: they
// must reach the model as written, not as a double printed again ("2.50",
// "1e-1" and "0.30000000000000004" would not survive that, nor would an
// extended parameter's 0.2).
TEST(InputFile, EveryParameterIsTheTextTheFileWrites) {
    const std::vector<std::string> texts = {"0.2", "0.30000000000000004", "1e-1", "0.50", "1.0", "1E0"};
    const std::vector<std::string> large = {"1.5", "2.50", "3.0000000000000004", "7.5e6", "1.25e1", "30"};
    for (const Model_parameter& p : Model_parameter_table) {
        for (const std::string& text : p.range == Parameter_range::At_least_one ? large : texts) {
            SCOPED_TRACE(std::string(p.name) + " = " + text);
            const auto args = Read("[parameters]\n" + std::string(p.name) + " = " + text + "\n");
            ASSERT_EQ(args.size(), 1u);
            EXPECT_EQ(args[0].option, p.name);
            EXPECT_EQ(args[0].value, text);
            EXPECT_EQ(args[0].place, "design.toml:2:1");
            // As a string too, and beside a note.
            const auto quoted = Read("[parameters]\n" + std::string(p.name) + " = { value = \"" + text +
                                     "\", note = \"why\" }\n");
            ASSERT_EQ(quoted.size(), 1u);
            EXPECT_EQ(quoted[0].value, text);
            EXPECT_EQ(quoted[0].note, "why");
        }
    }
    // The text reaches the model as the command line's does: an extended
    // parameter read from the text, not from the double nearest it.
    const Model_parameter& share = *Find_model_parameter("recirculated-share");
    Model_parameters from_text, from_double;
    ASSERT_TRUE(Set_parameter(from_text, share, Read("[parameters]\nrecirculated-share = 0.2\n")[0].value));
    ASSERT_TRUE(Set_parameter(from_double, share, "0.200000000000000011102230246251565404236316680908203125"));
    EXPECT_EQ(from_text.recirculated_share, 0.2L);
    EXPECT_NE(from_text.recirculated_share, from_double.recirculated_share);
}

// Every table's keys, in the order of the file (the first sweep varies
// slowest), as the options of the command line.
TEST(InputFile, TablesGiveTheirOptionsInTheFilesOrder) {
    const auto args = Read(
        "[sweep]\n"
        "he3 = [0, 20, 35]\n"
        "rp-dm = \"40:60:5\"\n"
        "configuration = [\"WR\", \"SP\"]\n"
        "[settings]\n"
        "scaling = \"Bohm\"\n"
        "einj-max = +64\n"
        "note = \"a note of the table\"\n"
        "[search]\n"
        "vary = [\"nd=14:16\", \"einj=59:63\"]\n"
        "minimize = \"SHP\"\n"
        "require = \"Q>=1\"\n"
        "whole-reactor-limits = true\n"
        "[output]\n"
        "plot-y = [\"Q\", \"Pe_plant\"]\n"
        "jobs = 4\n"
        "csv = 'a \"b\".csv'\n"
        "markdown = false\n");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"sweep", "he3=0,20,35"},  {"sweep", "rp-dm=40:60:5"}, {"sweep", "configuration=WR,SP"},
        {"scaling", "Bohm"},       {"einj-max", "+64"},       {"vary", "nd=14:16"},
        {"vary", "einj=59:63"},    {"minimize", "SHP"},        {"require", "Q>=1"},
        {"whole-reactor-limits", ""}, {"plot-y", "Q,Pe_plant"}, {"jobs", "4"},
        {"csv", "a \"b\".csv"},
    };
    ASSERT_EQ(args.size(), expected.size());
    for (std::size_t k = 0; k < args.size(); ++k) {
        EXPECT_EQ(args[k].option, expected[k].first) << k;
        EXPECT_EQ(args[k].value, expected[k].second) << k;
    }
    EXPECT_TRUE(args[9].flag);
}

// zantroc-uncertainty's table: each parameter's distribution as the text
// --uncertain takes, and its other options.
TEST(InputFile, TheUncertainTableGivesTheDistributions) {
    const auto args = Read("[uncertain]\nfield = \"normal(5,0.2)\"\nsamples = 64\nat-pair = [15, 61]\nsensitivity = true\n"
                           "beta-max = { value = \"uniform(0.4,0.6)\", note = \"the range of the review\" }\n",
                           Reader({"settings", "parameters", "uncertain", "output"}));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"uncertain", "field=normal(5,0.2)"}, {"samples", "64"}, {"at-pair", "15,61"}, {"sensitivity", ""},
        {"uncertain", "beta-max=uniform(0.4,0.6)"}};
    ASSERT_EQ(args.size(), expected.size());
    for (std::size_t k = 0; k < args.size(); ++k) {
        EXPECT_EQ(args[k].option, expected[k].first) << k;
        EXPECT_EQ(args[k].value, expected[k].second) << k;
    }
    EXPECT_EQ(args[4].note, "the range of the review");
    EXPECT_EQ(Error_of("[uncertain]\nrp-dm = \"normal(40,1)\"\n", Reader({"uncertain"})),
              "design.toml:2:1: rp-dm belongs in [settings], not in [uncertain]");
    EXPECT_EQ(Error_of("[uncertain]\nfield = 5\n", Reader({"uncertain"})),
              "design.toml:2:9: field takes a distribution as a string, not a whole number");
    // Written back, the same options.
    const auto back = Read(Input_file_text(args, "zantroc-test"), Reader({"settings", "parameters", "uncertain", "output"}));
    auto pairs = [](const std::vector<Input_argument>& a) {
        std::multiset<std::pair<std::string, std::string>> all;
        for (const Input_argument& x : a) all.emplace(x.option, x.value);
        return all;
    };
    EXPECT_EQ(pairs(back), pairs(args));
}

// Each fault names the place of the file and what is wrong there.
TEST(InputFile, FaultsArePointedAtInTheFile) {
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"[settings]\nnd-min = 14\nrp-dm = 300\n", "design.toml:3:9: rp-dm = 300 is out of range 0..255"},
        {"[settings]\nhe3 = -1\n", "design.toml:2:7: he3 = -1 is out of range 0..255"},
        {"[settings]\nrp-dm = 4.5\n", "design.toml:2:9: rp-dm = 4.5 is not a whole number"},
        {"[settings]\nrp-dm = true\n", "design.toml:2:9: rp-dm takes a number, not a boolean"},
        {"[settings]\nscaling = 5\n", "design.toml:2:11: scaling takes a string, not a whole number"},
        {"[settings]\nconfiguration = \"XX\"\n", "design.toml:2:17: configuration = \"XX\" is not WR or SP"},
        {"[settings]\nrp-dn = 3\n", "design.toml:2:1: unknown key rp-dn in [settings] (did you mean rp-dm?)"},
        {"[settings]\nfield = 6\n", "design.toml:2:1: field belongs in [parameters], not in [settings]"},
        {"[parameters]\nfeild = 6\n", "design.toml:2:1: unknown key feild in [parameters] (did you mean field?)"},
        {"[parameters]\nrecirculated-share = 1.5\n",
         "design.toml:2:22: recirculated-share = 1.5 is not a decimal number above 0 and at most 1"},
        {"[parameters]\nfield = { value = 6, why = \"x\" }\n",
         "design.toml:2:22: field holds 'why': a value with a note is { value = V, note = \"...\" }"},
        {"[parameters]\nfield = { note = \"x\" }\n", "design.toml:2:1: field has a note but no value"},
        {"[parameters]\nfield = { value = 6, note = 3 }\n", "design.toml:2:29: the note of field is a whole number, not a string"},
        {"[sweep]\nhe3 = []\n", "design.toml:2:7: the sweep of he3 is an empty list"},
        {"[sweep]\nhe3 = 5\n", "design.toml:2:7: the sweep of he3 is a whole number, not a list or a string \"A:B:STEP\""},
        {"[sweep]\nhe4 = \"0:5\"\n", "design.toml:2:1: unknown key he4 in [sweep] (did you mean he3?)"},
        {"[output]\njobs = 1.5\n", "design.toml:2:8: jobs takes a whole number, not a number"},
        {"[output]\nmap = \"m.png\"\n", "design.toml:2:1: zantroc-test has no option --map"},
        {"[search]\nwhole-reactor-limits = 1\n", "design.toml:2:24: whole-reactor-limits takes true or false, not a whole number"},
        {"rp-dm = 40\n", "design.toml:1:1: rp-dm is not in a table (it belongs in [settings])"},
        {"[uncertain]\n", "design.toml:1:2: zantroc-test reads no table [uncertain] (it reads [settings], [parameters], "
                           "[sweep], [search], [output])"},
        {"[foo]\n", "design.toml:1:2: unknown table [foo] (the tables are [settings], [parameters], [sweep], [search], "
                    "[uncertain], [output])"},
        {"[settings]\nrp-dm = 40\nrp-dm = 45\n", "(a duplicate)"},
        {"[settings\n", "(a syntax error)"},
    };
    for (const auto& c : cases) {
        const std::string error = Error_of(c.text);
        if (c.error[0] == '(') EXPECT_EQ(error.rfind("design.toml:", 0), 0u) << c.text << error;
        else EXPECT_EQ(error, c.error) << c.text;
    }
    // A table the program does not read.
    EXPECT_EQ(Error_of("[sweep]\nhe3 = \"0:4\"\n", Reader({"settings", "parameters", "output"})),
              "design.toml:1:2: zantroc-test reads no table [sweep] (it reads [settings], [parameters], [output])");
}

// The file written from the options reads back as the same options, with
// their notes: strings with quotes, backslashes and line ends, numbers that
// TOML would not take bare (".5", "007") as strings.
TEST(InputFile, TheFileWrittenReadsBackAsTheSameOptions) {
    std::vector<Input_argument> given = {
        {"rp-dm", "007"},        {"configuration", "SP"},
        {"field", ".5"},         {"recirculated-share", "0.30000000000000004"},
        {"sweep", "he3=0:10:5"}, {"sweep", "thermal-efficiency=0.39,0.5"},
        {"vary", "nd=14:16"},    {"vary", "einj=59:63"},
        {"maximize", "Q"},       {"minimize", "SHP"},
        {"require", "Q>=1"},     {"whole-reactor-limits", "", true},
        {"csv", "a \"b\"\\c\n.csv"}, {"jobs", "4"},
        {"resume", "", true},  // not part of a design
    };
    given[1].note = "the straight pipes \"only\"";
    given[3].note = "été";
    const std::string text = Input_file_text(given, "zantroc-test");
    const auto back = Read(text);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"rp-dm", "007"},        {"configuration", "SP"}, {"field", ".5"}, {"recirculated-share", "0.30000000000000004"},
        {"sweep", "he3=0:10:5"}, {"sweep", "thermal-efficiency=0.39,0.5"},
        {"vary", "nd=14:16"},    {"vary", "einj=59:63"},  {"maximize", "Q"}, {"minimize", "SHP"},
        {"require", "Q>=1"},     {"whole-reactor-limits", ""}, {"csv", "a \"b\"\\c\n.csv"}, {"jobs", "4"},
    };
    ASSERT_EQ(back.size(), expected.size()) << text;
    for (std::size_t k = 0; k < back.size(); ++k) {
        EXPECT_EQ(back[k].option, expected[k].first) << k << text;
        EXPECT_EQ(back[k].value, expected[k].second) << k << text;
    }
    EXPECT_EQ(back[1].note, "the straight pipes \"only\"");
    EXPECT_EQ(back[3].note, "été");
    // Written again, the same file.
    EXPECT_EQ(Input_file_text(back, "zantroc-test"), text);
    // The parameters not given are there as comments, at their defaults.
    EXPECT_NE(text.find("\n# beta-max = 0.5  # the default\n"), std::string::npos) << text;
    // Every front's two objectives in the order given, the first its first,
    // whether in the same direction (a list of two) or not (a key each).
    const struct {
        std::vector<std::pair<std::string, std::string>> objectives;
        const char* written;
    } fronts[] = {
        {{{"maximize", "Q"}}, "maximize = \"Q\"\n"},
        {{{"minimize", "SHP"}}, "minimize = \"SHP\"\n"},
        {{{"maximize", "Q"}, {"minimize", "SHP"}}, "maximize = \"Q\"\nminimize = \"SHP\"\n"},
        {{{"minimize", "SHP"}, {"maximize", "Q"}}, "minimize = \"SHP\"\nmaximize = \"Q\"\n"},
        {{{"maximize", "Pe_plant"}, {"maximize", "Q"}}, "maximize = [\"Pe_plant\", \"Q\"]\n"},
        {{{"minimize", "Vreactor"}, {"minimize", "SHP"}}, "minimize = [\"Vreactor\", \"SHP\"]\n"},
    };
    for (const auto& f : fronts) {
        std::vector<Input_argument> options = {{"vary", "nd=14:16"}};
        for (const auto& [option, value] : f.objectives) options.push_back({option, value});
        options.push_back({"exhaustive", "", true});
        const std::string written = Input_file_text(options, "zantroc-test");
        EXPECT_NE(written.find("[search]\nvary = [\"nd=14:16\"]\n" + std::string(f.written) + "exhaustive = true\n"),
                  std::string::npos)
            << written;
        const auto read = Read(written);
        ASSERT_EQ(read.size(), options.size()) << written;
        for (std::size_t k = 0; k < read.size(); ++k) {
            EXPECT_EQ(read[k].option, options[k].option) << k << written;
            EXPECT_EQ(read[k].value, options[k].value) << k << written;
        }
        EXPECT_TRUE(read.back().flag);
        EXPECT_EQ(Input_file_text(read, "zantroc-test"), written);
    }
}

TEST(InputFile, NumbersWrittenBareOnlyWhenTomlReadsThemAsWritten) {
    for (const char* bare : {"0", "40", "-3", "+1", "0.2", "1e6", "1E-3", "2.50", "1_000"}) EXPECT_TRUE(Is_toml_number(bare)) << bare;
    for (const char* quoted : {"", ".5", "5.", "007", "0x10", "1e", "inf", "nan", "1 ", "1,2"})
        EXPECT_FALSE(Is_toml_number(quoted)) << quoted;
}

// The text between the line holding `begin` and the line holding `end`.
std::string Between(const std::string& text, const std::string& begin, const std::string& end) {
    const std::size_t b = text.find(begin);
    if (b == std::string::npos) return "<no line holding '" + begin + "'>";
    const std::size_t from = text.find('\n', b) + 1;
    const std::size_t e = text.find(end, from);
    if (e == std::string::npos) return "<no line holding '" + end + "'>";
    return text.substr(from, text.rfind('\n', e) + 1 - from);
}

// The manual and docs/input-file.md list every key as the settings table
// and the options give it, and each key of the list is read.
TEST(InputFile, TheManualAndTheDocsHoldTheTableOfKeys) {
    const std::string docs = zantroc_test::Read_file(ZANTROC_SOURCE_DIR "/docs/input-file.md");
    EXPECT_EQ(Between(docs, "<!-- The table of the input file's keys", "<!-- End of the table of the input file's keys"),
              Input_keys_markdown())
        << "docs/input-file.md: the table is\n" << Input_keys_markdown();
    const std::string page = zantroc_test::Read_file(ZANTROC_SOURCE_DIR "/cli/zantroc-cli.1.in");
    EXPECT_EQ(Between(page, ".\\\" The table of the input file's keys", ".\\\" End of the table of the input file's keys"),
              Input_keys_roff())
        << "cli/zantroc-cli.1.in: the table is\n" << Input_keys_roff();
    for (const Input_key_row& r : Input_key_rows()) {
        if (r.key == "NAME") continue;
        const std::string value = r.takes == "true or false" ? "true" : r.takes.rfind("whole", 0) == 0 ? "1"
                                  : r.takes.rfind("a decimal", 0) == 0                               ? "1.0"
                                  : r.takes[0] == '"' ? r.takes.substr(0, r.takes.find('"', 1) + 1)
                                                      : "\"x=1\"";
        const auto read = Read_input_text("[" + r.table + "]\n" + r.key + " = " + value + "\n", "f.toml", [] {
            Input_reader all = Reader();
            all.has_option = [](std::string_view) { return true; };
            all.tables = Input_tables();
            return all;
        }());
        EXPECT_TRUE(read) << r.table << " " << r.key << ": " << read.error();
    }
}

}  // namespace
}  // namespace zantroc
