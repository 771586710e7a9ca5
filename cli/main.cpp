// zantroc-cli: runs one Calculation without the dialog and writes its lines,
// exactly as the console shows them (CR LF line ends), to standard output; on
// request also every pair of the scan as CSV and a Q map.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "cli/csv_stream.h"
#include "cli/progress_bar.h"
#include "cli/settings_options.h"
#include "io/output_file.h"
#include "io/standard_descriptors.h"
#include "scan/run_points.h"
#include "io/console_writer.h"
#include "scan/run_settings.h"
#include "io/io_errors.h"
#include "model/errors.h"
#include "model/fp_env.h"
#include "model/version.h"
#include "scan/calculation.h"
#include "scan/scan_record.h"
#include "scan/window_edges.h"
#ifdef ZANTROC_HAVE_MAP
#include "map/map_module.h"
#include "scan/q_map_cells.h"
#endif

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
    std::optional<std::string> csv, map;
    std::optional<bool> progress;  // forced on or off; else when stderr is a terminal
};

// The options of the run's files. A bad name ends the parsing as a usage error.
void Add_file_options(CLI::App& app, Options& o) {
    app.add_option_function<std::string>(
           "--csv",
           [&o](const std::string& v) {
               if (v.empty()) throw zantroc::Usage_error{"option --csv needs a file name"};
               o.csv = v;
           },
           "also write every pair of the scan to FILE as CSV;\n- writes the CSV to standard output instead\nof the lines")
        ->type_name("FILE|-")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option_function<std::string>(
           "--map",
           [&o](const std::string& v) {
               if (v.empty()) throw zantroc::Usage_error{"option --map needs a file name"};
               if (v == "-") throw zantroc::Usage_error{"option --map needs a file name: the map cannot go to standard output"};
               o.map = v;
           },
           "also draw the Q map of the scan into FILE: PDF\nwhen the name ends in .pdf, PNG otherwise")
        ->type_name("FILE")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag_callback("--progress", [&o] { o.progress = true; },
                          "draw a progress bar on standard error even when it\nis not a terminal")
        ->trigger_on_parse();
    app.add_flag_callback("--no-progress", [&o] { o.progress = false; },
                          "never draw it (by default it is drawn when standard\nerror is a terminal)")
        ->trigger_on_parse();
}

void Report_error(const std::string& text) { std::fprintf(stderr, "%s.\n", text.c_str()); }

void Report_file_error(const std::string& text) { std::fprintf(stderr, "%s: %s\n", Program, text.c_str()); }

// The CSV of "--csv -": streamed to an anonymous temporary file, copied to
// standard output once the run has finished (a run that ends with an error
// writes nothing there).
int Anonymous_file(std::string& error) {
    const char* dir = std::getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
    int fd = open(dir, O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // No O_TMPFILE there: a named file, removed at once.
        std::string name = std::string(dir) + "/zantroc-csv-XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) unlink(name.c_str());
    }
    if (fd < 0) error = std::string("cannot make a temporary file for the CSV in ") + dir + ": " + std::strerror(errno);
    return fd;
}

bool Copy_to_stdout(int fd, std::string& error) {
    if (lseek(fd, 0, SEEK_SET) != 0) {
        error = std::string("cannot read the CSV back: ") + std::strerror(errno);
        return false;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::string("cannot read the CSV back: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) return true;
        for (ssize_t at = 0; at < n;) {
            const ssize_t w = write(1, buf + at, static_cast<std::size_t>(n - at));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                error = std::string("cannot write the CSV to standard output: ") + std::strerror(w < 0 ? errno : ENOSPC);
                return false;
            }
            at += w;
        }
    }
}

// What the run tells of each pair goes to the CSV, the map's cells and the
// progress bar, those that are asked for; the pair of the best point is kept
// for the note on the window's edges.
class Pair_fanout : public zantroc::Scan_observer {
public:
    zantroc::Scan_observer* csv = nullptr;
    zantroc::Scan_observer* cells = nullptr;
    zantroc::Progress_bar* bar = nullptr;
    std::optional<zantroc::Scan_pair> best;

