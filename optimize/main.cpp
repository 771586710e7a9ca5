// zantroc-optimize: finds the best point of a domain of settings itself,
// rather than the best of one window: a search over the varied settings and
// the (nD, E_inj) pair whose every point is evaluated as zantroc-cli
// evaluates its one pair, in rounds of many points streamed over the cores.
// It ends with the lines zantroc-cli prints for the optimum's single pair.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "engine/point_pool.h"
#include "frame/command_line.h"
#include "frame/progress_bar.h"
#include "io/argument_text.h"
#include "io/console_writer.h"
#include "io/io_errors.h"
#include "io/output_file.h"
#include "io/standard_descriptors.h"
#include "model/errors.h"
#include "model/fp_env.h"
#include "model/version.h"
#include "optimize/optimize_csv.h"
#include "optimize/optimize_problem.h"
#include "scan/calculation.h"
#include "scan/q_map_cells.h"
#include "study/mpi_ranks.h"
#include "study/sweep_engine.h"

#include "map/map_module.h"
#include "map/optimize_plot_data.h"

namespace {

using namespace zantroc;

constexpr const char* Program = "zantroc-optimize";
const std::string Version = std::string(Program) + " " + Program_version + Mpi_job::Version_note();

constexpr const char* Description =
    "Finds the point of highest Q (or Pe_plant) over a domain of settings: the\n"
    "varied settings and the (nD, E_inj) pair, over the fixed settings as\n"
    "zantroc-cli takes them. Prints the optimum, how it was found, then exactly\n"
    "what zantroc-cli prints for the optimum's single pair (CR LF line ends).";

constexpr const char* Footer =
    "--vary NAME=A:B for rp-dm, he3, nd (the density step n) and einj (the energy\n"
    "step e); --vary configuration=WR,SP and --vary scaling=Kovrizhnikh,Bohm.\n"
    "nd and einj not varied: the window of --nd-min .. --einj-max.\n"
    "--require NAME>=X or NAME<=X on Q, Pe_plant (W), Beta, SHP, SNP (W/m^2),\n"
    "L, H (m), Vreactor (m^3), E_equi (eV) or any other report quantity.\n"
    "A point counts when it is solved, admitted by the limits, of Q above 0 and\n"
    "meets every requirement.\n"
    "The search samples about one point in 60 of each configuration and scaling,\n"
    "at most about 65536 points, then climbs from the best; a round holds at most\n"
    "131072 points and a point evaluated takes a few bytes: memory stays bounded.\n"
    "SIGINT or SIGTERM ends the search at once and replaces no file.\n"
    "Under mpirun the points are shared among the ranks (--jobs threads each).\n"
    "Exit status: 0 an optimum, 3 no point in the domain counts, 1 an error\n"
    "(its text on standard error), 2 a malformed command line.\n"
    "See zantroc-optimize(1).";

struct Options {
    Optimize_problem problem;
    unsigned jobs = 0;
    std::optional<std::string> csv, plot;
    std::optional<bool> progress;
};

void Add_search_options(CLI::App& app, Options& o) {
    app.add_option_function<std::string>(
           "--vary",
           [&o](const std::string& v) {
               if (auto taken = o.problem.Take_vary(v); !taken) throw Usage_error{taken.error()};
           },
           "search NAME over VALUES (A:B, or a comma list\nfor configuration and scaling)")
        ->type_name("NAME=VALUES")
        ->trigger_on_parse();
    app.add_option_function<std::string>(
           "--maximize",
           [&o](const std::string& v) {
               if (v != "Q" && v != "Pe_plant")
                   throw Usage_error{"option --maximize: '" + Shown_argument(v) + "' is not Q or Pe_plant"};
               o.problem.objective = v;
           },
           "Q (the default) or Pe_plant")
        ->type_name("Q|Pe_plant")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option_function<std::string>(
           "--require",
           [&o](const std::string& v) {
               if (auto taken = o.problem.Take_require(v); !taken) throw Usage_error{taken.error()};
           },
           "count only points with NAME>=X or NAME<=X")
        ->type_name("NAME>=X|NAME<=X")
        ->trigger_on_parse();
    app.add_option_function<std::string>(
           "--csv",
           [&o](const std::string& v) {
               if (v.empty()) throw Usage_error{"option --csv needs a file name"};
               o.csv = v;
           },
           "write every evaluated point to FILE as CSV\n(- for standard output, instead of the lines)")
        ->type_name("FILE|-")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option_function<std::string>(
           "--plot",
           [&o](const std::string& v) {
               if (v.empty() || v == "-") throw Usage_error{"option --plot needs a file name"};
               o.plot = v;
           },
           "draw the evaluated points over the (nD, E_inj)\nplane and the best value against the points\nevaluated into FILE: PDF when the name ends in\n.pdf, PNG otherwise")
        ->type_name("FILE")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag_callback("--progress", [&o] { o.progress = true; },
                          "show the search's progress on standard error even\nwhen it is not a terminal")
        ->trigger_on_parse();
    app.add_flag_callback("--no-progress", [&o] { o.progress = false; }, "never show it")->trigger_on_parse();
}

void Report_error(const std::string& text) { std::fprintf(stderr, "%s.\n", text.c_str()); }
void Report_file_error(const std::string& text) { std::fprintf(stderr, "%s: %s\n", Program, text.c_str()); }

// The lines before the report: the optimum and how it was found.
void Write_summary(Text_writer& out, const Optimize_problem& problem, const Optimize_domain& domain,
                   const Lattice_search_result& found) {
    const Lattice_point& p = *found.best;
    const Run_settings s = Build_run_settings(Point_values(problem, domain, p));
    const std::string edges = Domain_edges(problem, domain, p);
    out.WriteText("Optimum: configuration=" + s.Configuration + " scaling=" + s.Scaling +
                  " rp-dm=" + std::to_string(p.x[0]) + " he3=" + std::to_string(p.x[1]) +
                  " nd=" + std::to_string(p.x[2]) + " einj=" + std::to_string(p.x[3]));
    out.EndLine();
    out.WriteText("Search: " + std::to_string(found.evaluated) + " points evaluated of " + std::to_string(found.size) +
                  " in the domain, " + std::to_string(found.starts) + " starts; local maximum: " +
                  (found.local_maximum ? "yes" : "no") + "; on the domain's edge: " + (edges.empty() ? "none" : edges));
    out.EndLine();
}

// What the search is, as its options give it: the fixed settings, the domain,
// the objective and the requirements (not where its output goes nor its threads).
std::string Search_title(const Optimize_problem& problem) {
    std::string title;
    auto add = [&title](const std::string& item) { title += (title.empty() ? "" : " ") + item; };
    for (const Settings_option& s : Settings_options())
        if (const auto v = Given_text(problem.fixed, s)) add("--" + std::string(s.name) + "=" + Shown_argument(*v));
    auto words = [](const std::vector<std::string>& list) {
        std::string text;
        for (const std::string& w : list) text += (text.empty() ? "" : ",") + w;
        return text;
    };
    if (!problem.configurations.empty()) add("--vary configuration=" + words(problem.configurations));
    if (!problem.scalings.empty()) add("--vary scaling=" + words(problem.scalings));
    for (std::size_t k = 0; k < Coordinates.size(); ++k)
        if (const auto& r = problem.ranges[k])
            add("--vary " + std::string(Coordinates[k].name) + "=" + std::to_string((*r)[0]) + ":" +
                std::to_string((*r)[1]));
    if (problem.objective != "Q") add("--maximize " + problem.objective);
    for (const Requirement& r : problem.requirements) {
        char bound[32];
        const auto end = std::to_chars(bound, bound + sizeof bound, r.bound).ptr;
        add("--require " + r.name + (r.at_least ? ">=" : "<=") + std::string(bound, end));
    }
    return title;
}

// The picture of a search: the points evaluated in the plane of the optimum's
// other settings, and the best value as the points went.
Optimize_plot Plot_of(const Options& o, const Optimize_domain& domain,
                      const std::vector<std::pair<Lattice_point, Lattice_score>>& evaluated, const Lattice_point& best) {
    Optimize_plot plot;
    plot.title = Search_title(o.problem);
    const Run_settings s = Build_run_settings(Point_values(o.problem, domain, best));
    plot.plane = s.Configuration + ", " + s.Scaling + ", rp-dm=" + std::to_string(best.x[0]) +
                 ", he3=" + std::to_string(best.x[1]);
    const bool power = o.problem.objective == "Pe_plant";
    plot.objective = power ? "Pe_plant (MW)" : "Q = Pfusion / Pinput";
    const double scale = power ? 1e-6 : 1.0;
    auto point_of = [&](const Lattice_point& p, const Lattice_score& score) {
        return Optimize_plot_point{Scan_grid::nD_of(p.x[2]), 10.0 * p.x[3], score.counts, score.objective * scale};
    };
    bool any = false;
    double top = 0;
    for (const auto& [p, score] : evaluated) {
        if (p.box == best.box && p.x[0] == best.x[0] && p.x[1] == best.x[1]) plot.points.push_back(point_of(p, score));
        if (p == best) plot.optimum = point_of(p, score);
        if (score.counts && (!any || score.objective > top)) top = score.objective, any = true;
        if (any) plot.best.push_back(top * scale);
        else ++plot.first_counted;
    }
    return plot;
}

// The progress of a search on standard error, redrawn in place at most ten
// times a second and erased at the end: the round, its points done, the
// points evaluated in all, the time elapsed.
class Search_progress {
public:
    void Round(unsigned round, std::size_t points) {
        round_ = round, in_round_ = points, done_in_round_ = 0;
        Draw(true);
    }
    void Point() {
        ++done_in_round_, ++done_;
        Draw(done_in_round_ == in_round_);
    }
    void Clear() {
        if (shown_) std::fputs("\r\033[K", stderr), std::fflush(stderr);
        shown_ = false;
    }
    ~Search_progress() { Clear(); }

private:
    void Draw(bool now) {
        const auto t = std::chrono::steady_clock::now();
        if (!now && t - last_ < std::chrono::milliseconds(100)) return;
        last_ = t;
        std::fprintf(stderr, "\r\033[Kround %u: %zu / %zu points, %llu evaluated in all, %s elapsed", round_,
                     done_in_round_, in_round_, static_cast<unsigned long long>(done_),
                     Progress_time(std::chrono::duration<double>(t - start_).count()).c_str());
        std::fflush(stderr);
        shown_ = true;
    }

