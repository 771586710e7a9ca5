/*
 * Turns command-line text into the settings of a run. One table describes the settings options and
 * drives their parsing, their help and the building of the settings. The caller adds its options
 * to the app, then calls Set_up_program and Parse_command_line, which fills Settings_values
 * through the registered callbacks or yields an exit status. Build_run_settings afterwards applies
 * these values to a fresh Run_settings. Form is checked while parsing, but a whole number out of
 * range is reported only by Build_run_settings, as an error of its own kind.
 */
#include "cli/settings_options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include <CLI/CLI.hpp>

#include "io/argument_text.h"
#include "scan/box_number.h"

namespace zantroc {

namespace {

using V = Settings_values;

// The values a setting's field holds: those its option takes.
template <typename Field>
constexpr std::int32_t Field_max(Field Run_settings::*) {
    // The argument only lets the compiler deduce Field, so an option's upper bound follows the
    // type of the field it is meant for.
    return std::numeric_limits<Field>::max();
}
static_assert(std::numeric_limits<decltype(Run_settings::Rp_dm)>::min() == 0, "the fields are unsigned");

// The number options are applied in the order of this table; the model's
// parameters follow the settings.
const std::vector<Settings_option> Table = [] {
    // A row carries a number pointer, a word pointer or, for the rows appended below, a parameter
    // pointer; Take_option_value and Given_text choose their branch by the one that is set.
    // Build_run_settings walks the rows in this order, so moving a number row also changes which
    // range error comes first.
    std::vector<Settings_option> t = {

    {"rp-dm", "N", "pipe radius in dm", &V::rp_dm, nullptr, {}, Take_radius, 0, Field_max(&Run_settings::Rp_dm),
     "pipe radius Rp", "dm"},
    {"configuration", "WR|SP", "WR (whole reactor: E_inj 30 to 70) or\nSP (straight pipes only: E_inj 250 to 300)",
     nullptr, &V::configuration, {"WR", "SP"}, nullptr, 0, 0, "configuration", ""},
    {"scaling", "Kovrizhnikh|Bohm", "the confinement scaling", nullptr, &V::scaling, {"Kovrizhnikh", "Bohm"},
     nullptr, 0, 0, "confinement scaling", ""},
    {"nd-min", "N", "lowest density, in 1e19 m^-3", &V::nd_min, nullptr, {}, Take_min_nD, 0,
     Field_max(&Run_settings::min_nD), "lowest density nD", "1e19 m^-3"},
    {"nd-max", "N", "highest density, in 1e19 m^-3", &V::nd_max, nullptr, {}, Take_max_nD, 0,
     Field_max(&Run_settings::max_nD), "highest density nD", "1e19 m^-3"},
    {"einj-min", "N", "lowest injection energy, in 10 keV", &V::einj_min, nullptr, {}, Take_min_E_inj, 0,
     Field_max(&Run_settings::min_E_inj), "lowest injection energy E_inj", "10 keV"},
    {"einj-max", "N", "highest injection energy, in 10 keV", &V::einj_max, nullptr, {}, Take_max_E_inj, 0,
     Field_max(&Run_settings::max_E_inj), "highest injection energy E_inj", "10 keV"},
    {"he3", "N", "He3 added, in thousandths of nD", &V::he3, nullptr, {}, Take_He3, 0, Field_max(&Run_settings::He3),
     "He3 addition", "thousandths of nD"},
    };
    for (const Model_parameter& p : Model_parameter_table) {
        Settings_option o{p.name, "X", p.quantity};
        o.quantity = p.quantity;
        o.unit = p.unit;
        o.parameter = &p;
        t.push_back(o);
    }
    return t;
}();

std::string Option_text(std::string_view name) { return "--" + std::string(name); }

// Lays the help out as this family's programs show it: the usage lines drawn
// from the options, the description, the options, the footer.
class Help_layout : public CLI::Formatter {
public:
    // Fills lines up to 80 columns in the order the app lists its options. An option with a value
    // becomes "[--nd-min N]", a flag "[--progress]"; help and version are held back for a line of
    // their own.
    std::string make_usage(const CLI::App* app, std::string name) const override {
        const std::string head = "Usage: " + name;
        const std::string indent(head.size(), ' ');
        std::string out = head;
        std::size_t width = head.size();  // of the line being filled
        std::vector<std::string> ends;    // --help, --version
        for (const CLI::Option* o : app->get_options()) {
            const std::string opt = o->get_name();
            if (o == app->get_help_ptr() || opt == "--version") {
                ends.push_back(opt);
                continue;
            }
            const std::string item =
                "[" + opt + (o->get_items_expected_max() != 0 ? " " + o->get_type_name() : "") + "]";
            // The 1 is the space before the item: at width 70 an item of 9 still fits (80), one of
            // 10 wraps. The second test keeps an item too long for any line from leaving a bare
            // line before it.
            if (width + 1 + item.size() > 80 && width > head.size()) {
                out += "\n" + indent;
                width = indent.size();
            }
            out += " " + item;
            width += 1 + item.size();
        }
        out += "\n";
        if (!ends.empty()) {
            out += "       " + name + " ";
            for (std::size_t i = 0; i < ends.size(); ++i) out += (i ? " | " : "") + ends[i];
            out += "\n";
        }
        return out;
    }

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        std::string out = make_usage(app, name);
        if (!app->get_description().empty()) out += "\n" + app->get_description() + "\n";
        out += make_groups(app, mode);
        if (!app->get_footer().empty()) out += "\n" + app->get_footer() + "\n";
        return out;
    }
};

int Report_usage(const CLI::App& app, const std::string& text) { return Report_usage_error(app.get_name(), text); }

// The help or the version on standard output. One that cannot be written (a
// full disk, a closed standard output) is reported on standard error.
int Print(const CLI::App& app, const std::string& text, const char* what) {
    // Cleared so that an old error is not given as the reason. The text may sit in stdio's buffer
    // until the flush, so a failed write can show only there; with no errno set, EIO is reported.
    errno = 0;
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    const int err = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "%s: cannot write %s to standard output: %s\n", app.get_name().c_str(), what,
                 std::strerror(err));
    return 1;
}

