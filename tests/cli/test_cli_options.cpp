// SPDX-License-Identifier: GPL-3.0-or-later
// The shared command line: a number read as a box reads it, an argument as an
// error message shows it, the settings options on CLI11 and the run settings
// built from them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "frame/command_line.h"
#include "io/argument_text.h"
#include "scan/box_number.h"
#include "scan/run_settings.h"
#include "error_support.h"

namespace zantroc {
namespace {

// A std::nullopt in value means the text must be refused. It keeps a refused text apart from one
// that reads as 0, such as "+0".
struct Number_case {
    std::string text;
    std::optional<std::int32_t> value;
};

// The reader takes leading spaces, one optional sign, then digits to the end of the text. A value
// outside 32 bits gives no number instead of a wrapped or clamped one: 2147483647 is read,
// 2147483648 is refused.
TEST(BoxNumber, ReadsBlanksASignAndDigitsWithin32Bits) {
    // The lowest value is spelled -2147483647 - 1 because 2147483648 does not fit an int before
    // the minus sign is applied. The last text is built with an explicit length: without it the
    // string would end at the NUL byte and be a plain "1", which is accepted.
    const std::vector<Number_case> cases = {
        {"0", 0},
        {"007", 7},
        {"  +15", 15},
        {"-1", -1},
        {"+0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"1x", std::nullopt},
        {"1 ", std::nullopt},     // no trailing blank
        {"\t1", std::nullopt},    // only spaces lead
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"\xd9\xa3", std::nullopt},  // ARABIC-INDIC DIGIT THREE is no digit
        {std::string("1\0", 2), std::nullopt},
    };
    // The quotes in the message make leading and trailing blanks visible when a case fails.
    for (const Number_case& c : cases) EXPECT_EQ(Read_box_number(c.text), c.value) << "'" << c.text << "'";
}

// Well-formed UTF-8 passes through unchanged, while control characters and malformed sequences are
// written out byte by byte. A backslash is doubled so that a typed backslash and n cannot be
// mistaken for an escaped line feed. In the U+009B case the literal is split in two because a hex
// escape takes in all the hex digits after it, so the 3 and the 1 would otherwise join \x9b.
TEST(ShownArgument, EscapesWhatCouldActOnTheTerminal) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain text 1.5", "plain text 1.5"},
        {"a\nb", "a\\nb"},
        {"\r\t", "\\r\\t"},
        {"\x1b[2J", "\\x1b[2J"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x7f", "\\x7f"},
        {"back\\slash", "back\\\\slash"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},       // été
        {"\xe2\x82\xac", "\xe2\x82\xac"},                  // the euro sign
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},          // a four-byte character
        {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},               // U+009B, the C1 control sequence introducer
        {"\xc2\xa0", "\xc2\xa0"},                          // U+00A0 is no control
        {"\x9b", "\\x9b"},                                 // a lone continuation byte
        {"\xff", "\\xff"},
        {"\xe2\x82", "\\xe2\\x82"},                        // cut short
        {"\xc0\xaf", "\\xc0\\xaf"},                        // overlong
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},               // overlong
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},               // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},      // beyond U+10FFFF
    };
    // The message prints the expected form, which is escaped, and not the input, whose raw control
    // bytes would reach the terminal of the test run.
    for (const auto& [in, out] : cases) EXPECT_EQ(Shown_argument(in), out) << out;
}

TEST(SettingsOptions, TheTableHoldsTheEightSettingsAndTheModelsParameters) {
    std::set<std::string> names;
    for (const Settings_option& o : Settings_options()) {
        names.insert(std::string(o.name));
        // Of one kind exactly.
        EXPECT_EQ((o.number != nullptr) + (o.word != nullptr) + (o.parameter != nullptr), 1) << o.name;
        // Compares addresses, not contents: the lookup has to return the table's own entry. It
        // also catches a name entered twice, which the set above would silently merge, since the
        // lookup can match only one of the two entries.
        EXPECT_EQ(Find_settings_option(o.name), &o);
    }
    // The set is exact, so an option added to the table or taken from it fails here until this
    // list follows.
    EXPECT_EQ(names, (std::set<std::string>{"rp-dm", "configuration", "scaling", "nd-min", "nd-max", "einj-min",
                                            "einj-max", "he3", "field", "heat-load-max", "neutron-load-max",
                                            "beta-max", "thermal-efficiency", "conversion-efficiency",
                                            "recirculated-share", "injection-factor", "bend-ratio",
                                            "length-ratio"}));
    // The table is searched by bare name, without the dashes. The option --jobs is registered
    // separately by Add_jobs_option and must not turn up here.
    EXPECT_EQ(Find_settings_option("jobs"), nullptr);
    EXPECT_EQ(Find_settings_option("--he3"), nullptr);
}

