// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <CLI/CLI.hpp>

#include "frame/program.h"
#include "scan/input_file.h"
#include "io/argument_text.h"
#include "io/io_errors.h"
#include "scan/box_number.h"

namespace zantroc {

namespace {

// Lays the help out as this family's programs show it: the usage lines drawn
// from the options, the description, the options, the footer.
class Help_layout : public CLI::Formatter {
public:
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

int Report_usage(const CLI::App& app, const std::string& text) {
    return Report_failure(app.get_name(), Usage_failure(text));
}

// What Option_reader's callback throws through CLI11's parser, which knows
// nothing of Expected, for Parse_command_line to catch.
struct Refused_value {
    Failure failure;
};

// The help or the version on standard output. One that cannot be written (a
// full disk, a closed standard output) is reported on standard error.
int Print(const CLI::App& app, const std::string& text, const char* what) {
    errno = 0;
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    const int err = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "%s: cannot write %s to standard output: %s\n", app.get_name().c_str(), what,
                 System_error_text(err).c_str());
    return 1;
}

// The option a CLI11 error names at its start ("--he3: 1 required N missing",
// "help was given a disallowed flag override"), when it is one of the app's.
const CLI::Option* Named_option(const CLI::App& app, const std::string& what) {
    std::string name = what.substr(0, what.find_first_of(": "));
    if (name.rfind("--", 0) != 0) name = "--" + name;
    return app.get_option_no_throw(name);
}

// The options of a command line as the app takes them, in order: "--name
// VALUE", "--name=VALUE" or a flag; anything else is left to the parser.
std::vector<Input_argument> Arguments_of(const CLI::App& app, const std::vector<std::string>& args) {
    std::vector<Input_argument> out;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (a == "--") break;
        if (a.rfind("--", 0) != 0) continue;
        const std::size_t eq = a.find('=');
        const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const CLI::Option* o = app.get_option_no_throw("--" + name);
        if (!o) continue;
        Input_argument arg{name, ""};
        if (o->get_items_expected_max() == 0) arg.flag = true;
        else if (eq != std::string::npos) arg.value = a.substr(eq + 1);
        else if (k + 1 < args.size()) arg.value = args[++k];
        else continue;
        out.push_back(std::move(arg));
    }
    return out;
}

// What an option sets, as an override sees it: a setting whether fixed,
// swept or varied; the objective whether maximised or minimised; the
// requirements as a whole.
std::string Subject_of(const Input_argument& a) {
    if (a.option == "sweep" || a.option == "vary" || a.option == "uncertain") return a.value.substr(0, a.value.find('='));
    if (a.option == "maximize" || a.option == "minimize") return "the objective";
    return a.option;
}

std::string Shown_option(const Input_argument& a) {
    return "--" + a.option + (a.flag ? "" : " " + Shown_argument(a.value));
}

// Reads the input file the command line names (--input FILE) into `app`, the
// options the command line gives too left out, each said once; the arguments
// taken, for --print-input. The status when the program ends here.
std::optional<int> Take_input_file(CLI::App& app, const std::vector<Input_argument>& given,
                                   std::vector<Input_argument>& taken) {
    const std::string program = app.get_name();
    const Input_argument* input = nullptr;
    for (const Input_argument& a : given) {
        if (a.option != "input") continue;
        if (input) return Report_usage(app, "option --input is given twice");
        input = &a;
    }
    if (!input) return std::nullopt;
    if (input->value.empty()) return Report_usage(app, "option --input needs a file name");
    Input_reader reader;
    reader.program = program;
    reader.has_option = [&app](std::string_view name) {
        return app.get_option_no_throw("--" + std::string(name)) != nullptr;
    };
    reader.is_flag = [&app](std::string_view name) {
        const CLI::Option* o = app.get_option_no_throw("--" + std::string(name));
        return o && o->get_items_expected_max() == 0;
    };
    reader.tables = {"settings", "parameters"};
    if (reader.has_option("sweep")) reader.tables.push_back("sweep");
    if (reader.has_option("vary")) reader.tables.push_back("search");
    if (reader.has_option("uncertain")) reader.tables.push_back("uncertain");
    reader.tables.push_back("output");
    auto read = Read_input_file(input->value, reader);
    if (!read) {
        // A place in the file leads the line, as a compiler's does.
        const bool placed = read.error().rfind(input->value + ":", 0) == 0;
        std::fprintf(stderr, "%s%s\n", placed ? "" : (program + ": ").c_str(), read.error().c_str());
        return 2;
    }
    std::string said;  // the place of the last entry said overridden
    for (const Input_argument& a : *read) {
        const Input_argument* over = nullptr;
        for (const Input_argument& g : given)
            if (!over && Input_table_of(g.option) != "" && Subject_of(g) == Subject_of(a)) over = &g;
        if (over) {
            if (said != a.place)
                std::fprintf(stderr, "%s: %s on the command line overrides %s of %s\n", program.c_str(),
                             Shown_option(*over).c_str(), a.key.c_str(), a.place.c_str());
            said = a.place;
            continue;
        }
        std::vector<std::string> one;  // in the reverse order CLI11 takes
        if (!a.flag) one.push_back(a.value);
        one.push_back("--" + a.option);
        try {
            app.parse(one);
        } catch (const Refused_value& e) {
            std::fprintf(stderr, "%s: %s\n", a.place.c_str(), e.failure.text.c_str());
            return 2;
        } catch (const CLI::ParseError& e) {
            std::fprintf(stderr, "%s: %s: %s\n", a.place.c_str(), a.key.c_str(), Shown_argument(e.what()).c_str());
            return 2;
        }
        taken.push_back(a);
    }
    Keep_input_notes(taken);
    return std::nullopt;
}

}  // namespace

