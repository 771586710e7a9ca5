// zantroc-sweep: a design study. One Calculation per combination of the swept
// settings, each exactly as zantroc-cli runs it with those settings, all of
// their points in one stream over the cores (and over the ranks of an MPI
// job); one CSV row per combination, in combination order, written as soon as
// the combination is complete.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/progress_bar.h"
#include "cli/settings_options.h"
#include "io/argument_text.h"
#include "io/output_file.h"
#include "io/standard_descriptors.h"
#include "model/errors.h"
#include "model/fp_env.h"
#include "model/version.h"
#include "engine/point_pool.h"
#include "sweep/axes.h"
#include "sweep/mpi_ranks.h"
#include "sweep/sweep_csv.h"
#include "sweep/sweep_engine.h"
#ifdef ZANTROC_HAVE_MAP
#include "map/map_module.h"
#include "map/sweep_plot_data.h"
#include "scan/q_map_cells.h"
#endif

namespace {

using namespace zantroc;

constexpr const char* Program = "zantroc-sweep";
const std::string Version = std::string(Program) + " " + zantroc::Program_version + Mpi_job::Version_note();

constexpr const char* Description =
    "Runs one Calculation for every combination of the swept settings, each as\n"
    "zantroc-cli runs it with the fixed and swept options together, and writes\n"
    "one CSV row per combination: its values, the outcome, the best point, the\n"
    "plant built on it and the counts of pairs.";

constexpr const char* Footer =
    "--sweep NAME=VALUES: NAME is one of the eight settings options without the\n"
    "dashes (rp-dm, configuration, scaling, nd-min, nd-max, einj-min, einj-max,\n"
    "he3); VALUES is A:B or A:B:STEP (whole numbers, both ends included) or a comma\n"
    "list (WR,SP or 0,20,35). The combinations are the Cartesian product, the\n"
    "first --sweep varying slowest.\n"
    "Rows are written as each combination completes; --resume keeps the complete\n"
    "rows of an interrupted sweep with the same options and computes the rest.\n"
    "Under mpirun or srun the points are shared among the ranks (--jobs threads\n"
    "each); rank 0 writes the files.\n"
    "Exit status: 0 every combination ran (whatever its outcome), 1 the sweep\n"
    "failed (a file, a setting out of its range), 2 a malformed command line.\n"
    "See zantroc-sweep(1).";

struct Options {
    Settings_values fixed;
    std::vector<Sweep_axis> axes;
    unsigned jobs = 0;
    std::string csv = "-";
    std::optional<std::string> plot;
    std::string plot_x;                // "" for the first numeric swept setting
    std::vector<std::string> plot_y;   // none for Q and Pe_plant
    bool resume = false;
    std::optional<bool> progress;
};

void Add_sweep_options(CLI::App& app, Options& o) {
    app.add_option_function<std::string>(
           "--sweep",
           [&o](const std::string& text) {
               Sweep_axis axis;
               if (auto why = Parse_sweep_axis(text, axis)) throw Usage_error{Shown_argument(*why)};
               const Settings_option* option = Find_settings_option(axis.name);
               if (!option)
                   throw Usage_error{"option --sweep: '" + Shown_argument(axis.name) + "' is not a setting's name"};
               for (const Sweep_axis& a : o.axes)
                   if (a.name == axis.name) throw Usage_error{"option --sweep: " + axis.name + " is swept twice"};
               if (option->number ? (o.fixed.*(option->number)).has_value() : (o.fixed.*(option->word)).has_value())
                   throw Usage_error{"option --" + axis.name + " is also swept"};
               Settings_values scratch;
               for (const std::string& v : axis.values)
                   if (auto why = Take_option_value(*option, v, scratch)) throw Usage_error{*why};
               o.axes.push_back(std::move(axis));
           },
           "sweep one setting over VALUES (A:B, A:B:STEP or a list)")
        ->type_name("NAME=VALUES")
        ->trigger_on_parse();
    app.add_option_function<std::string>(
           "--csv",
           [&o](const std::string& v) {
               if (v.empty()) throw Usage_error{"option --csv needs a file name"};
               o.csv = v;
           },
           "write the rows to FILE (- or none: standard output)")
        ->type_name("FILE|-")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option_function<std::string>(
           "--plot",
           [&o](const std::string& v) {
               if (v.empty() || v == "-") throw Usage_error{"option --plot needs a file name"};
               o.plot = v;
           },
           "draw the columns of --plot-y against --plot-x into\nFILE: PDF when the name ends in .pdf, PNG otherwise")
        ->type_name("FILE")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option_function<std::string>(
           "--plot-x",
           [&o](const std::string& v) {
               if (v.empty()) throw Usage_error{"option --plot-x needs a swept setting's name"};
               o.plot_x = v;
           },
           "the swept setting along the plot's x axis\n(default: the first numeric one)")
        ->type_name("NAME")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option_function<std::string>(
           "--plot-y",
           [&o](const std::string& v) {
               o.plot_y.clear();
               for (std::size_t at = 0;;) {
                   const std::size_t comma = v.find(',', at);
                   o.plot_y.push_back(v.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
                   if (o.plot_y.back().empty()) throw Usage_error{"option --plot-y: '" + Shown_argument(v) + "' names an empty column"};
                   if (comma == std::string::npos) break;
                   at = comma + 1;
               }
           },
           "the columns drawn, one panel each, A,B,...\n(default: Q,Pe_plant)")
        ->type_name("A,B,...")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag_function("--resume", [&o](std::int64_t) { o.resume = true; },
                          "keep the complete rows of an interrupted sweep\nin the CSV file and compute the rest");
    app.add_flag_function("--progress", [&o](std::int64_t) { o.progress = true; },
                          "show a progress bar on standard error\n(the default when it is a terminal)");
    app.add_flag_function("--no-progress", [&o](std::int64_t) { o.progress = false; }, "show none");
}

void Report_error(const std::string& text) { std::fprintf(stderr, "%s.\n", text.c_str()); }
void Report_file_error(const std::string& text) { std::fprintf(stderr, "%s: %s\n", Program, text.c_str()); }

bool Write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The options of a study as one text, to recognise its CSV file on --resume.
std::string Options_text(const Options& o) {
    std::string t = "zantroc-sweep options\n";
    for (const Settings_option& s : Settings_options()) {
        t += std::string(s.name) + "=";
        if (s.number && (o.fixed.*(s.number))) t += std::to_string(*(o.fixed.*(s.number)));
        if (s.word && (o.fixed.*(s.word))) t += *(o.fixed.*(s.word));
        t += "\n";
    }
    for (const Sweep_axis& a : o.axes) {
        t += "sweep " + a.name + "=";
        for (std::size_t k = 0; k < a.values.size(); ++k) t += (k ? "," : "") + a.values[k];
        t += "\n";
    }
    return t;
}

bool Read_file(const std::string& name, std::string& content, std::string& error) {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + Shown_argument(name) + ": " + std::strerror(errno);
        return false;
    }
    content.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "cannot read " + Shown_argument(name) + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        content.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

// The progress bar: combinations and pairs done, elapsed, time left.
class Progress_bar {
public:
    void Show(const Sweep_progress& p, bool last) {
        const auto now = std::chrono::steady_clock::now();
        if (!last && now - shown_ < std::chrono::milliseconds(200)) return;
        shown_ = now;
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        const double share = p.pairs ? static_cast<double>(p.pairs_done) / static_cast<double>(p.pairs) : 1.0;
        constexpr int Width = 24;
        const int filled = static_cast<int>(share * Width);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(Width - filled), '.');
        std::string left = "--:--";
        if (p.pairs_done > 0 && share > 0) left = Progress_time(elapsed / share - elapsed);
        std::fprintf(stderr, "\r[%s] %llu/%llu combinations, %llu/%llu pairs, %s elapsed, %s left ", bar.c_str(),
                     static_cast<unsigned long long>(p.combinations_done),
                     static_cast<unsigned long long>(p.combinations), static_cast<unsigned long long>(p.pairs_done),
                     static_cast<unsigned long long>(p.pairs), Progress_time(elapsed).c_str(), left.c_str());
        if (last) std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown_{};
};

#ifdef ZANTROC_HAVE_MAP
// The swept settings as the plot names them.
std::vector<Sweep_plot_setting> Plot_settings(const Options& o) {
    std::vector<Sweep_plot_setting> settings;
    for (const Sweep_axis& a : o.axes) {
        const Settings_option& option = *Find_settings_option(a.name);
        settings.push_back({a.name, std::string(option.quantity), std::string(option.unit), option.number != nullptr,
                            a.values});
    }
    return settings;
}

std::vector<Sweep_plot_column> Plot_columns() {
    std::vector<Sweep_plot_column> columns;
    for (const Column& c : Sweep_result_column_table()) columns.push_back({std::string(c.name), std::string(c.unit)});
    return columns;
}

// What the plot keeps of the study's rows: a few numbers a row.
Sweep_plot_builder Plot_builder(const Options& o) {
    std::string title;
    for (const Settings_option& opt : Settings_options()) {
        if (opt.number && (o.fixed.*(opt.number))) title += "--" + std::string(opt.name) + "=" + std::to_string(*(o.fixed.*(opt.number))) + " ";
        if (opt.word && (o.fixed.*(opt.word))) title += "--" + std::string(opt.name) + "=" + *(o.fixed.*(opt.word)) + " ";
    }
    for (const Sweep_axis& a : o.axes) title += "--sweep " + a.name + "=" + a.text + " ";
    return Sweep_plot_builder(title, Plot_settings(o), Plot_columns(), o.plot_x, o.plot_y);
}
#endif

int Run(int argc, char** argv, Mpi_job& job) {
    const bool rank0 = job.Rank() == 0;
    Options options;
    CLI::App app{"", Program};
    Add_settings_options(app, options.fixed);
    Add_sweep_options(app, options);
    Add_jobs_option(app, options.jobs);
    Set_up_program(app, Description, Footer, Version);
    // Only rank 0 writes; the others read the same command line and end as
    // it does, silently, and speak only of a failure of their own.
    int saved_stderr = -1;
    if (!rank0) {
        const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        saved_stderr = fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (null_fd < 0 || saved_stderr < 0) job.Abort("cannot open /dev/null");
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        close(null_fd);
    }
    if (const auto status = Parse_command_line(app, argc, argv)) return *status;
    if (options.axes.empty()) return Report_usage_error(Program, "at least one --sweep NAME=VALUES is needed");
    const bool csv_to_stdout = options.csv == "-";
    if (options.resume && csv_to_stdout) return Report_usage_error(Program, "--resume needs --csv FILE");
    if (options.plot && !csv_to_stdout && Same_file(*options.plot, options.csv))
        return Report_usage_error(Program, "options --csv and --plot name the same file '" + Shown_argument(options.csv) + "'");
    if (options.plot) {
        bool numeric = false;
        for (const Sweep_axis& a : options.axes) numeric = numeric || (a.name != "configuration" && a.name != "scaling");
        if (!numeric) return Report_usage_error(Program, "--plot needs a numeric swept setting");
    }
    if (!options.plot && (!options.plot_x.empty() || !options.plot_y.empty()))
        return Report_usage_error(Program, std::string(options.plot_x.empty() ? "--plot-y" : "--plot-x") + " needs --plot FILE");
#ifdef ZANTROC_HAVE_MAP
    if (options.plot)
        if (auto why = Sweep_plot_builder::Check(Plot_settings(options), Plot_columns(), options.plot_x, options.plot_y))
            return Report_usage_error(Program, *why);
#endif
#ifndef ZANTROC_HAVE_MAP
    if (options.plot) {
        Report_file_error("--plot is not available: this zantroc-sweep was built without Qt (ZANTROC_BUILD_GUI off)");
        return 1;
    }
#endif

    // Every combination's settings, built as zantroc-cli builds them; one
    // that does not fit ends the sweep before it starts.
    const auto count = Combination_count(options.axes);
    constexpr std::uint64_t Max_combinations = 1000000;
    if (!count || *count > Max_combinations) {
        Report_file_error("too many combinations (at most " + std::to_string(Max_combinations) + ")");
        return 1;
    }
    std::vector<Run_settings> runs;
    runs.reserve(*count);
    try {
        for (std::uint64_t c = 0; c < *count; ++c) {
            Settings_values v = options.fixed;
            const std::vector<std::string> values = Combination_values(options.axes, c);
            for (std::size_t k = 0; k < values.size(); ++k)
                Take_option_value(*Find_settings_option(options.axes[k].name), values[k], v);
            runs.push_back(Build_run_settings(v));
        }
    } catch (const Settings_range_error& e) {
        Report_file_error(e.Where());
        return 1;
    } catch (const Run_error& e) {
        Report_error(e.what());
        return 1;
    }

    // Rank 0: the files. The CSV grows row by row; on --resume its complete
    // rows are kept. The options of a sweep under way are kept next to it
    // until its last row is written.
    std::uint64_t first = 0;
    int csv_fd = 1;
    const std::string options_text = Options_text(options);
    const std::string state_name = options.csv + ".resume";
#ifdef ZANTROC_HAVE_MAP
    std::optional<Sweep_plot_builder> plot_data;
    if (rank0 && options.plot) plot_data.emplace(Plot_builder(options));
#endif
    Output_file plot_file;
    std::string error;
    bool ok = true;
#ifdef ZANTROC_HAVE_MAP
    // The plot is drawn by the map module, loaded now so that one that cannot
    // be loaded ends the sweep before it starts; without --plot no Qt library
    // is loaded at all.
    const Map_module_entries* drawing = nullptr;
    if (rank0 && options.plot && !(drawing = Load_map_module(error))) {
        error = "cannot draw the plot: " + error;
        ok = false;
    }
#endif
    if (rank0 && ok) {
        if (!csv_to_stdout) {
            struct stat st;
            const bool exists = stat(options.csv.c_str(), &st) == 0;
            if (exists && S_ISDIR(st.st_mode)) {
                error = "cannot write " + Shown_argument(options.csv) + ": it is a directory";
                ok = false;
            }
            const bool regular = !exists || S_ISREG(st.st_mode);
            if (ok && options.resume && !regular) {
                error = "cannot resume " + Shown_argument(options.csv) + ": it is not a regular file";
                ok = false;
            }
            std::string content;
            std::size_t keep = 0;
            if (ok && options.resume && exists) {
                std::string state;
                std::string ignored;
                const bool has_state = Read_file(state_name, state, ignored);
                ok = Read_file(options.csv, content, error);
                if (ok && has_state && state != options_text) {
                    error = "cannot resume " + Shown_argument(options.csv) + ": it was written by a sweep with other options";
                    ok = false;
                }
                if (ok) {
                    if (auto why = Kept_rows(content, options.axes, *count, first, keep)) {
                        error = "cannot resume " + Shown_argument(options.csv) + ": " + *why;
                        ok = false;
                    } else if (!has_state && first < *count && !content.empty()) {
                        error = "cannot resume " + Shown_argument(options.csv) + ": it holds no record of its sweep's options";
                        ok = false;
                    }
                }
            }
            if (ok && options.plot && !plot_file.Open(*options.plot, error)) ok = false;
            // The CSV is opened first, emptied (or cut to its kept rows) only
            // once the options of the sweep under way are kept beside it.
            bool created = false;
            if (ok) {
                created = !exists;
                csv_fd = open(options.csv.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
                if (csv_fd < 0) {
                    error = "cannot write " + Shown_argument(options.csv) + ": " + std::strerror(errno);
                    ok = false;
                }
            }
            if (ok && regular && first < *count) {
                Output_file state_file;
                ok = state_file.Open(state_name, error) && state_file.Write(options_text, error) &&
                     state_file.Commit(error);
                if (!ok && created) unlink(options.csv.c_str());
            }
            // A torn last row (or anything after the kept rows) goes.
            if (ok && regular &&
                (ftruncate(csv_fd, static_cast<off_t>(keep)) != 0 || lseek(csv_fd, static_cast<off_t>(keep), SEEK_SET) < 0)) {
                error = "cannot write " + Shown_argument(options.csv) + ": " + std::strerror(errno);
                ok = false;
            }
            if (ok && keep == 0 && !Write_all(csv_fd, Sweep_csv_header(options.axes))) {
                error = "cannot write " + Shown_argument(options.csv) + ": " + std::strerror(errno);
                ok = false;
            }
            if (ok && options.plot) {
                // The kept rows are drawn too.
                std::size_t at = content.find("\r\n");
                for (std::uint64_t r = 0; r < first; ++r) {
                    const std::size_t end = content.find("\r\n", at + 2);
#ifdef ZANTROC_HAVE_MAP
                    plot_data->Add(r, *Split_csv_line(std::string_view(content).substr(at + 2, end - at - 2)));
#endif
                    at = end;
                }
            }
        } else {
            if (options.plot && !plot_file.Open(*options.plot, error)) ok = false;
            if (ok && !Write_all(1, Sweep_csv_header(options.axes))) {
                error = std::string("cannot write the CSV to standard output: ") + std::strerror(errno);
                ok = false;
            }
        }
    }
    if (rank0 && !ok) Report_file_error(error);
    const long long start = job.Share(ok ? static_cast<long long>(first) : -1);
    if (start < 0) return 1;
    first = static_cast<std::uint64_t>(start);

    if (!rank0) {
        dup2(saved_stderr, 2);
        close(saved_stderr);
        const Sweep_points points(runs, first);
        try {
            job.Serve(points, options.jobs, Model_solver());
        } catch (const std::exception& e) {
            job.Abort(e.what());
        }
        return 0;
    }

    const bool show_progress = options.progress.value_or(isatty(2) == 1);
    Progress_bar bar;
    Sweep_control control;
    control.jobs = options.jobs;
    if (job.Size() > 1) {
        control.extra_workers = [&job] { return std::vector<Point_pool::Worker>{job.Remote_worker()}; };
        control.extra_window = job.Remote_window(options.jobs ? options.jobs : Available_cores());
    }
    bool write_failed = false;
    control.row = [&](std::size_t c, const Combination_result& r) {
        const std::vector<std::string> values = Combination_values(options.axes, c);
        const std::string row = Sweep_csv_row(values, r);
        if (!write_failed && !Write_all(csv_fd, row)) {
            write_failed = true;
            error = std::strerror(errno);
            throw std::runtime_error(error);
        }
#ifdef ZANTROC_HAVE_MAP
        if (plot_data) plot_data->Add(c, *Split_csv_line(std::string_view(row).substr(0, row.size() - 2)));
#endif
    };
    Sweep_progress last_progress;
    last_progress.combinations = *count - first;
    if (show_progress)
        control.progress = [&](const Sweep_progress& p) {
            last_progress = p;
            bar.Show(p, false);
        };
    try {
        Run_sweep(runs, static_cast<std::size_t>(first), control);
    } catch (const std::exception& e) {
        if (show_progress) std::fputc('\n', stderr);
        if (write_failed)
            Report_file_error((csv_to_stdout ? std::string("cannot write the CSV to standard output")
                                             : "cannot write " + Shown_argument(options.csv)) +
                              ": " + error);
        else
            Report_file_error(e.what());
        return 1;
    }
    if (show_progress) bar.Show(last_progress, true);
    if (!csv_to_stdout) {
        struct stat st_end;
        if (fsync(csv_fd) != 0 && errno != EINVAL && errno != EROFS) {
            Report_file_error("cannot write " + Shown_argument(options.csv) + ": " + std::strerror(errno));
            return 1;
        }
        if (close(csv_fd) != 0) {
            Report_file_error("cannot write " + Shown_argument(options.csv) + ": " + std::strerror(errno));
            return 1;
        }
        if (stat(options.csv.c_str(), &st_end) == 0 && S_ISREG(st_end.st_mode)) unlink(state_name.c_str());
    }
#ifdef ZANTROC_HAVE_MAP
    if (options.plot) {
        const Sweep_plot study = plot_data->Take();
        if (!plot_file.Finish(error) ||
            !drawing->write_sweep_plot_file(study, plot_file.In_place() ? *options.plot : plot_file.temporary(),
                                            Q_map_format_for(*options.plot), error) ||
            !plot_file.Commit(error)) {
            Report_file_error(error);
            return 1;
        }
    }
#endif
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Hold_standard_descriptors();
    // A closed pipe must give an I/O error, not end the process silently.
    std::signal(SIGPIPE, SIG_IGN);
    Remove_temporaries_on_signals();
    Fp_init();
    Mpi_job job(argc, argv);
    return Run(argc, argv, job);
}