// The option is a bare name that has to be in the table, because the test dereferences the result
// of the lookup unchecked.
struct Value_case {
    const char* option;
    std::string text;
    std::string error;  // empty: taken
};

TEST(SettingsOptions, TakesAValueOrNamesWhyNot) {
    const std::vector<Value_case> cases = {
        {"rp-dm", " +45", ""},
        {"he3", "-1", ""},  // a number; its range is checked when the settings are built
        {"nd-max", "300", ""},
        {"configuration", "SP", ""},
        {"scaling", "Bohm", ""},
        {"rp-dm", "x", "option --rp-dm: 'x' is not a whole number"},
        {"einj-max", "2147483648", "option --einj-max: '2147483648' is not a whole number"},
        {"nd-min", "", "option --nd-min: '' is not a whole number"},
        {"configuration", "wr", "option --configuration: 'wr' is not WR or SP"},
        {"scaling", "Bohm ", "option --scaling: 'Bohm ' is not Kovrizhnikh or Bohm"},
        {"he3", "1\n2", "option --he3: '1\\n2' is not a whole number"},
    };
    for (const Value_case& c : cases) {
        // A fresh set of values for each case, so that the check of the fields below sees this
        // case's option alone.
        Settings_values v;
        const auto taken = Take_option_value(*Find_settings_option(c.option), c.text, v);
        EXPECT_EQ(taken ? "" : taken.error(), c.error) << c.option << " " << c.text;
        // Some field is filled exactly when the value was taken. The fields are optionals, so this
        // tests presence and not the number: he3 given as -1 counts as filled. The fields nd_min,
        // einj_min and einj_max are not looked at, so a new accepted case for one of them needs
        // its field added here.
        EXPECT_EQ(v.rp_dm || v.he3 || v.nd_max || v.configuration || v.scaling, c.error.empty()) << c.option;
    }
}

// Parses a command line of the settings options and --jobs.
struct Parsed {
    // Empty when the line was taken and the program may go on; otherwise the exit status to end
    // with, which is 2 for a usage error.
    std::optional<int> status;
    Settings_values values;
    unsigned jobs = 0;
    std::string err;
};

// The options are bound to fields of p before the parse, so parsing fills the result directly. The
// arguments are taken by value because the program name is put in front of them.
Parsed Parse(std::vector<std::string> args) {
    Parsed p;
    CLI::App app{"", "prog"};
    Add_settings_options(app, p.values);
    Add_jobs_option(app, p.jobs);
    Set_up_program(app, "", "", "prog 0");
    args.insert(args.begin(), "prog");
    // These pointers refer into the strings of args, so they are collected after the insertion,
    // which moves the strings, and args must not change until the parse is done.
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    // GoogleTest allows one capture of standard error at a time, so each one opened here has to be
    // closed by GetCapturedStderr before the next call.
    testing::internal::CaptureStderr();
    p.status = Parse_command_line(app, static_cast<int>(argv.size()), argv.data());
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

// Both spellings reach the same fields. A negative value such as -4 for nd-max is accepted at this
// stage; its range is checked only when the run settings are built.
TEST(SettingsOptions, ValuesAfterTheOptionOrAfterAnEqualsSign) {
    const Parsed p = Parse({"--rp-dm=12", "--nd-min", "3", "--nd-max=-4", "--einj-min= 5", "--einj-max", "+6",
                            "--he3=7", "--configuration=SP", "--scaling", "Bohm", "--jobs=2"});
    ASSERT_EQ(p.status, std::nullopt) << p.err;
    EXPECT_EQ(p.values.rp_dm, 12);
    EXPECT_EQ(p.values.nd_min, 3);
    EXPECT_EQ(p.values.nd_max, -4);
    EXPECT_EQ(p.values.einj_min, 5);
    EXPECT_EQ(p.values.einj_max, 6);
    EXPECT_EQ(p.values.he3, 7);
    EXPECT_EQ(p.values.configuration, "SP");
    EXPECT_EQ(p.values.scaling, "Bohm");
    EXPECT_EQ(p.jobs, 2u);
    EXPECT_EQ(p.err, "");
}

// The two spellings count as the same option: 1 is given first, then 2 after an equals sign, and 2
// stays.
TEST(SettingsOptions, TheLastOfARepeatedOptionWinsAndNoneIsSkipped) {
    const Parsed p = Parse({"--he3", "1", "--he3=2"});
    EXPECT_EQ(p.status, std::nullopt);
    EXPECT_EQ(p.values.he3, 2);
    // Every value is read, not only the last.
    EXPECT_EQ(Parse({"--he3", "x", "--he3", "2"}).status, 2);
}

// An empty value after the equals sign counts as a missing one, whereas Take_option_value called
// with an empty text says that it is not a whole number. A word starting with a dash can still be
// a value: --jobs -1 is reported as a bad number, not as a missing value.
TEST(SettingsOptions, UsageErrorsAreOneLineWithStatus2) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--he3=x"}, "option --he3: 'x' is not a whole number"},
        {{"--he3="}, "option --he3 needs a value"},
        {{"--nd-min", "1", "--he3"}, "option --he3 needs a value"},
        {{"--jobs", "-1"}, "option --jobs: '-1' is not a whole number of 0 or more"},
        {{"--bogus=1"}, "unknown option '--bogus=1'"},
        {{"--help=1"}, "option --help takes no value"},
        {{"--version=x"}, "option --version takes no value"},
        {{"-h"}, "unknown option '-h'"},
        {{"--he3", "1", "2"}, "unknown option '2'"},
        {{"--", "--he3", "1"}, "unknown option '--'"},
        {{"\x1b]0;title\x07"}, "unknown option '\\x1b]0;title\\x07'"},
        // A malformed line wins over the help.
        {{"--help", "--bogus"}, "unknown option '--bogus'"},
    };
    for (const auto& [args, text] : cases) {
        const Parsed p = Parse(args);
        EXPECT_EQ(p.status, 2) << text;
        // The whole of standard error is compared, so a second line or a printed help text would
        // fail the case.
        EXPECT_EQ(p.err, "prog: " + text + " (try 'prog --help')\n");
    }
}