// The option a CLI11 error names at its start ("--he3: 1 required N missing",
// "help was given a disallowed flag override"), when it is one of the app's.
const CLI::Option* Named_option(const CLI::App& app, const std::string& what) {
    // Cuts at the first colon or space: "--he3: 1 required" gives "--he3", while "help was given"
    // gives "help" and then "--help". Text that names no option gives null, and the caller shows
    // the library's message instead.
    std::string name = what.substr(0, what.find_first_of(": "));
    if (name.rfind("--", 0) != 0) name = "--" + name;
    return app.get_option_no_throw(name);
}

}  // namespace

// Returns exit status 2 for the caller to pass on and does not end the process. The views are
// copied because %s needs a terminating null.
int Report_usage_error(std::string_view program, std::string_view text) {
    const std::string p(program), t(text);
    std::fprintf(stderr, "%s: %s (try '%s --help')\n", p.c_str(), t.c_str(), p.c_str());
    return 2;
}

std::span<const Settings_option> Settings_options() { return Table; }

const Settings_option* Find_settings_option(std::string_view name) {
    for (const Settings_option& o : Table)
        if (o.name == name) return &o;
    return nullptr;
}

// Stores a value only once it has passed its check, so a refused one leaves values as it was.
Expected<> Take_option_value(const Settings_option& option, std::string_view text, Settings_values& values) {
    const std::string shown = "option " + Option_text(option.name) + ": '" + Shown_argument(text) + "'";
    if (option.parameter) {
        // The scratch model exists just for the check. What is kept is the text as typed, which
        // Build_run_settings reads again and Changed_parameter_lines shows unaltered.
        Model_parameters scratch;
        if (!Set_parameter(scratch, *option.parameter, text))
            return Fail(shown + " is not " + Range_text(option.parameter->range));
        values.parameters[static_cast<std::size_t>(option.parameter - Model_parameter_table)] = std::string(text);
        return {};
    }
    // Only the form is checked here; a number out of range is reported later, when
    // Build_run_settings calls the row's take function.
    if (option.number) {
        const auto v = Read_box_number(text);
        if (!v) return Fail(shown + " is not a whole number");
        values.*option.number = *v;
        return {};
    }
    // The match is exact, so "wr" is refused. The error text below relies on a word row having at
    // least two words.
    for (std::string_view w : option.words) {
        if (text == w) {
            values.*option.word = std::string(w);
            return {};
        }
    }
    return Fail(shown + " is not " + std::string(option.words[0]) + " or " + std::string(option.words[1]));
}

