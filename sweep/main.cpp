// SPDX-License-Identifier: GPL-3.0-or-later
// zantroc-sweep: a design study. One Calculation per combination of the swept
// settings, each exactly as zantroc-cli runs it with those settings, all of
// their points in one stream over the cores (and over the ranks of an MPI
// job); one CSV row per combination, in combination order, written as soon as
// the combination is complete.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>

#include "engine/point_pool.h"
#include "frame/command_line.h"
#include "frame/output_options.h"
#include "frame/program.h"
#include "frame/progress_line.h"
#include "scan/straight_pipes_notes.h"
#include "search/search_report.h"
#include "io/argument_text.h"
#include "io/output_file.h"
#include "io/standard_descriptors.h"
#include "model/errors.h"
#include "model/fp_env.h"
#include "model/version.h"
#include "study/axes.h"
#include "study/mpi_ranks.h"
#include "study/sweep_engine.h"
#include "sweep/sweep_outputs.h"

namespace {

using namespace zantroc;

constexpr const char* Program = "zantroc-sweep";
const std::string Version = std::string(Program) + " " + zantroc::Program_version + Mpi_job::Version_note();

constexpr const char* Description =
    "Runs one Calculation for every combination of the swept settings, each as\n"
    "zantroc-cli runs it with the fixed and swept options together, and writes\n"
    "one CSV row per combination: its values, the outcome, the best point, the\n"
    "plant built on it and the counts of pairs.";

// The help's rules of --sweep, with the settings' and the parameters' names
// in the table's order, wrapped as the help is.
std::string Sweep_rules() {
    std::string settings, first_parameter, last_parameter;
    int count = 0;
    for (const Settings_option& s : Settings_options()) {
        if (s.parameter) {
            if (first_parameter.empty()) first_parameter = s.name;
            last_parameter = s.name;
            continue;
        }
        settings += (settings.empty() ? "" : ", ") + std::string(s.name);
        ++count;
    }
    const char* const counts[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    const std::string text =
        "--sweep NAME=VALUES: NAME is one of the " + std::string(count < 10 ? counts[count] : "") +
        " settings options without the dashes (" + settings +
        "); VALUES is A:B or A:B:STEP (whole numbers, both ends included) or a comma list (WR,SP or 0,20,35). "
        "NAME may also be a model parameter (" + first_parameter + ", ..., " + last_parameter +
        "), whose A:B:STEP takes decimals, each value formed without drift (0.3:0.6:0.1 gives 0.3, 0.4, 0.5, "
        "0.6). The combinations are the Cartesian product, the first --sweep varying slowest.";
    std::string wrapped, line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t space = text.find(' ', at);
        if (space == std::string::npos) space = text.size();
        const std::string word = text.substr(at, space - at);
        if (!line.empty() && line.size() + 1 + word.size() > 78) wrapped += line + "\n", line.clear();
        line += (line.empty() ? "" : " ") + word;
        at = space + 1;
    }
    return wrapped + line + "\n";
}

// The help's footer after the rules of --sweep.
constexpr const char* Footer_rest =
    "Rows are written as each combination completes, into FILE.partial beside a\n"
    "--csv FILE, which replaces FILE only when the study is complete; FILE.study\n"
    "records the study's options. --resume keeps the complete rows of an\n"
    "interrupted sweep with the same options and computes the rest.\n"
    "Under mpirun or srun --mpi=pmix the points are shared among the ranks (--jobs\n"
    "threads each); rank 0 writes the files.\n"
    "Exit status: 0 every combination ran (whatever its outcome), 1 the sweep\n"
    "failed (a file, a setting out of its range), 2 a malformed command line.\n"
    "See zantroc-sweep(1).";

using Options = Sweep_options;

constexpr Output_option_help Output_help{
    "write the rows to FILE (- or none: standard output)",
    "--plot",
    "plot",
    "draw the columns of --plot-y against --plot-x into\nFILE: PDF when the name ends in .pdf, PNG otherwise",
    "show a progress bar on standard error\n(the default when it is a terminal)",
    "show none",
};

void Add_plot_axes_options(CLI::App& app, Options& o) {
    app.add_option_function<std::string>(
           "--plot-x",
           Option_reader([&o](const std::string& v) -> Expected<> {
               if (v.empty()) return Usage_failure("option --plot-x needs a swept setting's name");
               o.plot_x = v;
               return {};
           }),
           "the swept setting along the plot's x axis\n(default: the first numeric one)")
        ->type_name("NAME")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option_function<std::string>(
           "--plot-y",
           Option_reader([&o](const std::string& v) -> Expected<> {
               o.plot_y.clear();
               for (std::size_t at = 0;;) {
                   const std::size_t comma = v.find(',', at);
                   o.plot_y.push_back(v.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
                   if (o.plot_y.back().empty()) return Usage_failure("option --plot-y: '" + Shown_argument(v) + "' names an empty column");
                   // A panel drawn twice shows nothing new: a repeat is a slip.
                   if (std::find(o.plot_y.begin(), o.plot_y.end() - 1, o.plot_y.back()) != o.plot_y.end() - 1)
                       return Usage_failure("option --plot-y: '" + Shown_argument(v) + "' names the column " +
                                            o.plot_y.back() + " twice");
                   if (comma == std::string::npos) break;
                   at = comma + 1;
               }
               return {};
           }),
           "the columns drawn, one panel each, A,B,...\n(default: Q,Pe_plant)")
        ->type_name("A,B,...")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

void Add_sweep_options(CLI::App& app, Options& o) {
    app.add_option_function<std::string>(
           "--sweep",
           Option_reader([&o](const std::string& text) -> Expected<> {
               Expected<Sweep_axis> parsed = Parse_sweep_axis(text);
               if (!parsed) return Usage_failure(Shown_argument(parsed.error()));
               Sweep_axis axis = std::move(*parsed);
               const Settings_option* option = Find_settings_option(axis.name);
               if (!option)
                   return Usage_failure("option --sweep: '" + Shown_argument(axis.name) + "' is not a setting's name");
               for (const Sweep_axis& a : o.axes)
                   if (a.name == axis.name) return Usage_failure("option --sweep: " + axis.name + " is swept twice");
               if (Is_given(o.fixed, *option))
                   return Usage_failure("option --" + axis.name + " is also swept");
               // A value the setting does not take, named as the user typed it:
               // the list's value, or the range and the value it formed.
               Settings_values scratch;
               const bool range = axis.text.find(':') != std::string::npos;
               for (const std::string& v : axis.values)
                   if (auto taken = Take_option_value(*option, v, scratch); !taken) {
                       const std::string head = "option --" + axis.name + ": '" + Shown_argument(v) + "'";
                       const std::string why = taken.error().rfind(head, 0) == 0 ? taken.error().substr(head.size())
                                                                                 : ": " + taken.error();
                       return Usage_failure("option --sweep " + axis.name + ": '" +
                                            Shown_argument(range ? axis.text : v) + "'" +
                                            (range ? " takes " + Shown_argument(v) + ", which" : "") + why);
                   }
               if (const auto repeat = Repeated_value(*option, axis.values))
                   return Usage_failure("option --sweep " + axis.name + ": '" + Shown_argument(axis.text) + "' " + *repeat);
               o.axes.push_back(std::move(axis));
               return {};
           }),
           "sweep one setting over VALUES (A:B, A:B:STEP or a list)")
        ->type_name("NAME=VALUES")
        ->trigger_on_parse();
    Add_output_options(app, o.out, Output_help);
    Add_plot_axes_options(app, o);
    app.add_flag_function("--resume", [&o](std::int64_t) { o.resume = true; },
                          "keep the complete rows of an interrupted sweep\nin the CSV file and compute the rest");
    Add_progress_options(app, o.out.progress, Output_help);
}

void Report_file_error(const std::string& text) { std::fprintf(stderr, "%s: %s\n", Program, text.c_str()); }

// The progress line of a study: the pairs done of all, the combinations
// done and the best Q of a combination so far.
struct Study_progress {
    Progress_line& line;
    Progress_state state{};
    void Show(const Sweep_progress& p, bool now) {
        state.done = p.pairs_done, state.total = p.pairs;
        state.after = std::to_string(p.combinations_done) + "/" + std::to_string(p.combinations) + " combinations";
        line.Show(state, now);
    }
};

// A model parameter fixed at another value than its default gets a column of
// its own, as a swept one has: it becomes an axis of one value, after the
// swept ones, so that the rows, the resumed file and the record say what was
// assumed.
void Parameters_as_columns(Options& o) {
    for (const Settings_option& s : Settings_options()) {
        if (!s.parameter) continue;
        std::optional<std::string>& text = o.fixed.parameters[static_cast<std::size_t>(s.parameter - Model_parameter_table)];
        Model_parameters m;
        if (!text || !Set_parameter(m, *s.parameter, *text) || Is_default(m, *s.parameter)) continue;
        o.axes.push_back(Sweep_axis{std::string(s.name), {*text}, *text});
        ++o.fixed_columns;
        text.reset();
    }
}

// What the command line asks that is found wrong only once all of it is read.
Expected<> Check_options(const Options& o) {
    if (o.axes.empty()) return Usage_failure("at least one --sweep NAME=VALUES is needed");
    // A fixed option after the --sweep of its setting would be dropped.
    for (const Sweep_axis& a : o.axes) {
        const Settings_option& s = *Find_settings_option(a.name);
        if (Is_given(o.fixed, s))
            return Usage_failure("option --" + a.name + " is also swept");
    }
    // A name of standard output is standard output.
    const bool csv_to_stdout = o.Csv() == "-" || Names_descriptor(o.Csv(), 1);
    if (o.resume && o.Csv() == "-") return Usage_failure("--resume needs --csv FILE");
    Output_names names{o.out.csv, o.out.picture, "--plot", csv_to_stdout};
    if (csv_to_stdout) names.csv.reset();
    if (auto checked = Check_output_names(names); !checked) return checked;
    if (o.out.picture) {
        bool numeric = false;
        for (const Sweep_axis& a : o.axes) numeric = numeric || (a.name != "configuration" && a.name != "scaling");
        if (!numeric) return Usage_failure("--plot needs a numeric swept setting");
    }
    if (!o.out.picture && (!o.plot_x.empty() || !o.plot_y.empty()))
        return Usage_failure(std::string(o.plot_x.empty() ? "--plot-y" : "--plot-x") + " needs --plot FILE");
    const auto count = Combination_count(o.axes);
    if (!count || *count > Max_combinations) {
        const std::string many = count ? std::to_string(*count) : "more than " + std::to_string(UINT64_MAX);
        return Usage_failure("too many combinations: " + many + " (at most " + std::to_string(Max_combinations) + ")");
    }
    return {};
}

// The settings of combination c, built as zantroc-cli builds them.
Run_settings Combination_settings(const Options& o, std::uint64_t c) {
    // Each combination starts from its own copy of the fixed settings, so nothing carries over
    // from another one and they can be built in any order.
    Settings_values v = o.fixed;
    const std::vector<std::string> values = Combination_values(o.axes, c);
    for (std::size_t k = 0; k < values.size(); ++k)
        if (!Take_option_value(*Find_settings_option(o.axes[k].name), values[k], v))
            throw std::logic_error("a swept value checked when parsed");
    return Build_run_settings(v);
}

// The study's combinations, each made when the stream reaches it. Every one
// is built once now: one that does not fit ends the sweep before it starts
// (Run_error).
Sweep_settings Study_settings(const Options& o) {
    const std::uint64_t count = *Combination_count(o.axes);
    for (std::uint64_t c = 0; c < count; ++c) Combination_settings(o, c);
    // The function keeps a reference to the options, not a copy: they must outlive the returned
    // object and stay unchanged, or a combination built later would differ from the one checked
    // here. Run therefore calls Parameters_as_columns first.
    return Sweep_settings{static_cast<std::size_t>(count), [&o](std::size_t c) { return Combination_settings(o, c); }};
}

// Rank 0: the combinations from `first` on, over the pool (and the other
// ranks), each row written as it completes; then the files finished.
int Compute(const Options& o, const Sweep_settings& runs, std::uint64_t first, Mpi_job& job,
            Sweep_outputs& outputs) {
    std::optional<Study_progress> bar;
    if (Progress_line* line = outputs.Progress()) bar.emplace(Study_progress{*line});
    const bool show_progress = bar.has_value();
    Sweep_control control;
    control.jobs = o.jobs;
    if (job.Size() > 1) {
        control.processes = &job;
    }
    std::string write_error;
    // The first combination of the straight pipes whose best point is over a
    // limit of the whole reactor, said once the study is done.
    std::optional<std::string> limits_note;
    control.row = [&](std::size_t c, const Combination_result& r) {
        if (!limits_note && r.outcome == Combination_outcome::Solution)
            limits_note = Straight_pipes_limits_note(Combination_settings(o, c), r.best.point);
        if (bar && r.outcome == Combination_outcome::Solution && (!bar->state.best || r.best.Q > *bar->state.best))
            bar->state.best = r.best.Q;
        if (auto written = outputs.Row(c, r); !written) {
            write_error = written.error();
            throw std::runtime_error(write_error);
        }
    };
    Sweep_progress last_progress;
    last_progress.combinations = runs.count - first;
    // Once a second and a first share of the pairs are in (131072 of them,
    // as the optimiser's first round, or a hundredth), a study whose pairs
    // would take hours at that pace says so, as the optimiser does of its
    // domain.
    const auto started = std::chrono::steady_clock::now();
    bool paced = false;
    control.progress = [&](const Sweep_progress& p) {
        if (!paced && p.pairs_done > 0 && (p.pairs_done >= 131072 || p.pairs_done >= p.pairs / 100)) {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            if (seconds >= 1) {
                paced = true;
                if (const auto note = Long_study_note(p.pairs, {p.pairs_done, seconds, std::nullopt}, Signals_end_study)) {
                    if (bar) bar->line.Clear();
                    Report_note(Program, *note);
                }
            }
        }
        if (show_progress) {
            last_progress = p;
            bar->Show(p, false);
        }
    };
    try {
        Run_sweep(runs, static_cast<std::size_t>(first), control);
    } catch (const std::bad_alloc&) {
        // Told by the frame, as in every program.
        if (bar) bar->line.Clear();
        throw;
    } catch (const std::system_error&) {
        if (bar) bar->line.Clear();
        throw;
    } catch (const std::exception& e) {
        if (bar) bar->line.Clear();
        Report_file_error(write_error.empty() ? e.what() : write_error);
        return 1;
    }
    // The last state drawn, then erased.
    if (bar) bar->Show(last_progress, true), bar->line.Clear();
    if (auto done = outputs.Finish(); !done) {
        Report_file_error(done.error());
        return 1;
    }
    if (limits_note) Report_note(Program, *limits_note);
    return 0;
}

// A scaling given (fixed or swept) for the straight pipes (fixed or swept).
void Note_straight_pipes_scaling(const Options& o) {
    bool sp = o.fixed.configuration == "SP", scaling = o.fixed.scaling.has_value();
    for (const Sweep_axis& a : o.axes) {
        if (a.name == "configuration")
            sp = sp || std::find(a.values.begin(), a.values.end(), "SP") != a.values.end();
        scaling = scaling || a.name == "scaling";
    }
    if (sp && scaling) Report_note(Program, Straight_pipes_scaling_note);
}

int Serve_points(const Options& o, const Sweep_settings& runs, std::uint64_t first, Mpi_job& job,
                 Quiet_rank& quiet) {
    quiet.Speak_again();
    const Sweep_points points(runs, first);
    try {
        job.Serve(points, o.jobs, Model_solver());
    } catch (const std::exception& e) {
        job.Abort(e.what());
    }
    return 0;
}

int Run(int argc, char** argv, Mpi_job& job) {
    const bool rank0 = job.Rank() == 0;
    Options options;
    CLI::App app{"", Program};
    Add_settings_options(app, options.fixed);
    Add_sweep_options(app, options);
    Add_jobs_option(app, options.jobs);
    const std::string footer = Sweep_rules() + Footer_rest;
    Set_up_program(app, Description, footer, Version);
    Ranked_command_line line =
        Parse_ranked_command_line(app, argc, argv, rank0, [&job](const std::string& why) { job.Abort(why); });
    if (line.status) return *line.status;
    if (auto checked = Check_options(options); !checked) return Report_failure(Program, checked.failure());
    Parameters_as_columns(options);
    // The columns the plot may draw are those of the rows, the fixed
    // parameters' too.
    if (auto plot = Sweep_outputs::Check_plot(options); !plot) return Report_failure(Program, Usage_failure(plot.error()));
    Sweep_settings runs;
    if (const auto status = Build_settings(Program, [&] { runs = Study_settings(options); })) return *status;
    // Rank 0 opens the files; every rank learns from it where to start.
    std::unique_ptr<Sweep_outputs> outputs;
    if (rank0) {
        // The study's record names the program's version alone: the same
        // study with MPI or without is the same study.
        const std::string version = std::string(Program) + " " + Program_version;
        auto opened = Sweep_outputs::Open(options, runs.count, version.c_str());
        if (opened) outputs = std::move(*opened);
        else Report_file_error(opened.error());
    }
    const long long start = job.Share(rank0 ? (outputs ? static_cast<long long>(outputs->First()) : -1) : 0);
    if (start < 0) return 1;
    job.Advise_on_cores(options.jobs);
    if (!rank0) return Serve_points(options, runs, static_cast<std::uint64_t>(start), job, *line.quiet);
    Note_straight_pipes_scaling(options);
    return Compute(options, runs, static_cast<std::uint64_t>(start), job, *outputs);
}
}  // namespace

int main(int argc, char** argv) {
    return Program_main(Program, [&argc, &argv] {
        Remove_temporaries_on_signals();
        Mpi_job job(argc, argv, Program);
        return Run(argc, argv, job);
    });
}