TEST(SettingsOptions, TheHelpListsEveryOptionOfTheTable) {
    Settings_values values;
    unsigned jobs = 0;
    CLI::App app{"", "prog"};
    Add_settings_options(app, values);
    Add_jobs_option(app, jobs);
    Set_up_program(app, "What it does.", "Closing words.", "prog 0");
    const std::string help = app.help();
    // Calling rfind with position 0 can match only at the very start, so this checks that the help
    // begins with the text.
    EXPECT_EQ(help.rfind("Usage: prog [--rp-dm N] [--configuration WR|SP] [--scaling Kovrizhnikh|Bohm]\n"
                         "            [--nd-min N] [--nd-max N] [--einj-min N] [--einj-max N] [--he3 N]\n"
                         "            [--field X] [--heat-load-max X] [--neutron-load-max X]\n"
                         "            [--beta-max X] [--thermal-efficiency X] [--conversion-efficiency X]\n"
                         "            [--recirculated-share X] [--injection-factor X] [--bend-ratio X]\n"
                         "            [--length-ratio X] [--jobs N] [--input FILE] [--print-input]\n"
                         "       prog --help | --version\n"
                         "\nWhat it does.\n",
                         0),
              0u)
        << help;
    for (const Settings_option& o : Settings_options()) {
        // The line feed and the two blanks tie the search to the option's own line in the list;
        // the bracketed mention in the usage text cannot match.
        const std::string line = "\n  --" + std::string(o.name) + " " + Value_name(o);
        const std::size_t at = help.find(line);
        ASSERT_NE(at, std::string::npos) << line << "\n" << help;
        // The first line of its help text on the same line.
        const std::string first(o.help.substr(0, o.help.find('\n')));
        // The description has to start at the first non-blank after the name and its value,
        // whatever the width of the column. A missing description gives npos on the left and fails
        // as well.
        EXPECT_EQ(help.find(first, at), help.find_first_not_of(' ', at + line.size())) << o.name;
    }
    EXPECT_EQ(help.substr(help.size() - std::string("\nClosing words.\n").size()), "\nClosing words.\n");
}