    void Pair_handled(const zantroc::Scan_pair& pair, const zantroc::Solver_result& result,
                      const zantroc::Pair_verdict& verdict) override {
        if (csv) csv->Pair_handled(pair, result, verdict);
        if (cells) cells->Pair_handled(pair, result, verdict);
        if (verdict.improved) best = pair;
        ++done_;
        if (bar) bar->Update(done_);
    }

private:
    std::uint64_t done_ = 0;
};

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

}  // namespace

int main(int argc, char** argv) {
    // Closed standard descriptors are held first, so that no file this
    // program opens can take the number of standard output.
    zantroc::Hold_standard_descriptors();
    // A closed pipe must give an I/O error, not end the process silently.
    std::signal(SIGPIPE, SIG_IGN);
    zantroc::Fp_init();

    Options options;
    CLI::App app{"", Program};
    zantroc::Add_settings_options(app, options.settings);
    zantroc::Add_jobs_option(app, options.jobs);
    Add_file_options(app, options);
    zantroc::Set_up_program(app, Description, Footer, Version);
    if (const auto status = zantroc::Parse_command_line(app, argc, argv)) return *status;
    const bool csv_to_stdout = options.csv && *options.csv == "-";
    if (options.csv && options.map && !csv_to_stdout && zantroc::Same_file(*options.csv, *options.map)) {
        const std::string csv = zantroc::Shown_argument(*options.csv), map = zantroc::Shown_argument(*options.map);
        return zantroc::Report_usage_error(Program, csv == map ? "options --csv and --map name the same file '" + csv + "'"
                                                               : "options --csv '" + csv + "' and --map '" + map +
                                                                     "' name the same file");
    }
    // A file that standard output already writes would lose one of the two.
    struct stat out_st;
    const bool stdout_is_file = fstat(1, &out_st) == 0 && S_ISREG(out_st.st_mode);
    for (const auto* name : {&options.csv, &options.map})
        if (*name && !(name == &options.csv && csv_to_stdout) && stdout_is_file && zantroc::Names_descriptor(**name, 1))
            return zantroc::Report_usage_error(Program, std::string("option ") + (name == &options.csv ? "--csv" : "--map") +
                                                            " names the file standard output goes to, '" +
                                                            zantroc::Shown_argument(**name) + "'");

    zantroc::Run_settings settings;
    try {
        settings = zantroc::Build_run_settings(options.settings);
    } catch (const zantroc::Settings_range_error& e) {
        Report_file_error(e.Where());
        return 1;
    } catch (const zantroc::Run_error& e) {
        Report_error(e.what());
        return 1;
    }

#ifdef ZANTROC_HAVE_MAP
    // The map: refused before the run when there is nothing to draw, and the
    // map module loaded and its Qt platform started now, so that a module or
    // a platform that fails ends the program before any point is solved.
    // Without --map no Qt library is loaded at all.
    zantroc::Q_map_cells cells;
    std::optional<zantroc::Q_map_cells_keeper> cells_keeper;
    const zantroc::Map_module_entries* drawing = nullptr;
    std::optional<zantroc::Map_application> qt;
    if (options.map) {
        cells_keeper.emplace(cells, zantroc::Scan_grid(settings));
        if (cells.grid.Count() == 0) {
            Report_file_error(zantroc::Q_map_refusal(cells).value_or("no Q map: the scan has no pair"));
            return 1;
        }
        std::string why;
        drawing = zantroc::Load_map_module(why);
        if (!drawing) {
            Report_file_error("cannot draw the Q map: " + why);
            return 1;
        }
        qt.emplace(*drawing, Program, &zantroc::Remove_temporaries);
    }
#else
    if (options.map) {
        Report_file_error("--map is not available: this zantroc-cli was built without Qt (ZANTROC_BUILD_GUI off)");
        return 1;
    }
#endif

    // The files: refused before the run when they cannot be written, so that
    // no run is wasted. From here a signal removes their temporary files.
    zantroc::Remove_temporaries_on_signals();
    std::string file_error;
    zantroc::Output_file csv_file, map_file;
    int csv_fd = -1;
    if (csv_to_stdout) {
        csv_fd = Anonymous_file(file_error);
        if (csv_fd < 0) {
            Report_file_error(file_error);
            return 1;
        }
    } else if (options.csv) {
        if (!csv_file.Open(*options.csv, file_error)) {
            Report_file_error(file_error);
            return 1;
        }
        csv_fd = csv_file.fd();
    }
    if (options.map && !map_file.Open(*options.map, file_error)) {
        Report_file_error(file_error);
        return 1;
    }

    // With the CSV on standard output the lines go nowhere.
    std::optional<zantroc::Text_writer> nowhere;
    if (csv_to_stdout) {
        const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null_fd < 0) {
            Report_file_error(std::string("cannot open /dev/null: ") + std::strerror(errno));
            return 1;
        }
        nowhere.emplace(null_fd);
    }
    zantroc::Text_writer& out = nowhere ? *nowhere : zantroc::Console();

    std::optional<zantroc::Csv_stream> csv;
    if (csv_fd >= 0) csv.emplace(csv_fd, csv_to_stdout ? std::string("the CSV") : *options.csv);
    std::optional<zantroc::Progress_bar> bar;
    if (zantroc::Progress_wanted(options.progress, 2)) {
        bar.emplace(2, zantroc::Scan_grid(settings).Count());
        // On the terminal of the lines too: erased before each of them is
        // written, drawn again after.
        if (!nowhere && isatty(1) == 1) out.Before_write = [&bar] { bar->Clear(); };
    }
    Pair_fanout fanout;
    fanout.csv = csv ? &*csv : nullptr;