std::function<void(const std::string&)> Option_reader(Value_reader read) {
    return [read = std::move(read)](const std::string& text) {
        if (Expected<> taken = read(text); !taken) throw Refused_value{Usage_failure(taken.error())};
    };
}

void Add_settings_options(CLI::App& app, Settings_values& values) {
    for (const Settings_option& o : Settings_options()) {
        app.add_option_function<std::string>(
               Option_text(o.name),
               Option_reader([&o, &values](const std::string& text) { return Take_option_value(o, text, values); }),
               Option_help(o))
            ->type_name(Value_name(o))
            ->trigger_on_parse()
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
}

void Add_jobs_option(CLI::App& app, unsigned& jobs) {
    app.add_option_function<std::string>(
           "--jobs",
           Option_reader([&jobs](const std::string& text) -> Expected<> {
               const auto v = Read_box_number(text);
               if (!v || *v < 0)
                   return Usage_failure("option --jobs: '" + Shown_argument(text) + "' is not a whole number of 0 or more");
               jobs = static_cast<unsigned>(*v);
               return {};
           }),
           "threads that solve points (0: every core)")
        ->type_name("N")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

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
    app.add_option("--input", "read the settings and options from the input\nFILE (TOML); options given too override it")
        ->type_name("FILE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag_function("--print-input", [](std::int64_t) {}, "write the input file of the options given\non standard output, and run nothing");
    app.set_help_flag("--help", "this text");
    app.set_version_flag("--version", std::string(version), "the version");
    // A flag takes no value: "--help=1" is a usage error.
    for (CLI::Option* o : app.get_options())
        if (o->get_items_expected_max() == 0) o->disable_flag_override();
}

std::optional<int> Parse_command_line(CLI::App& app, int argc, const char* const* argv) {
    enum class Shown { nothing, help, version } shown = Shown::nothing;
    std::string version;
    // "--NAME=" gives NAME no value. CLI11 would take the next argument as
    // its value instead ("--csv= --no-progress" would write a file named
    // "--no-progress"), so it is refused here, as "--NAME" last is.
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--") break;
        if (a.size() < 4 || a.substr(0, 2) != "--" || a.find('=') != a.size() - 1) continue;
        const CLI::Option* o = app.get_option_no_throw(std::string(a.substr(0, a.size() - 1)));
        if (o && o->get_items_expected_max() > 0) return Report_usage(app, "option " + o->get_name() + " needs a value");
    }
    const std::vector<Input_argument> given = Arguments_of(app, std::vector<std::string>(argv + 1, argv + argc));
    std::vector<Input_argument> taken;
    if (const auto status = Take_input_file(app, given, taken)) return status;
    try {
        app.parse(argc, argv);
    } catch (const Refused_value& e) {
        return Report_failure(app.get_name(), e.failure);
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
    if (!extras.empty()) {
        return Report_usage(app, "unknown option '" + Shown_argument(extras.front()) + "'");
    }
    if (shown == Shown::help) return Print(app, app.help(), "the help");
    if (shown == Shown::version) return Print(app, version + "\n", "the version");
    if (const CLI::Option* print = app.get_option_no_throw("--print-input"); print && print->count() > 0) {
        taken.insert(taken.end(), given.begin(), given.end());
        return Print(app, Input_file_text(taken, app.get_name()), "the input file");
    }
    return std::nullopt;
}

Ranked_command_line Parse_ranked_command_line(CLI::App& app, int argc, const char* const* argv, bool rank0,
                                              const std::function<void(const std::string&)>& abort) {
    Ranked_command_line line;
    if (!rank0) {
        auto started = Quiet_rank::Start();
        if (!started) {
            abort(started.error());
            line.status = 1;  // should `abort` come back
            return line;
        }
        line.quiet = *started;
    }
    line.status = Parse_command_line(app, argc, argv);
    return line;
}

std::optional<int> Build_settings(std::string_view program, const std::function<void()>& build) {
    try {
        build();
    } catch (const Settings_range_error& e) {
        return Report_failure(program, Fail(e.Where()));
    } catch (const Run_error& e) {
        std::fprintf(stderr, "%s.\n", e.what());
        return 1;
    }
    return std::nullopt;
}

}  // namespace zantroc