// The settings the options give, as the form's handlers would make them.
TEST(SettingsOptions, TheConfigurationFirstThenTheScalingThenTheNumbers) {
    Run_settings startup;
    Reset(startup, nullptr);
    Run_settings built = Build_run_settings({});
    EXPECT_EQ(built.Configuration, "WR");
    EXPECT_EQ(built.Scaling, "Kovrizhnikh");
    EXPECT_EQ(built.Rp_dm, 45);
    EXPECT_EQ(built.min_nD, 10);
    EXPECT_EQ(built.max_nD, 20);
    EXPECT_EQ(built.min_E_inj, 15);
    EXPECT_EQ(built.max_E_inj, 70);
    EXPECT_EQ(built.He3, 0);

    // Assigning einj_min before the configuration makes no difference, as the build applies them
    // in its own order. If SP came after the numbers, its 250 would replace the 260 given here.
    Settings_values v;
    v.einj_min = 260;
    v.he3 = 35;
    v.configuration = "SP";
    v.scaling = "Bohm";
    built = Build_run_settings(v);
    EXPECT_EQ(built.Configuration, "SP");
    EXPECT_EQ(built.Scaling, "Bohm");
    EXPECT_EQ(built.min_E_inj, 260);  // given after SP's 250
    EXPECT_EQ(built.max_E_inj, 300);  // SP's
    EXPECT_EQ(built.He3, 35);

    // Clearing v drops the 260, the 35 and the Bohm scaling of the case before. No energy is given
    // this time, yet the lowest one becomes 30 instead of the default 15, so an option can change
    // fields other than its own.
    v = {};
    v.configuration = "WR";
    v.rp_dm = 100;
    built = Build_run_settings(v);
    EXPECT_EQ(built.min_E_inj, 30);
    EXPECT_EQ(built.max_E_inj, 70);
    EXPECT_EQ(built.Rp, 10.0);
}

// Each of the six whole-number settings is tried with a value just or well outside its field.
// Narrowing without a check would turn an nd_max of 300 into 300 - 256 = 44 and quietly scan
// another window.
TEST(SettingsOptions, ANumberThatDoesNotFitIsTheRangeError) {
    const std::string range = "Erreur de vérification d'étendue";
    using Field = std::optional<std::int32_t> Settings_values::*;
    // Sets a single field, chosen by a pointer to member, and leaves the others empty, so that an
    // error can come from that field alone.
    const auto with = [](Field f, std::int32_t v) {
        Settings_values s;
        s.*f = v;
        return s;
    };
    const std::vector<std::pair<Field, std::int32_t>> cases = {
        {&Settings_values::rp_dm, 256},   {&Settings_values::nd_min, -1},   {&Settings_values::nd_max, 300},
        {&Settings_values::einj_min, 65536}, {&Settings_values::einj_max, -1}, {&Settings_values::he3, 256},
    };
    for (const auto& [f, v] : cases) EXPECT_EQ(Error_of([&] { Build_run_settings(with(f, v)); }), range) << v;
    // The largest value of the 16-bit field is still accepted; an empty text from Error_of means
    // that no error was raised.
    EXPECT_EQ(Error_of([&] { Build_run_settings(with(&Settings_values::einj_max, 65535)); }), "");
}

// The range error also says which option, which value and which range: the
// values of the setting's field, at both ends.
TEST(SettingsOptions, TheRangeErrorNamesTheOptionItsValueAndItsRange) {
    struct Case {
        const char* option;
        std::int32_t value;
        const char* where;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"rp-dm", 256, "--rp-dm 256 is out of range 0..255"},   {"rp-dm", 255, ""},
        {"nd-min", -1, "--nd-min -1 is out of range 0..255"},   {"nd-min", 0, ""},
        {"nd-max", 300, "--nd-max 300 is out of range 0..255"}, {"he3", 256, "--he3 256 is out of range 0..255"},
        {"einj-min", 65536, "--einj-min 65536 is out of range 0..65535"}, {"einj-min", 65535, ""},
        {"einj-max", -2147483647 - 1, "--einj-max -2147483648 is out of range 0..65535"},
    };
    for (const Case& c : cases) {
        const Settings_option& option = *Find_settings_option(c.option);
        Settings_values v;
        // The member pointer comes from the table entry and is null for options that take a word
        // or a model parameter, so the cases may name whole-number options only.
        v.*option.number = c.value;
        try {
            // A case passes in one of two ways: the build returns and where is empty, or it throws
            // and the handler finds the expected text.
            Build_run_settings(v);
            EXPECT_STREQ(c.where, "") << c.option << " " << c.value << " was taken";
        } catch (const Settings_range_error& e) {
            // The error refers to the table's own entry, not to a copy of it, hence the comparison
            // of addresses.
            EXPECT_EQ(&e.option(), &option);
            EXPECT_EQ(e.value(), c.value);
            EXPECT_EQ(e.kind(), Error_kind::Range);
            EXPECT_STREQ(e.what(), "Erreur de vérification d'étendue");
            // The bare message stays in what(), while Where() puts the option, value and range in
            // front of it. For 256 it gives "--rp-dm 256 is out of range 0..255", then the message
            // in brackets with a full stop.
            EXPECT_EQ(e.Where(), std::string(c.where) + " (Erreur de vérification d'étendue.)");
        }
    }
}

}  // namespace
}  // namespace zantroc