std::string Option_help(const Settings_option& o) {
    std::string help(o.help);
    if (o.number) help += " (" + std::to_string(o.min) + " to " + std::to_string(o.max) + ")";
    if (o.parameter) {
        if (*o.parameter->unit) help += std::string(", ") + o.parameter->unit;
        help += std::string("\n(default ") + o.parameter->default_text +
                (o.parameter->range == Parameter_range::Share ? ", above 0, at most 1)" : ", above 0)");
    }
    return help;
}

bool Is_given(const Settings_values& v, const Settings_option& o) { return Given_text(v, o).has_value(); }

std::optional<std::string> Given_text(const Settings_values& v, const Settings_option& o) {
    if (o.number && v.*o.number) return std::to_string(*(v.*o.number));
    if (o.word && v.*o.word) return *(v.*o.word);
    if (o.parameter) return v.parameters[static_cast<std::size_t>(o.parameter - Model_parameter_table)];
    return std::nullopt;
}

std::vector<std::string> Changed_parameter_lines(const Settings_values& v) {
    std::vector<std::string> lines;
    for (int k = 0; k < Model_parameter_count; ++k) {
        const Model_parameter& p = Model_parameter_table[k];
        const auto& text = v.parameters[static_cast<std::size_t>(k)];
        Model_parameters m;
        // A parameter given its default value is no change and is left out; so is a text that does
        // not parse, which Build_run_settings reports.
        if (!text || !Set_parameter(m, p, *text) || Is_default(m, p)) continue;
        lines.push_back(std::string(p.name) + " = " + *text + (*p.unit ? std::string(" ") + p.unit : "") +
                        " (default " + p.default_text + ")");
    }
    return lines;
}

std::string Settings_range_error::Where() const {
    return Option_text(option_->name) + " " + std::to_string(value_) + " is out of range " +
           std::to_string(option_->min) + ".." + std::to_string(option_->max) + " (" + what() + ".)";
}

// Starts from the reset settings and lays the given values on top. The numbers follow the
// configuration, so that one typed by the user overrides whatever the configuration has set.
Run_settings Build_run_settings(const Settings_values& v) {
    Run_settings s;
    Reset(s, nullptr);
    if (v.configuration) {
        if (*v.configuration == "SP") Select_straight_pipes(s, nullptr);
        else Select_whole_reactor(s, nullptr);
    }
    if (v.scaling) Select_scaling(s, *v.scaling);
    // The numbers: radius, nD min, nD max, E_inj min, E_inj max, He3.
    for (const Settings_option& o : Table) {
        if (!o.number || !(v.*o.number)) continue;
        const std::int32_t value = *(v.*o.number);
        try {
            o.take(s, value);
        } catch (const Run_error& e) {
            // A range error gains the option and the value given, which Where() needs for its
            // text; any other kind goes on unchanged.
            if (e.kind() != Error_kind::Range) throw;
            throw Settings_range_error(e, o, value);
        }
    }
    // The model's parameters, each checked when it was read.
    for (int k = 0; k < Model_parameter_count; ++k) {
        const auto& text = v.parameters[static_cast<std::size_t>(k)];
        if (text && !Set_parameter(s.model, Model_parameter_table[k], *text))
            throw std::invalid_argument("option --" + std::string(Model_parameter_table[k].name) + ": '" +
                                        Shown_argument(*text) + "' is not " + Range_text(Model_parameter_table[k].range));
    }
    return s;
}