#ifdef ZANTROC_HAVE_MAP
    fanout.cells = cells_keeper ? &*cells_keeper : nullptr;
#endif
    fanout.bar = bar ? &*bar : nullptr;

    zantroc::Calculation_control control;
    control.jobs = options.jobs;
    control.observer = &fanout;
    zantroc::Scan_position stopped_at;
    control.position = &stopped_at;
    try {
        zantroc::CalculationClick(settings, out, control);
        if (csv) csv->Flush();
    } catch (const zantroc::Run_error& e) {
        // The lines written before the error stay on standard output; no CSV
        // and no map are written (the files are discarded with their
        // destructors, the targets untouched).
        if (bar) bar->Clear();
        out.Before_write = nullptr;
        const int code = out.Close();
        Report_file_error("the run stopped at " + zantroc::Position_text(stopped_at) + ": " + e.what() + ".");
        if (code != 0 && e.kind() != zantroc::Error_kind::Io) Report_error(zantroc::Io_error_text(code));
        return 1;
    } catch (const zantroc::Csv_write_error& e) {
        if (bar) bar->Clear();
        out.Before_write = nullptr;
        out.Close();
        Report_file_error(e.text);
        return 1;
    }
    if (bar) bar->Clear();
    out.Before_write = nullptr;
    const int code = out.Close();
    if (code != 0) {
        Report_error(zantroc::Io_error_text(code));
        return 1;
    }

    // Both files are made complete before either replaces its target.
    if (csv_file.Is_open() && !csv_file.Finish(file_error)) {
        Report_file_error(file_error);
        return 1;
    }
#ifdef ZANTROC_HAVE_MAP
    if (options.map) {
        cells_keeper->Finish();
        std::string bytes;
        if (!drawing->render_q_map(cells, zantroc::Q_map_format_for(*options.map), bytes, file_error) ||
            !map_file.Write(bytes, file_error) || !map_file.Finish(file_error)) {
            Report_file_error(file_error);
            return 1;
        }
    }
#endif
    {
        // A signal now waits until both targets are replaced.
        const zantroc::Signals_deferred hold;
        if ((options.csv && !csv_to_stdout && !csv_file.Commit(file_error)) ||
            (options.map && !map_file.Commit(file_error))) {
            Report_file_error(file_error);
            return 1;
        }
    }
    if (csv_to_stdout && !Copy_to_stdout(csv_fd, file_error)) {
        Report_file_error(file_error);
        return 1;
    }
    Note_edges(settings, fanout.best);
    return 0;
}
