// SPDX-License-Identifier: GPL-3.0-or-later
// zantroc-uncertainty: how sure the answer is. Model parameters drawn from
// distributions, each sample a Calculation exactly as zantroc-cli runs it
// with the sample's values (the best point of its window, or one fixed
// pair), all in one stream over the cores and the ranks; then the spread of
// the outputs, the probability that the plant pays and, from a Saltelli
// design, the parameters ranked by their Sobol' indices.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "engine/batch_solver.h"
#include "engine/point_pool.h"
#include "frame/command_line.h"
#include "frame/output_bundle.h"
#include "frame/output_options.h"
#include "frame/program.h"
#include "io/argument_text.h"
#include "io/console_writer.h"
#include "io/io_errors.h"
#include "model/errors.h"
#include "model/fp_env.h"
#include "model/version.h"
#include "study/mpi_ranks.h"
#include "study/sweep_csv.h"
#include "study/sweep_engine.h"
#include "map/map_module.h"
#include "map/uncertainty_plot_data.h"
#include "scan/q_map_cells.h"
#include "uq/point_memo.h"
#include "uq/uncertainty_study.h"

namespace {

using namespace zantroc;

constexpr const char* Program = "zantroc-uncertainty";
const std::string Version = std::string(Program) + " " + Program_version + Mpi_job::Version_note();

constexpr const char* Description =
    "Draws the model parameters given with --uncertain from their distributions\n"
    "and runs each sample as zantroc-cli runs it with the sample's values: the\n"
    "point of the best Q in the window, or the one pair of --at-pair. Prints the\n"
    "sample, the mean, standard deviation and 5, 50 and 95 % quantiles of each\n"
    "output, P(Pe_plant > 0) with its 95 % interval and, with --sensitivity,\n"
    "the parameters ranked by their Sobol' indices (CR LF line ends).";

constexpr const char* Footer =
    "DIST: uniform(A,B), normal(MEAN,SD), lognormal(MEDIAN,FACTOR) (FACTOR the\n"
    "geometric standard deviation) or triangular(A,MODE,B); the normal and the\n"
    "lognormal truncated to the parameter's range, every value within it.\n"
    "--at-pair N,E: the density step N (1e19 m^-3) and the energy step E (10 keV)\n"
    "as --nd-min and --einj-min take them, for every sample.\n"
    "--sensitivity: a Saltelli design of N x (k + 2) evaluations for k uncertain\n"
    "parameters (said on standard error before it starts); the summary is over\n"
    "its N samples of matrix A.\n"
    "The same command prints the same bytes for any --jobs and MPI ranks.\n"
    "Exit status: 0 done, 1 an error (its text on standard error), 2 a\n"
    "malformed command line. See zantroc-uncertainty(1).";

constexpr Output_option_help Output_help{
    "write every sample to FILE as CSV: its values,\nthen the study's row of its run (- for standard\noutput, instead of the lines)",
    "--plot",
    "plot",
    "draw a histogram of each --plot-y output with its\nquantiles and, with --sensitivity, the indices of\nthe first as bars, into FILE: PDF when the name\nends in .pdf, PNG otherwise",
    "show the progress on standard error even when it\nis not a terminal",
    "never show it",
};

// The most samples: the design's values and outcomes are held for the statistics.
constexpr std::uint64_t Max_samples = 1u << 20;

// The option readers hold this struct by reference and write into it while the command line is
// read, so it has to outlive the parser.
struct Options {
    Uncertainty_plan plan;
    unsigned jobs = 0;
    Output_bundle::Asked out;
    // The order counts: the histograms follow it, and the bars of the indices belong to the first
    // entry. The --plot-y reader replaces the whole list and never leaves it empty.
    std::vector<std::size_t> plot_y{1, 0};  // in Output_quantities: Pe_plant, Q
};

// "Q, Pe_plant, nD, ...": the outputs' names.
std::string Output_names() {
    std::string names;
    // The separator goes before a name once something has been written, so the list has no comma
    // at either end.
    for (const Output_quantity& q : Output_quantities()) names += (names.empty() ? "" : ", ") + std::string(q.name);
    return names;
}

// Accepts plain decimal digits and nothing else: from_chars reads no sign or leading blank into an
// unsigned number, and the end check refuses leftovers. "12" gives 12, "12x" stops at the x and
// gives nothing, and a number past 64 bits gives nothing through r.ec.
std::optional<std::uint64_t> Whole_number(std::string_view t) {
    std::uint64_t v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

// Each reader checks its own value and stores it as the option is met; what depends on several
// options waits for Check_plan, since their order on the line is free. With TakeLast a repeated
// option overrides the earlier one. --uncertain lacks that policy because each use adds another
// parameter.
void Add_uncertainty_options(CLI::App& app, Options& o) {
    app.add_option_function<std::string>(
           "--uncertain",
           Option_reader([&o](const std::string& v) -> Expected<> {
               auto d = Parse_uncertain(v);
               if (!d) return Usage_failure(d.error());
               // Comparing pointers is enough, as each parameter is one entry of a shared table. A
               // second distribution for the same parameter is refused here, before it joins the
               // plan.
               for (const Distribution& other : o.plan.uncertain)
                   if (other.parameter == d->parameter)
                       return Usage_failure(std::string("option --uncertain: ") + d->parameter->name + " is given twice");
               o.plan.uncertain.push_back(std::move(*d));
               return {};
           }),
           "draw the model parameter NAME from DIST")
        ->type_name("NAME=DIST")
        ->trigger_on_parse();
    app.add_option_function<std::string>(
           "--samples",
           Option_reader([&o](const std::string& v) -> Expected<> {
               const auto n = Whole_number(v);
               // The test on n comes first, so *n is read only when a number was there. The upper
               // limit also keeps the cast to size_t below from losing anything.
               if (!n || *n < 2 || *n > Max_samples)
                   return Usage_failure("option --samples: '" + Shown_argument(v) + "' is not a whole number from 2 to " +
                                        std::to_string(Max_samples));
               o.plan.samples = static_cast<std::size_t>(*n);
               return {};
           }),
           "the samples (1024)")
        ->type_name("N")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option_function<std::string>(
           "--seed",
           Option_reader([&o](const std::string& v) -> Expected<> {
               const auto n = Whole_number(v);
               if (!n)
                   return Usage_failure("option --seed: '" + Shown_argument(v) + "' is not a whole number from 0 to " +
                                        std::to_string(UINT64_MAX));
               o.plan.seed = *n;
               return {};
           }),
           "the seed of the points and of the bootstrap (1)")
        ->type_name("S")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option_function<std::string>(
           "--sampling",
           Option_reader([&o](const std::string& v) -> Expected<> {
               if (v == Sampling_name(Sampling::Sobol)) o.plan.sampling = Sampling::Sobol;
               else if (v == Sampling_name(Sampling::Random)) o.plan.sampling = Sampling::Random;
               else return Usage_failure("option --sampling: '" + Shown_argument(v) + "' is not sobol or random");
               return {};
           }),
           "scrambled Sobol' points (the default) or\npseudo-random ones")
        ->type_name("sobol|random")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option_function<std::string>(
           "--at-pair",
           Option_reader([&o](const std::string& v) -> Expected<> {
               const auto comma = v.find(',');
               // Without a comma the position is npos, so this takes the whole text and e stays
               // empty, which refuses "5". With "5,7,9" the second part is "7,9", which is no
               // whole number, so that is refused too.
               const auto n = Whole_number(std::string_view(v).substr(0, comma));
               const auto e = comma == std::string::npos ? std::nullopt
                                                         : Whole_number(std::string_view(v).substr(comma + 1));
               // Both numbers are capped at INT32_MAX, so the casts to int32_t keep their values;
               // a minus sign has already failed in Whole_number.
               if (!n || !e || *n > INT32_MAX || *e > INT32_MAX)
                   return Usage_failure("option --at-pair: '" + Shown_argument(v) + "' is not N,E (two whole numbers)");
               o.plan.at_pair = std::array<std::int32_t, 2>{static_cast<std::int32_t>(*n), static_cast<std::int32_t>(*e)};
               return {};
           }),
           "evaluate every sample at this one pair\n(density step, energy step) instead of the\npoint of the best Q in its window")
        ->type_name("N,E")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option_function<std::string>(
           "--plot-y",
           Option_reader([&o](const std::string& v) -> Expected<> {
               // Names gather in a local list, so a wrong one leaves o.plot_y as it was. Order and
               // repeats are kept.
               std::vector<std::size_t> chosen;
               std::size_t from = 0;
               for (;;) {
                   // Cuts one name per turn. For "Pe_plant,Q" the first comma is at 8, so the
                   // second turn starts at 9, finds no further comma, takes the rest and leaves
                   // the loop after storing it.
                   const auto comma = v.find(',', from);
                   const std::string name = v.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
                   std::size_t q = 0;
                   while (q < Output_quantities().size() && Output_quantities()[q].name != name) ++q;
                   if (q == Output_quantities().size())
                       return Usage_failure("option --plot-y: '" + Shown_argument(name) + "' is not one of " + Output_names());
                   chosen.push_back(q);
                   if (comma == std::string::npos) break;
                   from = comma + 1;
               }
               o.plot_y = std::move(chosen);
               return {};
           }),
           "the outputs the plot shows (Pe_plant,Q)")
        ->type_name("NAME,...")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag_callback("--sensitivity", [&o] { o.plan.sensitivity = true; },
                          "the Sobol' indices of every output, from a\nSaltelli design")
        ->trigger_on_parse();
}

// The usage errors of the options together.
Expected<> Check_plan(const Uncertainty_plan& plan) {
    if (plan.uncertain.empty()) return Usage_failure("give at least one --uncertain NAME=DIST");
    for (const Distribution& d : plan.uncertain)
        if (plan.fixed.parameters[static_cast<std::size_t>(d.parameter - Model_parameter_table)])
            return Usage_failure(std::string("option --uncertain: ") + d.parameter->name + " is also fixed by --" +
                                 d.parameter->name);
    // A pair leaves no window to search, so a window limit given beside it is refused instead of
    // being silently ignored.
    if (plan.at_pair)
        for (const char* name : {"nd-min", "nd-max", "einj-min", "einj-max"})
            if (Is_given(plan.fixed, *Find_settings_option(name)))
                return Usage_failure(std::string("option --at-pair: the pair replaces the window; --") + name +
                                     " is given too");
    return {};
}

// The CSV's header: the evaluation's number, its matrix with the
// sensitivity, the uncertain parameters, then the study's columns.
std::string Csv_header(const Uncertainty_plan& plan) {
    // The columns must stand in the order in which Csv_row pushes its values: number, matrix when
    // there is one, parameters in plan order. A change to one function needs the same change in
    // the other.
    std::vector<Sweep_axis> columns{{"sample", {}, ""}};
    if (plan.sensitivity) columns.push_back({"matrix", {}, ""});
    for (const Distribution& d : plan.uncertain) columns.push_back({d.parameter->name, {}, ""});
    return Sweep_csv_header(columns);
}

// The leading cells of evaluation r, then the columns that Sweep_csv_row makes of its result. The
// number counts from 0 over the whole design, so with --sensitivity it runs on past the N samples
// summarised.
std::string Csv_row(const Uncertainty_design& design, std::size_t r, const Combination_result& result) {
    std::vector<std::string> values{std::to_string(r)};
    if (design.Plan().sensitivity) values.push_back(design.Matrix(r));
    for (std::string& v : design.Values(r)) values.push_back(std::move(v));
    return Sweep_csv_row(values, result);
}

// The picture: the chosen outputs' histograms over the samples summarised,
// and the indices of the first.
Uncertainty_plot Plot_of(const Options& o, const Uncertainty_design& design, const Uncertainty_outcome& outcome,
                         const Uncertainty_summary& summary) {
    Uncertainty_plot plot;
    const Uncertainty_plan& plan = design.Plan();
    // The title records what is needed to draw the same sample again: count, sampling, seed, where
    // each sample is evaluated and the distributions.
    plot.title = std::to_string(plan.samples) + " samples, " + std::string(Sampling_name(plan.sampling)) + ", seed " +
                 std::to_string(plan.seed) + "; " + (plan.at_pair ? "at the one pair n=" + std::to_string((*plan.at_pair)[0]) +
                 " e=" + std::to_string((*plan.at_pair)[1]) : std::string("the point of the best Q in each window"));
    for (const Distribution& d : plan.uncertain) plot.title += "; " + Distribution_words(d);
    for (std::size_t q : o.plot_y) {
        const Quantity_summary& s = summary.quantities[q];
        Uncertainty_histogram h;
        h.label = std::string(s.quantity->name) + (s.quantity->unit.empty() ? "" : " (" + s.quantity->unit + ")");
        // The outcome has a row for each evaluation of the design, but the histogram takes the
        // first summary.samples of them, to match the quantiles. A NaN marks a sample without this
        // output and is left out, so the histogram may hold fewer values than the title says.
        for (std::size_t r = 0; r < summary.samples; ++r)
            if (!std::isnan(outcome.values[q][r])) h.values.push_back(outcome.values[q][r]);
        h.q05 = s.summary.q05, h.q50 = s.summary.q50, h.q95 = s.summary.q95;
        // Zero is where the plant starts to pay, so this output alone gets the line at zero and
        // the probability beside it.
        if (s.quantity->name == "Pe_plant") {
            h.zero_line = true;
            // The text comes to 54 characters for probabilities printed like 0.950, well within
            // the buffer, and snprintf would cut a longer one instead of overrunning.
            char note[120];
            std::snprintf(note, sizeof note, "P(Pe_plant > 0) = %.3f (95 %% interval %.3f to %.3f)", summary.pays.p,
                          summary.pays.low, summary.pays.high);
            h.note = note;
        }
        plot.histograms.push_back(std::move(h));
    }
    const Quantity_summary& first = summary.quantities[o.plot_y.front()];
    // Without --sensitivity, or when Shares_out() is false for this output, the picture keeps its
    // histograms and has no bars.
    if (first.indices && first.indices->Shares_out()) {
        plot.indices_of = std::string(first.quantity->name);
        const auto& x = first.indices->inputs;
        // The ranking yields positions, not values. The same i picks the name from the plan and
        // the indices from x, so both lists must keep the order of the --uncertain options.
        for (std::size_t i : Ranked_by_total(*first.indices))
            plot.indices.push_back({plan.uncertain[i].parameter->name, x[i].S, x[i].S_low, x[i].S_high, x[i].T,
                                    x[i].T_low, x[i].T_high});
    }
    return plot;
}

// Returns the exit status: 0 once the lines are written and the writer has closed without error,
// otherwise 1 with the reason reported.
int Print_summary(const std::vector<std::string>& lines, Text_writer& out) {
    try {
        for (const std::string& line : lines) {
            out.WriteText(line);
            out.EndLine();
        }
    } catch (const Run_error& e) {
        // Closes the writer on this path as well; its result is dropped because the first error is
        // the one to report.
        out.Close();
        Report_lines_error(Program, "the summary", e.what());
        return 1;
    }
    // Output may be held back until the close, so a full disk or a broken pipe can show up first
    // here. Success is not known before this call.
    if (const int code = out.Close(); code != 0) {
        Report_lines_error(Program, "the summary", Io_error_text(code));
        return 1;
    }
    return 0;
}

// Rank 0: the files, the samples over the pool (and the other ranks), the
// statistics, the summary.
int Sample(const Options& o, const Uncertainty_design& design, Mpi_job& job) {
    // The other ranks wait to learn whether the samples are run.
    struct Tell_ranks {
        Mpi_job& job;
        bool told = false;
        // The value 1 releases the ranks that wait at the Share call in Run. Setting told keeps
        // the destructor from sharing a second value, which no rank would be waiting for.
        void Start() { job.Share(1LL), told = true; }
        // Covers each return before Start, such as an output file that cannot be opened: the
        // waiting ranks receive 0 and end, where they would otherwise wait forever.
        ~Tell_ranks() {
            if (!told) job.Share(0LL);
        }
    } tell{job};
    // The names are checked before the bundle is opened, so names that clash are refused before
    // any file is touched.
    if (auto names = Check_output_names({o.out.csv, o.out.picture, "--plot", true}); !names)
        return Report_failure(Program, names.failure());
    auto opened = Output_bundle::Open(o.out, Program, "--plot");
    if (!opened) return Report_failure(Program, opened.failure());
    Output_bundle& files = **opened;
    // From here on the other ranks build their points and serve, so whatever can fail cheaply
    // stands above this line.
    tell.Start();
    job.Advise_on_cores(o.jobs);
    if (o.plan.sensitivity) Report_note(Program, Evaluations_note(design));
    // One place for each row of the design, filled by row number, so the statistics do not depend
    // on when a row arrives.
    Uncertainty_outcome outcome(design.Rows());
    Progress_state state;
    state.unit = "samples";
    state.total = design.Rows();
    state.best_name = "Pe_plant (MW)";
    // The sweep holds plain pointers to this solver and to the job, and the row function refers to
    // locals, so all of them must live until Run_sweep returns.
    const Remembering_solver solver(Model_solver());
    Sweep_control control;
    control.jobs = o.jobs;
    control.solver = &solver;
    if (job.Size() > 1) {
        control.processes = &job;
    }
    Csv_writer* csv = files.Csv();
    Progress_line* line = files.Progress();
    // Called with each finished evaluation. The outcome takes the result first, because the
    // progress below reads the value back from it.
    control.row = [&](std::size_t r, const Combination_result& result) {
        outcome.Take(r, result);
        if (csv) csv->Put(Csv_row(design, r, result));
        if (line) {
            ++state.done;
            const double pe = outcome.values[1][r];
            // Index 1 is Pe_plant in the table of outputs. The test pe == pe is false for NaN, so
            // a sample without a value never becomes the best: after 120, a NaN leaves 120
            // standing.
            if (pe == pe && (!state.best || pe > *state.best)) state.best = pe;
            line->Show(state, state.done == state.total);
        }
    };
    try {
        // The header has to go out before the sweep starts, since rows are put from inside it.
        if (csv) csv->Put(Csv_header(o.plan));
        Run_sweep(design.Sweep(), 0, control);
    } catch (const Csv_write_error& e) {
        // The progress line is wiped first, so the error does not land on the same terminal line.
        if (line) line->Clear();
        return Report_failure(Program, Fail(e.text));
    }
    if (line) line->Clear();
    // Needs the complete outcome, so it comes after the sweep has returned.
    const Uncertainty_summary summary = Summarize_uncertainty(design, outcome);
    std::optional<std::string> picture;
    if (o.out.picture) {
        auto drawn = files.Drawing()->draw_uncertainty_plot(Plot_of(o, design, outcome, summary),
                                                            Q_map_format_for(*o.out.picture));
        // Qt's drawing may leave floating-point flags raised, which the
        // checks of what follows would take for a fault of their own.
        Fp_clear();
        if (!drawn) return Report_failure(Program, Fail("cannot write " + Shown_argument(*o.out.picture) + ": " + drawn.error()));
        picture = std::move(*drawn);
    }
    // The files are finished before the summary is printed. If that fails, the program ends with
    // the error and prints no summary.
    if (auto done = files.Finish(picture); !done) return Report_failure(Program, done.failure());
    for (const std::string& note : Sensitivity_notes(design, summary)) Report_note(Program, note);
    return Print_summary(Summary_lines(design, summary), files.Lines());
}

// Every rank reads the same command line and builds the same design. Rank 0 then leads in Sample,
// while the others wait for its word and serve evaluations.
int Run(int argc, char** argv, Mpi_job& job) {
    const bool rank0 = job.Rank() == 0;
    // Declared before the parser, whose readers refer to it, so it is destroyed after the parser.
    Options o;
    CLI::App app{"", Program};
    Add_settings_options(app, o.plan.fixed);
    Add_uncertainty_options(app, o);
    Add_output_options(app, o.out, Output_help);
    Add_progress_options(app, o.out.progress, Output_help);
    Add_jobs_option(app, o.jobs);
    Set_up_program(app, Description, Footer, Version);
    Ranked_command_line line =
        Parse_ranked_command_line(app, argc, argv, rank0, [&job](const std::string& why) { job.Abort(why); });
    // A status here means that the command line has already settled the outcome, and the program
    // ends with it.
    if (line.status) return *line.status;
    if (auto checked = Check_plan(o.plan); !checked) return Report_failure(Program, checked.failure());
    const Uncertainty_design design(o.plan);
    // The fixed settings (and the pair) as the first sample takes them: a
    // value that does not fit ends the program before any run.
    if (const auto status = Build_settings(Program, [&] { (void)Build_run_settings(design.Settings_values_of(0)); }))
        return *status;
    if (rank0) return Sample(o, design, job);
    line.quiet->Speak_again();
    // Pairs with Tell_ranks in Sample: 0 means that rank 0 gave up before the sweep, which it
    // reports itself, so this rank ends quietly with 0.
    if (job.Share(0LL) == 0) return 0;
    job.Advise_on_cores(o.jobs);
    try {
        // Must be made from the same sweep and the same second argument as Run_sweep gets on rank
        // 0, so that a point number means the same sample on both sides.
        const Sweep_points points(design.Sweep(), 0);
        const Remembering_solver solver(Model_solver());
        job.Serve(points, o.jobs, solver);
    } catch (const std::exception& e) {
        // Returning alone would leave rank 0 waiting for results of this rank, so the whole job is
        // ended with the reason.
        job.Abort(e.what());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return Program_main(Program, [&argc, &argv] {
        // The job is made inside the callable, so it outlives everything in Run and is gone before
        // Program_main returns.
        Mpi_job job(argc, argv, Program);
        return Run(argc, argv, job);
    });
}