// The callbacks hold a reference to values, which must outlive the parsing; the rows they refer to
// live in the static table. With trigger_on_parse a callback runs as its option is met, so the
// first bad value is the one reported, and an option given twice keeps its last value.
void Add_settings_options(CLI::App& app, Settings_values& values) {
    for (const Settings_option& o : Table) {
        app.add_option_function<std::string>(
               Option_text(o.name),
               [&o, &values](const std::string& text) {
                   if (auto taken = Take_option_value(o, text, values); !taken) throw Usage_error{taken.error()};
               },
               Option_help(o))
            ->type_name(std::string(o.value_name))
            ->trigger_on_parse()
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
}

void Add_jobs_option(CLI::App& app, unsigned& jobs) {
    app.add_option_function<std::string>(
           "--jobs",
           [&jobs](const std::string& text) {
               const auto v = Read_box_number(text);
               // 0 is let through since it asks for every core; a negative number must be stopped
               // before the cast, which would turn -1 into a huge count.
               if (!v || *v < 0)
                   throw Usage_error{"option --jobs: '" + Shown_argument(text) + "' is not a whole number of 0 or more"};
               jobs = static_cast<unsigned>(*v);
           },
           "threads that solve points (0: every core)")
        ->type_name("N")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// Call it after the app's own flags are added: the loop at the end reaches only options that exist
// by then, and a flag added later would still accept a value.
void Set_up_program(CLI::App& app, std::string_view description, std::string_view footer,
                    std::string_view version) {
    app.description(std::string(description));
    app.footer(std::string(footer));
    auto layout = std::make_shared<Help_layout>();
    layout->column_width(30);
    app.formatter(layout);
    // Anything the options do not take is reported by Parse_command_line,
    // in the order of the command line.
    app.allow_extras();
    app.set_help_flag("--help", "this text");
    app.set_version_flag("--version", std::string(version), "the version");
    // A flag takes no value: "--help=1" is a usage error.
    for (CLI::Option* o : app.get_options())
        if (o->get_items_expected_max() == 0) o->disable_flag_override();
}

// Returns nothing when the program should go on, else its exit status: 2 for a usage error, 0
// after the help or version, 1 when these could not be written.
std::optional<int> Parse_command_line(CLI::App& app, int argc, const char* const* argv) {
    enum class Shown { nothing, help, version } shown = Shown::nothing;
    std::string version;
    try {
        app.parse(argc, argv);
    } catch (const Usage_error& e) {
        return Report_usage(app, e.text);
    } catch (const CLI::CallForHelp&) {
        shown = Shown::help;
    } catch (const CLI::CallForVersion& e) {
        // The version is raised before the help is looked at; the help wins.
        shown = app.get_help_ptr() && app.get_help_ptr()->count() > 0 ? Shown::help : Shown::version;
        version = e.what();
    } catch (const CLI::ArgumentMismatch& e) {
        if (const CLI::Option* o = Named_option(app, e.what()))
            return Report_usage(app, "option " + o->get_name() +
                                         (o->get_items_expected_max() == 0 ? " takes no value" : " needs a value"));
        return Report_usage(app, Shown_argument(e.what()));
    } catch (const CLI::ParseError& e) {
        return Report_usage(app, Shown_argument(e.what()));
    }
    // The help and the version only for a sound command line.
    const std::vector<std::string> extras = app.remaining();
    // Leftover words outrank the help: "--bogus --help" reports --bogus with status 2. Only the
    // first of them is named.
    if (!extras.empty()) {
        return Report_usage(app, "unknown option '" + Shown_argument(extras.front()) + "'");
    }
    if (shown == Shown::help) return Print(app, app.help(), "the help");
    if (shown == Shown::version) return Print(app, version + "\n", "the version");
    return std::nullopt;
}

}  // namespace zantroc
