// SPDX-License-Identifier: GPL-3.0-or-later
// zantroc-optimize: finds the best point of a domain of settings itself,
// rather than the best of one window: a search over the varied settings and
// the (nD, E_inj) pair whose every point is evaluated as zantroc-cli
// evaluates its one pair, in rounds of many points streamed over the cores.
// It ends with the lines zantroc-cli prints for the optimum's single pair.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>

#include "engine/point_pool.h"
#include "frame/command_line.h"
#include "frame/output_bundle.h"
#include "frame/output_options.h"
#include "frame/program.h"
#include "frame/search_plot.h"
#include "scan/straight_pipes_notes.h"
#include "io/argument_text.h"
#include "io/console_writer.h"
#include "io/io_errors.h"
#include "model/errors.h"
#include "model/version.h"
#include "scan/calculation.h"
#include "scan/q_map_cells.h"
#include "search/front_search.h"
#include "search/optimize_csv.h"
#include "search/optimize_problem.h"
#include "search/round_farm.h"
#include "search/search_report.h"
#include "study/mpi_ranks.h"
#include "study/sweep_engine.h"

#include "map/front_plot_data.h"
#include "map/map_module.h"
#include "map/optimize_plot_data.h"

namespace {

using namespace zantroc;

constexpr const char* Program = "zantroc-optimize";
const std::string Version = std::string(Program) + " " + Program_version + Mpi_job::Version_note();

constexpr const char* Description =
    "Finds the point of highest Q (or the best of another objective) over a domain\n"
    "of settings: the varied settings and the (nD, E_inj) pair, over the fixed\n"
    "settings as zantroc-cli takes them. Prints the optimum, how it was found, then\n"
    "exactly what zantroc-cli prints for the optimum's single pair (CR LF line ends).";

constexpr const char* Footer =
    "--vary NAME=A:B for rp-dm, he3, nd (the density step n) and einj (the energy\n"
    "step e); --vary configuration=WR,SP and --vary scaling=Kovrizhnikh,Bohm;\n"
    "--vary PARAMETER=A:B:STEP or a comma list for a model parameter (field=4:6:0.5,\n"
    "thermal-efficiency=0.35,0.45; a range with a decimal end needs its STEP).\n"
    "nd and einj not varied: the window of --nd-min .. --einj-max.\n"
    "--maximize or --minimize any report quantity: Q, Pe_plant, Vreactor, SHP ...\n"
    "Two of them (--maximize Q --minimize Vreactor): the front of the two, the\n"
    "points no other point beats on both; searched slice by slice (each radius\n"
    "and He3 of each combination) when one is of the geometry alone (r, W, L, H,\n"
    "Vreactor), else every point evaluated.\n"
    "--require NAME>=X or NAME<=X on Q, Pe_plant (W), Beta, SHP, SNP (W/m^2),\n"
    "L, H (m), Vreactor (m^3), E_equi (eV) or any other report quantity; X in the\n"
    "quantity's unit, or with one: Pe_plant>=100MW, SHP<=1.5MW/m^2 (W, kW, MW, GW,\n"
    "per m^2, per m^3), Vreactor<=2e4m^3.\n"
    "A point counts when it is solved, admitted by the limits, of Q above 0 and\n"
    "meets every requirement.\n"
    "The search samples about one point in 60 of each configuration and scaling,\n"
    "at most about 65536 points, then climbs from the best; a round holds at most\n"
    "131072 points, a point evaluated 16 to 32 bytes (more when it counts), the\n"
    "plot at most 1048576 points (of a longer search an even share). A domain whose\n"
    "every point would take over an hour or 4 GB of CSV is said so after the\n"
    "first round.\n"
    "SIGINT or SIGTERM ends the search at once and replaces no file.\n"
    "Under mpirun the points are shared among the ranks (--jobs threads each).\n"
    "Exit status: 0 an optimum, 3 no point in the domain counts, 1 an error\n"
    "(its text on standard error), 2 a malformed command line.\n"
    "See zantroc-optimize(1).";

struct Options {
    Optimize_problem problem;
    int objectives_given = 0;  // --maximize and --minimize: a second makes a front
    bool exhaustive = false;
    unsigned jobs = 0;
    Output_bundle::Asked out;
};

constexpr Output_option_help Output_help{
    "write every evaluated point to FILE as CSV\n(- for standard output, instead of the lines)",
    "--plot",
    "plot",
    "draw the evaluated points over the (nD, E_inj)\nplane and the best value against the points\nevaluated (with two objectives: the first against\nthe second, the front over the other points) into\nFILE: PDF when the name ends in .pdf, PNG otherwise",
    "show the search's progress on standard error even\nwhen it is not a terminal",
    "never show it",
};

// One --maximize or --minimize: the objective, or with a second the front
// of the two.
Expected<> Take_objective_option(Options& o, const std::string& v, bool maximize) {
    const char* option = maximize ? "--maximize" : "--minimize";
    if (o.objectives_given == 2)
        return Usage_failure(std::string("option ") + option + ": at most two objectives (a front of two)");
    auto taken = o.objectives_given == 0 ? o.problem.Take_objective(v, maximize)
                                         : o.problem.Take_second_objective(v, maximize);
    if (!taken) return taken;
    ++o.objectives_given;
    return {};
}

// The options of the search itself: its domain, objective and requirements.
void Add_search_options(CLI::App& app, Options& o) {
    app.add_option_function<std::string>(
           "--vary",
           Option_reader([&o](const std::string& v) { return o.problem.Take_vary(v); }),
           "search NAME over VALUES (A:B; A:B:STEP or a\ncomma list for a model parameter; a comma list\nfor configuration and scaling)")
        ->type_name("NAME=VALUES")
        ->trigger_on_parse();
    for (const bool maximize : {true, false})
        app.add_option_function<std::string>(
               maximize ? "--maximize" : "--minimize",
               Option_reader([&o, maximize](const std::string& v) { return Take_objective_option(o, v, maximize); }),
               maximize ? "the objective, the greatest NAME: Q (the default),\nPe_plant or any report quantity"
                        : "the objective, the least NAME")
            ->type_name("NAME")
            ->trigger_on_parse();
    app.add_option_function<std::string>(
           "--require",
           Option_reader([&o](const std::string& v) { return o.problem.Take_require(v); }),
           "count only points with NAME>=X or NAME<=X (X in\nNAME's unit, or with a unit: 100MW, 1.5MW/m^2)")
        ->type_name("NAME>=X|NAME<=X")
        ->trigger_on_parse();
    app.add_flag_callback("--exhaustive", [&o] { o.exhaustive = true; },
                          "evaluate every point of the domain: its maximum\nfor certain, at the cost of every point")
        ->trigger_on_parse();
    app.add_flag_callback("--whole-reactor-limits", [&o] { o.problem.Take_whole_reactor_limits(); },
                          "count only points within the whole reactor's\nlimits (SHP, SNP, Beta), in either configuration")
        ->trigger_on_parse();
}

int Report_file_error(const std::string& text) { return Report_failure(Program, Fail(text)); }

// The lines before the report: the optimum and how it was found.
void Write_summary(Text_writer& out, const Optimize_problem& problem, const Optimize_domain& domain,
                   const Lattice_search_result& found) {
    const Lattice_point& p = *found.best;
    out.WriteText("Optimum: " + Point_text(problem, domain, p));
    out.EndLine();
    out.WriteText(Search_line(problem, domain, found));
    out.EndLine();
}

// The picture of a search: the points evaluated in the plane of the optimum's
// other settings (of a long search those kept), and the best value as the
// points went.
Optimize_plot Plot_of(const Options& o, const Optimize_domain& domain, const Search_plot_points& evaluated,
                      const Lattice_point& best, const Lattice_score& best_score) {
    Optimize_plot plot;
    plot.title = Search_text(o.problem);
    const Run_settings s = Build_run_settings(Point_values(o.problem, domain, best));
    plot.plane = Model_words(s.Configuration, s.Scaling) + ", rp-dm=" + std::to_string(best.x[0]) +
                 ", he3=" + std::to_string(best.x[1]);
    for (std::size_t k = 0; k < o.problem.parameter_axes.size(); ++k)
        plot.plane += ", " + std::string(o.problem.parameter_axes[k].option->name) + "=" +
                      o.problem.parameter_axes[k].values[domain.combinations[best.box].parameters[k]];
    plot.objective = o.problem.Objective_axis();
    plot.unit = Quantity_axis_of(o.problem.objective.name).unit;
    auto point_of = [&](const Lattice_point& p, bool counts, double objective) {
        return Optimize_plot_point{Scan_grid::nD_of(p.x[2]), 10.0 * p.x[3], counts,
                                   counts ? o.problem.Objective_on_axis(Lattice_score{true, objective}) : 0.0};
    };
    for (const Search_plot_points::Kept& k : evaluated.Points())
        if (k.p.box == best.box && k.p.x[0] == best.x[0] && k.p.x[1] == best.x[1])
            plot.points.push_back(point_of(k.p, k.counts, k.objective));
    plot.optimum = point_of(best, best_score.counts, best_score.objective);
    evaluated.Best_curve(plot, [&](double top) { return o.problem.Objective_on_axis(Lattice_score{true, top}); });
    return plot;
}

// The values of each varied setting along a front, as its table gives
// them: rp-dm first, as the setting a front's points are known by. Without
// the configuration and the scaling when the picture draws them as series
// (which name no scaling for the straight pipes).
std::vector<std::pair<std::string, std::vector<std::string>>> Front_settings(const Optimize_problem& problem,
                                                                             const Optimize_domain& domain,
                                                                             const std::vector<Front_candidate>& front,
                                                                             bool series) {
    std::vector<std::pair<std::string, std::vector<std::string>>> settings;
    auto add = [&](std::string name, auto text_of) {
        std::vector<std::string> values;
        for (const Front_candidate& c : front) values.push_back(text_of(c));
        settings.emplace_back(std::move(name), std::move(values));
    };
    for (std::size_t d = 0; d < Coordinates.size(); ++d)
        if (d >= 2 || problem.ranges[d])
            add(std::string(Coordinates[d].name), [d](const Front_candidate& c) { return std::to_string(c.p.x[d]); });
    for (std::size_t a = 0; a < problem.parameter_axes.size(); ++a)
        add(std::string(problem.parameter_axes[a].option->name), [&, a](const Front_candidate& c) {
            return problem.parameter_axes[a].values[domain.combinations[c.p.box].parameters[a]];
        });
    if (series) return settings;
    if (!problem.configurations.empty())
        add("configuration", [&](const Front_candidate& c) { return *domain.combinations[c.p.box].configuration; });
    if (!problem.scalings.empty())
        add("scaling", [&](const Front_candidate& c) { return *domain.combinations[c.p.box].scaling; });
    return settings;
}

// The setting the front's points are labelled with: the radius when it
// moves along the front, else the varied setting that changes most often
// from one point of the front to the next (the first of equals); none when
// none changes.
std::optional<std::pair<std::string, std::vector<std::string>>> Front_labels(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& settings) {
    std::optional<std::size_t> chosen;
    std::size_t most = 0;
    for (std::size_t k = 0; k < settings.size(); ++k) {
        const std::vector<std::string>& v = settings[k].second;
        std::size_t changes = 0;
        for (std::size_t i = 1; i < v.size(); ++i) changes += v[i] != v[i - 1];
        if (changes > 0 && settings[k].first == Coordinates[0].name) return settings[k];
        if (changes > most) most = changes, chosen = k;
    }
    if (!chosen) return std::nullopt;
    return settings[*chosen];
}

// The picture of a front: the first objective against the second in the
// reports' units, the front, its knee and labels, over the other points
// that count, thinned.
Front_plot Front_plot_of(const Optimize_problem& problem, const Optimize_domain& domain,
                         const Front_collect& collected, const std::vector<Front_candidate>& front) {
    Front_plot plot;
    plot.title = Search_text(problem);
    const Quantity_axis y = Quantity_axis_of(problem.objective.name), x = Quantity_axis_of(problem.second->name);
    plot.y_name = problem.objective.name, plot.x_name = problem.second->name;
    plot.y_label = y.label, plot.x_label = x.label;
    plot.y_unit = y.unit, plot.x_unit = x.unit;
    plot.maximize_y = problem.objective.maximize, plot.maximize_x = problem.second->maximize;
    // With the configuration or the scaling varied, each point's model
    // ("WR, Bohm", "SP": the straight pipes' of each scaling are one), in
    // the domain's order.
    std::vector<std::uint8_t> series_of(domain.combinations.size(), 0);
    if (!problem.configurations.empty() || !problem.scalings.empty()) {
        for (std::size_t b = 0; b < domain.combinations.size(); ++b) {
            // At the box's corner, whose settings the domain has checked.
            const Lattice_point corner{static_cast<int>(b), domain.boxes[b].lo};
            const Run_settings s = Build_run_settings(Point_values(problem, domain, corner));
            const std::string words = Model_words(s.Configuration, s.Scaling);
            auto at = std::find(plot.series.begin(), plot.series.end(), words);
            if (at == plot.series.end()) at = plot.series.insert(at, words);
            series_of[b] = static_cast<std::uint8_t>(at - plot.series.begin());
        }
        if (plot.series.size() > Front_plot_series_limit) plot.series.clear(), series_of.assign(series_of.size(), 0);
    }
    auto point_of = [&](const Front_candidate& c) {
        return Front_plot_point{x.On_axis(c.values[1]), y.On_axis(c.values[0]), series_of[c.p.box]};
    };
    std::vector<std::array<double, 2>> values;
    std::vector<std::size_t> order;
    for (const Front_candidate& c : front) {
        plot.front.push_back(point_of(c));
        order.push_back(values.size());
        values.push_back(c.values);
    }
    plot.knee = Front_knee(values, order);
    if (const auto labels = Front_labels(Front_settings(problem, domain, front, !plot.series.empty()))) {
        plot.labelled = labels->first;
        plot.front_labels = labels->second;
    } else {
        plot.front_labels.assign(front.size(), "");
    }
    std::vector<bool> on_front(collected.rows, false);
    for (const Front_candidate& c : front) on_front[c.row] = true;
    std::vector<Front_plot_point> cloud;
    for (const Front_candidate& c : collected.candidates)
        if (!on_front[c.row]) cloud.push_back(point_of(c));
    Thin_front_cloud(plot, cloud);
    return plot;
}

// The progress of a search: the round, its points done, the points
// evaluated in all and the best value so far. How many points a search
// evaluates is not known beforehand: the bar counts the round's points, and
// no time left is drawn.
struct Search_progress {
    Progress_line& line;
    Progress_state state;
    std::uint64_t evaluated = 0;

