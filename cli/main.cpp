// SPDX-License-Identifier: GPL-3.0-or-later
// zantroc-cli: runs one Calculation without the dialog and writes its lines,
// exactly as the console shows them (CR LF line ends), to standard output; on
// request also every pair of the scan as CSV and a Q map.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/run_outputs.h"
#include "frame/command_line.h"
#include "frame/csv_stream.h"
#include "frame/output_options.h"
#include "frame/program.h"
#include "scan/straight_pipes_notes.h"
#include "io/console_writer.h"
#include "io/io_errors.h"
#include "model/errors.h"
#include "model/version.h"
#include "scan/calculation.h"
#include "scan/run_settings.h"
#include "scan/window_edges.h"

namespace {

constexpr const char* Program = "zantroc-cli";
const std::string Version = std::string(Program) + " " + zantroc::Program_version;

constexpr const char* Description =
    "Runs one Calculation from the start-up settings (Rp 45 dm, WR, Kovrizhnikh,\n"
    "nD 10 to 20, E_inj 15 to 70, He3 0) changed by the options, and writes its\n"
    "lines to standard output with CR LF line ends.";

constexpr const char* Footer =
    "Every option takes its value as --opt VALUE or --opt=VALUE.\n"
    "The configuration is applied first, then the scaling, then the numbers.\n"
    "Exit status: 0 a finished run (with or without a solution), 1 an error that\n"
    "ended the run (its text on standard error), 2 a malformed command line.\n"
    "The CSV and the map replace their files only when the run has finished: a\n"
    "run that ends with an error or a signal leaves existing files as they were\n"
    "(a device or a FIFO is written in place, the CSV as the run goes).\n"
    "See zantroc-cli(1).";

struct Options {
    zantroc::Settings_values settings;
    unsigned jobs = 0;
    zantroc::Run_outputs::Asked files;
};

constexpr zantroc::Output_option_help Output_help{
    "also write every pair of the scan to FILE as CSV;\n- writes the CSV to standard output instead\nof the lines",
    "--map",
    "map",
    "also draw the Q map of the scan into FILE: PDF\nwhen the name ends in .pdf, PNG otherwise",
    "draw a progress bar on standard error even when it\nis not a terminal",
    "never draw it (by default it is drawn when standard\nerror is a terminal)",
};

void Report_file_error(const std::string& text) { std::fprintf(stderr, "%s: %s\n", Program, text.c_str()); }

// A best point on the window's edge may be only the edge of the box: said on
// standard error, so that the lines stay those of the dialog's console.
void Note_edges(const zantroc::Run_settings& settings, const std::optional<zantroc::Scan_pair>& best) {
    if (!best) return;
    const zantroc::Window_edges edges = zantroc::Edges_of(zantroc::Scan_grid(settings), *best);
    if (edges.Empty()) return;
    std::fprintf(stderr,
                 "%s: note: the best point lies on the edge of the window (%s); a wider window may hold a higher Q "
                 "(widen it, or let zantroc-optimize search)\n",
                 Program, zantroc::Edges_text(edges, ", ").c_str());
}

// The Calculation, its lines on the outputs' writer; the files are finished
// after it.
int Run(const zantroc::Run_settings& settings, unsigned jobs, zantroc::Run_outputs& outputs) {
    zantroc::Text_writer& out = outputs.Lines();
    zantroc::Calculation_control control;
    control.jobs = jobs;
    control.observer = &outputs;
    zantroc::Scan_position stopped_at;
    control.position = &stopped_at;
    try {
        zantroc::CalculationClick(settings, out, control);
        outputs.Flush();
    } catch (const zantroc::Run_error& e) {
        // The lines written before the error stay on standard output; no CSV
        // and no map are written (the files are discarded with their
        // destructors, the targets untouched).
        outputs.End_of_run();
        const int code = out.Close();
        Report_file_error("the run stopped at " + zantroc::Position_text(stopped_at) + ": " + e.what() + ".");
        if (code != 0 && e.kind() != zantroc::Error_kind::Io)
            zantroc::Report_lines_error(Program, "the lines", zantroc::Io_error_text(code));
        return 1;
    } catch (const zantroc::Csv_write_error& e) {
        outputs.End_of_run();
        out.Close();
        Report_file_error(e.text);
        return 1;
    }
    outputs.End_of_run();
    if (const int code = out.Close(); code != 0) {
        zantroc::Report_lines_error(Program, "the lines", zantroc::Io_error_text(code));
        return 1;
    }
    if (auto done = outputs.Finish(); !done) {
        Report_file_error(done.error());
        return 1;
    }
    Note_edges(settings, outputs.Best());
    if (outputs.Best_point())
        if (const auto note = zantroc::Straight_pipes_limits_note(settings, *outputs.Best_point()))
            zantroc::Report_note(Program, *note);
    return 0;
}

int Program_body(int argc, char** argv) {
    Options options;
    CLI::App app{"", Program};
    zantroc::Add_settings_options(app, options.settings);
    zantroc::Add_jobs_option(app, options.jobs);
    zantroc::Add_output_options(app, options.files, Output_help);
    zantroc::Add_progress_options(app, options.files.progress, Output_help);
    zantroc::Set_up_program(app, Description, Footer, Version);
    if (const auto status = zantroc::Parse_command_line(app, argc, argv)) return *status;
    if (auto names = zantroc::Check_output_names({options.files.csv, options.files.picture, "--map", true}); !names)
        return zantroc::Report_failure(Program, names.failure());
    zantroc::Run_settings settings;
    if (const auto status =
            zantroc::Build_settings(Program, [&] { settings = zantroc::Build_run_settings(options.settings); }))
        return *status;
    auto outputs = zantroc::Run_outputs::Open(options.files, settings);
    if (!outputs) {
        Report_file_error(outputs.error());
        return 1;
    }
    if (settings.Configuration == "SP" && options.settings.scaling)
        zantroc::Report_note(Program, zantroc::Straight_pipes_scaling_note);
    // What the run assumes beyond the model's defaults.
    for (const std::string& line : zantroc::Changed_parameter_lines(options.settings))
        std::fprintf(stderr, "%s\n", line.c_str());
    return Run(settings, options.jobs, **outputs);
}

}  // namespace

int main(int argc, char** argv) {
    return zantroc::Program_main(Program, [&argc, &argv] { return Program_body(argc, argv); });
}