    unsigned round_ = 0;
    std::size_t in_round_ = 0, done_in_round_ = 0;
    std::uint64_t done_ = 0;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now(), last_{};
};

// The points of a round solved together, at most: a round's part, sent to
// the ranks at once, its results written as they complete, so that what a
// round holds does not grow with its size.
constexpr std::size_t Part_points = 16384;

// Points from..to-1 of a round as the ranks receive them: box and
// coordinates, five numbers a point.
std::vector<long long> Encode(const std::vector<Lattice_point>& points, std::size_t from, std::size_t to) {
    std::vector<long long> v;
    v.reserve((to - from) * (1 + Lattice_dimensions));
    for (std::size_t k = from; k < to; ++k) {
        v.push_back(points[k].box);
        for (int x : points[k].x) v.push_back(x);
    }
    return v;
}

// The one-pair Calculations of the points `v` encodes, each made when the
// stream reaches it.
Sweep_settings Runs_of(const Options& o, const Optimize_domain& domain, const std::vector<long long>& v) {
    return Sweep_settings{v.size() / (1 + Lattice_dimensions), [&o, &domain, &v](std::size_t c) {
                              const std::size_t k = c * (1 + Lattice_dimensions);
                              Lattice_point p{static_cast<int>(v[k]), {}};
                              for (int d = 0; d < Lattice_dimensions; ++d) p.x[d] = static_cast<int>(v[k + 1 + d]);
                              return Build_run_settings(Point_values(o.problem, domain, p));
                          }};
}

// A rank other than 0: solves its share of each part of a round until rank
// 0 sends one of no points.
int Serve_rounds(const Options& o, const Optimize_domain& domain, Mpi_job& job) {
    for (;;) {
        const std::vector<long long> part = job.Share(std::vector<long long>{});
        if (part.empty()) return 0;
        try {
            const Sweep_points points(Runs_of(o, domain, part), 0);
            job.Serve(points, o.jobs, Model_solver());
        } catch (const std::exception& e) {
            job.Abort(e.what());
        }
    }
}

// The files of a search: the CSV (on standard output, or a file replaced
// when the search has finished) and the plot, whose drawing is loaded and
// whose Qt platform is started before any point is solved, so that one that
// fails wastes no search.
class Search_files {
public:
    explicit Search_files(const Options& o) : o_(o), csv_to_stdout_(o.csv && *o.csv == "-") {}
    bool Csv_to_stdout() const { return csv_to_stdout_; }
    Optimize_csv* Csv() { return csv_ ? &*csv_ : nullptr; }