    const Optimize_problem& problem;
    std::optional<double> best_score;  // as the search compares them

    Search_progress(Progress_line& l, const Optimize_problem& p) : line(l), problem(p) {
        state.unit = "points";
        state.time_left = false;
        state.best_name = problem.objective.name;
    }
    void Round(unsigned round, std::size_t points) {
        state.before = "round " + std::to_string(round) + ": ";
        state.done = 0, state.total = points;
        Show(true);
    }
    void Point(const Lattice_score& score) {
        ++state.done, ++evaluated;
        if (score.counts && (!best_score || score.objective > *best_score)) {
            best_score = score.objective;
            state.best = problem.Objective_value(score);
        }
        Show(state.done == state.total);
    }
    void Show(bool now) {
        state.after = std::to_string(evaluated) + " evaluated";
        line.Show(state, now);
    }
};

// The points evaluated that ended in an error, and the first of them, for a
// search of which every point did.
struct Search_errors {
    std::uint64_t evaluated = 0, errors = 0;
    std::optional<Lattice_point> first;
    std::string first_text;
};

// A rank other than 0: solves the Calculations of points that rank 0's
// farm lends it until the search ends.
int Serve_rounds(const Options& o, const Optimize_domain& domain, Mpi_job& job) {
    job.Serve_farm(
        o.jobs,
        [&o, &domain](const Calculation_key& key) -> std::optional<Run_settings> {
            Lattice_point p;
            if (!Point_of_key(key, p) || p.box < 0 || static_cast<std::size_t>(p.box) >= domain.boxes.size())
                return std::nullopt;
            return Build_run_settings(Point_values(o.problem, domain, p));
        },
        Model_solver());
    return 0;
}

// What the search needs of each round: its points as one-pair Calculations
// on one farm of threads for the whole search (which solves ahead what the
// search's lookahead names; under mpirun the other ranks solve what it
// lends them), each scored and written to the CSV, the plot's data and the
// progress in the round's order.
Lattice_evaluate Round_evaluator(const Options& o, const Optimize_domain& domain, Optimize_csv* csv,
                                 std::optional<Search_progress>& bar, Search_errors& errors,
                                 Search_plot_points& evaluated,
                                 Front_collect* front, Search_findings& findings, Long_search_watch& watch,
                                 const Csv_writer* writer, Round_farm& farm) {
    return [&o, &domain, csv, &bar, &errors, &evaluated, front, &findings, &watch, writer, &farm](
               const std::vector<Lattice_point>& points, std::vector<Lattice_score>& scores, unsigned round,
               Lattice_lookahead* lookahead) {
        watch.Begin(writer ? std::optional<std::uint64_t>(writer->Bytes()) : std::nullopt);
        if (bar) bar->Round(round, points.size());
        auto take = [&](std::size_t k, const Combination_result& r, const Lattice_score& score) {
            ++errors.evaluated;
            if (r.outcome == Combination_outcome::Error && errors.errors++ == 0)
                errors.first = points[k], errors.first_text = r.error;
            if (csv) csv->Row(round, points[k], r, score);
            if (front) front->Offer(points[k], r, score);
            findings.Offer(o.problem, domain, points[k], score, r);
            if (o.out.picture) evaluated.Add(points[k], score);
            if (bar) bar->Point(score);
        };
        farm.Evaluate(points, scores, lookahead, take);
        const std::optional<std::uint64_t> bytes = writer ? std::optional<std::uint64_t>(writer->Bytes()) : std::nullopt;
        if (const auto note = watch.End(scores.size(), bytes)) {
            if (bar) bar->line.Clear();
            Report_note(Program, *note);
        }
    };
}

// A best plant that still loses power, said once on standard error.
void Note_loss(const Options& o, const Search_findings& findings) {
    if (!findings.Any_best()) return;
    if (const auto note = Loss_note(o.problem, findings.Best_result())) std::fprintf(stderr, "%s: %s\n", Program, note->c_str());
}

// The operating point of the best pair of a Calculation.
struct Best_point_kept : Scan_observer {
    std::optional<Operating_point> best;
    void Pair_handled(const Scan_pair&, const Solver_result& result, const Pair_verdict& verdict) override {
        if (verdict.improved) best = result.point;
    }
};

// Standard output: the optimum, how it was found and the lines of its single
// pair; or the line of a domain with no point that counts (status 3).
int Print_result(const Options& o, const Optimize_domain& domain, const Lattice_search_result& found,
                 Text_writer& out, const Search_findings& findings = {}) {
    Best_point_kept kept;
    std::optional<Run_settings> settings;
    try {
        if (found.best) {
            Write_summary(out, o.problem, domain, found);
            Calculation_control control;
            control.jobs = 1;
            control.observer = &kept;
            settings = Build_run_settings(Point_values(o.problem, domain, *found.best));
            CalculationClick(*settings, out, control);
        } else {
            for (const std::string& line : No_point_lines(o.problem, domain, findings)) {
                out.WriteText(line);
                out.EndLine();
            }
        }
    } catch (const Run_error& e) {
        const int code = out.Close();
        if (e.kind() == Error_kind::Io) {
            Report_lines_error(Program, "the report", e.what());
        } else {
            Report_file_error(std::string("the optimum's report stopped: ") + e.what() + ".");
            if (code != 0) Report_lines_error(Program, "the report", Io_error_text(code));
        }
        return 1;
    }
    if (const int code = out.Close(); code != 0) {
        Report_lines_error(Program, "the report", Io_error_text(code));
        return 1;
    }
    if (settings && kept.best)
        if (const auto note = Straight_pipes_limits_note(*settings, *kept.best)) Report_note(Program, *note);
    return found.best ? 0 : 3;
}

// The end of a search for a front: the CSV's rows written with their
// `front` column, the files completed, the front on standard output; or the
// line of a domain with no point that counts (status 3).
int Finish_front(const Options& o, const Optimize_domain& domain, const Front_collect& collected, Optimize_csv* csv,
                 const Search_errors& errors, Output_bundle& files, const Search_findings& findings) {
    if (collected.candidates.empty() && errors.evaluated > 0 && errors.errors == errors.evaluated)
        return Report_file_error(Every_point_error(o.problem, domain, *errors.first, errors.first_text));
    const std::vector<Front_candidate> front = Front_of(o.problem, collected.candidates);
    if (csv) {
        std::vector<bool> on_front(collected.rows, false);
        for (const Front_candidate& c : front) on_front[c.row] = true;
        try {
            csv->Finish_front(on_front);
        } catch (const Csv_write_error& e) {
            return Report_file_error(e.text);
        }
    }
    std::optional<std::string> picture;
    if (o.out.picture && !front.empty()) {
        auto drawn = files.Drawing()->draw_front_plot(Front_plot_of(o.problem, domain, collected, front),
                                                      Q_map_format_for(*o.out.picture));
        if (!drawn) return Report_file_error("cannot write " + Shown_argument(*o.out.picture) + ": " + drawn.error());
        picture = std::move(*drawn);
    }
    if (auto done = files.Finish(picture); !done) return Report_failure(Program, done.failure());
    if (front.empty()) return Print_result(o, domain, Lattice_search_result{}, files.Lines(), findings);
    std::uint64_t size = 0;
    for (const Lattice_box& b : domain.boxes) size += b.Size();
    Text_writer& out = files.Lines();
    try {
        for (const std::string& line : Front_lines(o.problem, domain, front, collected.rows, size)) {
            out.WriteText(line);
            out.EndLine();
        }
    } catch (const Run_error& e) {
        out.Close();
        Report_lines_error(Program, "the front", e.what());
        return 1;
    }
    if (const int code = out.Close(); code != 0) {
        Report_lines_error(Program, "the front", Io_error_text(code));
        return 1;
    }
    return 0;
}

// Rank 0: the files, the search, the files completed, the result.
int Search(const Options& o, const Optimize_domain& domain, Mpi_job& job) {
    // From here the other ranks wait to learn whether the search starts:
    // every way out before it tells them it does not; once it has, the
    // farm lent to them tells them when it ends.
    struct Not_started {
        Mpi_job& job;
        bool started = false;
        ~Not_started() {
            if (!started) job.Share(0LL);
        }
    } not_started{job};
    if (auto names = Check_output_names({o.out.csv, o.out.picture, "--plot", true}); !names)
        return Report_failure(Program, names.failure());
    auto opened = Output_bundle::Open(o.out, Program, "--plot");
    if (!opened) return Report_failure(Program, opened.failure());
    Output_bundle& files = **opened;
    std::optional<Optimize_csv> csv;
    if (files.Csv()) csv.emplace(o.problem, domain, *files.Csv());
    // One farm of threads for every round; the other ranks solve what it
    // lends them.
    Round_farm farm(
        o.jobs, [&o, &domain](const Lattice_point& p) { return Build_run_settings(Point_values(o.problem, domain, p)); },
        [&o, &domain](const Lattice_point& p, const Combination_result& r) { return Score(o.problem, domain, p, r); });
    not_started.started = true;
    job.Share(1LL);
    job.Advise_on_cores(o.jobs);
    const std::unique_ptr<Farm_lending> lent = job.Lend_farm(farm.Farm());
    if (lent) farm.Add_workers(lent->Threads());
    if (const auto note = Search_scaling_note(o.problem)) Report_note(Program, *note);
    std::optional<Search_progress> bar;
    if (files.Progress()) bar.emplace(*files.Progress(), o.problem);
    Search_plot_points evaluated;  // for the plot
    Search_errors errors;
    Lattice_search_result found;
    Search_findings findings;
    std::optional<Front_collect> front;
    if (o.problem.second) front.emplace(Front_collect{o.problem, {}, 0});
    try {
        std::uint64_t size = 0;
        for (const Lattice_box& b : domain.boxes) size += b.Size();
        Long_search_watch watch(size, o.exhaustive || (front && !Slice_objective(o.problem)), Signals_end_search);
        const Lattice_evaluate evaluate =
            Round_evaluator(o, domain, csv ? &*csv : nullptr, bar, errors, evaluated, front ? &*front : nullptr,
                            findings, watch, files.Csv(), farm);
        if (front) Search_front(o.problem, o.exhaustive, domain.boxes, evaluate, *front);
        else found = o.exhaustive ? Lattice_exhaustive(domain.boxes, evaluate) : Lattice_search(domain.boxes, evaluate);
    } catch (const Csv_write_error& e) {
        if (files.Progress()) files.Progress()->Clear();
        return Report_file_error(e.text);
    } catch (const std::bad_alloc&) {
        // Told by the frame, as in every program.
        if (files.Progress()) files.Progress()->Clear();
        throw;
    } catch (const std::system_error&) {
        if (files.Progress()) files.Progress()->Clear();
        throw;
    } catch (const std::exception& e) {
        // A rank that failed, say: its text.
        if (files.Progress()) files.Progress()->Clear();
        return Report_file_error(e.what());
    }
    if (files.Progress()) files.Progress()->Clear();
    if (front) return Finish_front(o, domain, *front, csv ? &*csv : nullptr, errors, files, findings);
    // A domain of which no point could be evaluated is an error, as a
    // Calculation that ends in one is: the model's text of the first.
    if (!found.best && errors.evaluated > 0 && errors.errors == errors.evaluated)
        return Report_file_error(Every_point_error(o.problem, domain, *errors.first, errors.first_text));
    std::optional<std::string> picture;
    if (o.out.picture && found.best) {
        Optimize_plot plot = Plot_of(o, domain, evaluated, *found.best, found.best_score);
        if (Loss_note(o.problem, findings.Best_result())) plot.note = "no plant of the domain pays";
        auto drawn = files.Drawing()->draw_optimize_plot(plot, Q_map_format_for(*o.out.picture));
        if (!drawn) return Report_file_error("cannot write " + Shown_argument(*o.out.picture) + ": " + drawn.error());
        picture = std::move(*drawn);
    }
    if (auto done = files.Finish(picture); !done) return Report_failure(Program, done.failure());
    Note_loss(o, findings);
    if (const auto note = Ties_note(o.problem, found)) Report_note(Program, *note);
    return Print_result(o, domain, found, files.Lines(), findings);
}

int Run(int argc, char** argv, Mpi_job& job) {
    const bool rank0 = job.Rank() == 0;
    Options o;
    CLI::App app{"", Program};
    Add_settings_options(app, o.problem.fixed);
    Add_search_options(app, o);
    Add_output_options(app, o.out, Output_help);
    Add_progress_options(app, o.out.progress, Output_help);
    Add_jobs_option(app, o.jobs);
    Set_up_program(app, Description, Footer, Version);
    Ranked_command_line line =
        Parse_ranked_command_line(app, argc, argv, rank0, [&job](const std::string& why) { job.Abort(why); });
    if (line.status) return *line.status;
    if (auto none = o.problem.Conflict(); !none) return Report_failure(Program, Usage_failure(none.error()));
    Optimize_domain domain;
    if (const auto status = Build_settings(Program, [&] { domain = Make_domain(o.problem); })) return *status;
    if (rank0) return Search(o, domain, job);
    line.quiet->Speak_again();
    // Rank 0 says whether the search starts, once its files are open.
    if (job.Share(0LL) == 0) return 0;
    job.Advise_on_cores(o.jobs);
    return Serve_rounds(o, domain, job);
}

}  // namespace

int main(int argc, char** argv) {
    return Program_main(Program, [&argc, &argv] {
        Mpi_job job(argc, argv, Program);
        return Run(argc, argv, job);
    });
}