    Expected<> Open(const Optimize_domain& domain) {
        if (o_.plot) {
            if (!Map_module_built())
                return Fail("--plot is not available: this zantroc-optimize was built without Qt (ZANTROC_BUILD_GUI off)");
            auto loaded = Load_map_module();
            if (!loaded) return Fail("cannot draw the plot: " + loaded.error());
            drawing_ = *loaded;
            qt_.emplace(*drawing_, Program, &Remove_temporaries);
        }
        Remove_temporaries_on_signals();
        if (o_.plot)
            if (auto opened = plot_file_.Open(*o_.plot); !opened) return opened;
        if (o_.csv && !csv_to_stdout_)
            if (auto opened = csv_file_.Open(*o_.csv); !opened) return opened;
        if (o_.csv)
            csv_.emplace(o_.problem, domain, csv_to_stdout_ ? 1 : csv_file_.fd(),
                         csv_to_stdout_ ? std::string("the CSV to standard output") : Shown_argument(*o_.csv));
        return {};
    }

    // Completes both files before either replaces its target; without an
    // optimum there is nothing to draw and the plot's file stays as it was.
    Expected<> Finish(const std::optional<Optimize_plot>& plot) {
        if (o_.csv && !csv_to_stdout_)
            if (auto done = csv_file_.Finish(); !done) return done;
        if (plot) {
            if (auto done = plot_file_.Finish(); !done) return done;
            std::string why;
            if (!drawing_->write_optimize_plot_file(*plot, plot_file_.In_place() ? *o_.plot : plot_file_.temporary(),
                                                    Q_map_format_for(*o_.plot), why))
                return Fail("cannot write " + Shown_argument(*o_.plot) + ": the plot could not be saved there");
        }
        const Signals_deferred hold;
        if (plot)
            if (auto done = plot_file_.Commit(); !done) return done;
        if (o_.csv && !csv_to_stdout_)
            if (auto done = csv_file_.Commit(); !done) return done;
        return {};
    }

private:
    const Options& o_;
    const bool csv_to_stdout_;
    Output_file csv_file_, plot_file_;
    const Map_module_entries* drawing_ = nullptr;
    std::optional<Map_application> qt_;
    std::optional<Optimize_csv> csv_;
};

// What the search needs of each round: its points as one-pair Calculations,
// part by part in one stream over the pool (and the other ranks), each
// scored and written to the CSV, the plot's data and the progress as soon
// as it completes.
Lattice_evaluate Round_evaluator(const Options& o, const Optimize_domain& domain, Mpi_job& job, Search_files& files,
                                 std::optional<Search_progress>& bar,
                                 std::vector<std::pair<Lattice_point, Lattice_score>>& evaluated) {
    return [&o, &domain, &job, &files, &bar, &evaluated](const std::vector<Lattice_point>& points,
                                                         std::vector<Lattice_score>& scores, unsigned round) {
        if (bar) bar->Round(round, points.size());
        for (std::size_t from = 0; from < points.size(); from += Part_points) {
            const std::size_t to = std::min(points.size(), from + Part_points);
            const std::vector<long long> part = job.Share(Encode(points, from, to));
            Sweep_control control;
            control.jobs = o.jobs;
            if (job.Size() > 1) {
                control.extra_workers = [&job] { return std::vector<Point_pool::Worker>{job.Remote_worker()}; };
                control.extra_window = job.Remote_window(o.jobs ? o.jobs : Available_cores());
            }
            control.row = [&](std::size_t c, const Combination_result& r) {
                const std::size_t k = from + c;
                scores[k] = Score(o.problem, r);
                if (Optimize_csv* csv = files.Csv()) csv->Row(round, points[k], r, scores[k]);
                if (o.plot) evaluated.emplace_back(points[k], scores[k]);
                if (bar) bar->Point();
            };
            Run_sweep(Runs_of(o, domain, part), 0, control);
        }
    };
}

// Standard output: the optimum, how it was found and the lines of its single
// pair; or the line of a domain with no point that counts (status 3).
int Print_result(const Options& o, const Optimize_domain& domain, const Lattice_search_result& found,
                 bool lines_nowhere) {
    std::optional<Text_writer> nowhere;
    if (lines_nowhere) {
        const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null_fd < 0) {
            Report_file_error(std::string("cannot open /dev/null: ") + std::strerror(errno));
            return 1;
        }
        nowhere.emplace(null_fd);
    }
    Text_writer& out = nowhere ? *nowhere : Console();
    try {
        if (found.best) {
            Write_summary(out, o.problem, domain, found);
            Calculation_control control;
            control.jobs = 1;
            CalculationClick(Build_run_settings(Point_values(o.problem, domain, *found.best)), out, control);
        } else {
            out.WriteText("No admitted point in the domain");
            out.EndLine();
        }
    } catch (const Run_error& e) {
        const int code = out.Close();
        Report_error(e.what());
        if (code != 0 && e.kind() != Error_kind::Io) Report_error(Io_error_text(code));
        return 1;
    }
    if (const int code = out.Close(); code != 0) {
        Report_error(Io_error_text(code));
        return 1;
    }
    return found.best ? 0 : 3;
}

// Rank 0: the files, the search, the files completed, the result.
int Search(const Options& o, const Optimize_domain& domain, Mpi_job& job) {
    // From here the other ranks wait to learn whether the search starts,
    // then for rounds: every way out tells them there is nothing more.
    struct End_rounds {
        Mpi_job& job;
        bool started = false;
        ~End_rounds() {
            if (started) job.Share(std::vector<long long>{});
            else job.Share(0LL);
        }
    } end_rounds{job};
    Search_files files(o);
    if (o.plot && o.csv && !files.Csv_to_stdout() && Same_file(*o.plot, *o.csv))
        return Report_usage_error(Program, "options --csv and --plot name the same file '" + Shown_argument(*o.csv) + "'");
    // The file standard output writes would be replaced by the CSV or the
    // plot at the end, and the lines printed into it lost.
    struct stat out_st;
    const bool stdout_is_file = fstat(1, &out_st) == 0 && S_ISREG(out_st.st_mode);
    for (const auto* name : {&o.csv, &o.plot})
        if (*name && !(name == &o.csv && files.Csv_to_stdout()) && stdout_is_file && Names_descriptor(**name, 1))
            return Report_usage_error(Program, std::string("option ") + (name == &o.csv ? "--csv" : "--plot") +
                                                   " names the file standard output goes to, '" +
                                                   Shown_argument(**name) + "'");
    if (auto opened = files.Open(domain); !opened) {
        Report_file_error(opened.error());
        return 1;
    }
    end_rounds.started = true;
    job.Share(1LL);
    job.Advise_on_cores(o.jobs);
    // How many points a search evaluates is not known beforehand: the bar
    // counts the points of the round under way, and the line says how many
    // have been evaluated in all.
    std::optional<Search_progress> bar;
    if (Progress_wanted(o.progress, 2)) bar.emplace();
    std::vector<std::pair<Lattice_point, Lattice_score>> evaluated;  // for the plot
    Lattice_search_result found;
    try {
        found = Lattice_search(domain.boxes, Round_evaluator(o, domain, job, files, bar, evaluated));
        if (Optimize_csv* csv = files.Csv()) csv->Flush();
    } catch (const Csv_error& e) {
        if (bar) bar->Clear();
        Report_file_error(e.text);
        return 1;
    } catch (const std::exception& e) {
        if (bar) bar->Clear();
        Report_file_error(e.what());
        return 1;
    }
    if (bar) bar->Clear();
    std::optional<Optimize_plot> plot;
    if (o.plot && found.best) plot = Plot_of(o, domain, evaluated, *found.best);
    if (auto done = files.Finish(plot); !done) {
        Report_file_error(done.error());
        return 1;
    }
    return Print_result(o, domain, found, files.Csv_to_stdout());
}

int Run(int argc, char** argv, Mpi_job& job) {
    const bool rank0 = job.Rank() == 0;
    Options o;
    CLI::App app{"", Program};
    Add_settings_options(app, o.problem.fixed);
    Add_search_options(app, o);
    Add_jobs_option(app, o.jobs);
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
    if (auto none = o.problem.Conflict(); !none) return Report_usage_error(Program, none.error());
    Optimize_domain domain;
    try {
        domain = Make_domain(o.problem);
    } catch (const Settings_range_error& e) {
        Report_file_error(e.Where());
        return 1;
    } catch (const Run_error& e) {
        Report_error(e.what());
        return 1;
    }
    if (rank0) return Search(o, domain, job);
    dup2(saved_stderr, 2);
    close(saved_stderr);
    // Rank 0 says whether the search starts, once its files are open.
    if (job.Share(0LL) == 0) return 0;
    job.Advise_on_cores(o.jobs);
    return Serve_rounds(o, domain, job);
}

}  // namespace

int main(int argc, char** argv) {
    Hold_standard_descriptors();
    // A closed pipe must give an I/O error, not end the process silently.
    std::signal(SIGPIPE, SIG_IGN);
    Fp_init();
    Mpi_job job(argc, argv, Program);
    return Run(argc, argv, job);
}
