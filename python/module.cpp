// SPDX-License-Identifier: GPL-3.0-or-later
// The compiled part of the Python package zantroc: the operating-point solver,
// the Calculation and the sweep, with the Python interpreter's conventions (the GIL,
// signals, exceptions) on one side and the engine's own on the other.
//
// The engine's floating-point environment (extended precision, masked
// exceptions, sticky flags read at every store) belongs to the engine: a run
// happens on a thread of its own, and a single point runs on the caller's
// thread between a save and a restore of the caller's environment.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cxxabi.h>
#include <fenv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/point_pool.h"
#include "scan/input_file.h"
#include "io/console_writer.h"
#include "io/io_errors.h"
#include "model/errors.h"
#include "model/fp_env.h"
#include "model/solver.h"
#include "model/version.h"
#include "scan/best_point_search.h"
#include "scan/box_number.h"
#include "scan/calculation.h"
#include "scan/model_parameters.h"
#include "scan/report.h"
#include "scan/run_points.h"
#include "scan/run_settings.h"
#include "scan/scan_record.h"
#include "scan/settings_table.h"
#include "scan/straight_pipes_notes.h"
#include "scan/window_edges.h"
#include "search/front_search.h"
#include "search/optimize_problem.h"
#include "search/round_farm.h"
#include "search/search_report.h"
#include "study/axes.h"
#include "study/sweep_csv.h"
#include "study/sweep_engine.h"
#include "uq/point_memo.h"
#include "uq/uncertainty_study.h"

namespace py = pybind11;
using namespace zantroc;

namespace {

constexpr double Not_a_number = std::numeric_limits<double>::quiet_NaN();

// A setting's name as a Python keyword: its option's name in snake case,
// "rp_dm", "heat_load_max".
std::string Python_name(std::string_view option) {
    std::string name(option);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// ---------------------------------------------------------------------------
// Errors

py::object* Run_error_type = nullptr;  // zantroc.RunError, made at import

const char* Kind_name(Error_kind kind) {
    switch (kind) {
        case Error_kind::Range:
        case Error_kind::Int_overflow: return "range";
        case Error_kind::Fp_invalid:
        case Error_kind::Fp_div_by_zero:
        case Error_kind::Fp_overflow: return "floating-point";
        case Error_kind::Io: break;
    }
    return "I/O";
}

// Where a setting out of its field's range came from, in the keywords'
// names: a keyword, its value and the range.
struct Range_place {
    std::string setting;
    std::int32_t value = 0, min = 0, max = 0;
};

// The place of a range error raised while building run settings; for a
// single pair (`pair`) the density and energy steps are its n and e.
std::optional<Range_place> Range_place_of(const Run_error& e, bool pair = false) {
    const auto* where = dynamic_cast<const Settings_range_error*>(&e);
    if (!where) return std::nullopt;
    const Settings_option& o = where->option();
    std::string name = Python_name(o.name);
    if (pair && name.rfind("nd_", 0) == 0) name = "n";
    if (pair && name.rfind("einj_", 0) == 0) name = "e";
    return Range_place{name, where->value(), o.min, o.max};
}

// Raises zantroc.RunError: the run's text as the message, its kind, and the
// console lines written before the error. A range error of a setting also
// names the keyword, its value and the range, as attributes and as a note
// shown with the message ("rp_dm = 256 is out of range 0..255").
[[noreturn]] void Raise_run_error(const std::string& text, const char* kind, const std::string& console,
                                  const std::optional<Range_place>& place = std::nullopt) {
    py::object error = (*Run_error_type)(text);
    error.attr("kind") = kind;
    error.attr("console") = console;
    error.attr("setting") = py::none();
    error.attr("value") = py::none();
    error.attr("range") = py::none();
    if (place) {
        error.attr("setting") = place->setting;
        error.attr("value") = place->value;
        error.attr("range") = py::make_tuple(place->min, place->max);
        if (py::hasattr(error, "add_note"))
            error.attr("add_note")(place->setting + " = " + std::to_string(place->value) + " is out of range " +
                                   std::to_string(place->min) + ".." + std::to_string(place->max));
    }
    PyErr_SetObject(Run_error_type->ptr(), error.ptr());
    throw py::error_already_set();
}

// ---------------------------------------------------------------------------
// The console text of a run, kept in memory.

class Memory_console {
public:
    Memory_console() : writer_(sink_) {}
    Memory_console(const Memory_console&) = delete;
    Memory_console& operator=(const Memory_console&) = delete;

    Text_writer& out() { return writer_; }

    // Writes what the writer still holds; the pending I/O error number, 0 when none.
    int Close() { return writer_.Close(); }

    // Everything written so far (after Close).
    const std::string& Text() const { return sink_.Text(); }

private:
    Memory_sink sink_;
    Text_writer writer_;
};

// ---------------------------------------------------------------------------
// A run on a thread of its own, watched from the calling thread.

// Whether the interpreter has begun to end: a thread that takes the GIL back
// from then on is ended by the interpreter where it stands.
bool Interpreter_ending() {
#if PY_VERSION_HEX >= 0x030D0000
    return Py_IsFinalizing() != 0;
#else
    return _Py_IsFinalizing() != 0;
#endif
}

// Waits for good: a daemon thread that the interpreter's end finds without
// the GIL stays here until the process exits, instead of being ended inside
// C++ frames that cannot be unwound (a destructor, a noexcept function).
[[noreturn]] void Park_for_good() {
    for (;;) pause();
}

// The GIL released by the thread that holds it, and taken back only in the
// ordinary flow of the code, never in a destructor. `Take_back` runs
// `before_parking` and parks the thread when the interpreter is ending.
class Gil_release {
public:
    Gil_release() : state_(PyEval_SaveThread()) {}
    ~Gil_release() = default;  // left without the GIL only by an unwinding that ends the thread
    Gil_release(const Gil_release&) = delete;
    Gil_release& operator=(const Gil_release&) = delete;

    template <typename Before_parking>
    void Take_back(Before_parking before_parking) {
        if (Interpreter_ending()) {
            before_parking();
            Park_for_good();
        }
        PyThreadState* state = state_;
        state_ = nullptr;
        PyEval_RestoreThread(state);
    }
    void Take_back() {
        Take_back([] {});
    }

private:
    PyThreadState* state_;
};

// What the run's thread and the calling thread share.
class Run_channel {
public:
    std::atomic<bool> cancel{false};
    std::atomic<bool> stopped_at_exit{false};  // asked to stop by the interpreter's end

    // From the run's thread: a progress report (done out of total).
    void Report(std::uint64_t done, std::uint64_t total) {
        {
            std::lock_guard<std::mutex> lock(m_);
            reports_.emplace_back(done, total);
        }
        cv_.notify_all();
    }
    // From the run's thread: a note that the calling thread warns of at once
    // (the run goes on).
    void Note(std::string text) {
        {
            std::lock_guard<std::mutex> lock(m_);
            notes_.push_back(std::move(text));
        }
        cv_.notify_all();
    }
    void Finish(std::exception_ptr error) {
        {
            std::lock_guard<std::mutex> lock(m_);
            error_ = std::move(error);
            finished_ = true;
        }
        cv_.notify_all();
    }

    // From the calling thread, without the GIL: waits for a report, a note or
    // the end, at most `timeout`; takes the reports and the notes and says
    // whether the run has ended.
    bool Wait(std::chrono::milliseconds timeout, std::vector<std::pair<std::uint64_t, std::uint64_t>>& reports,
              std::vector<std::string>& notes) {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait_for(lock, timeout, [this] { return finished_ || !reports_.empty() || !notes_.empty(); });
        reports.swap(reports_);
        reports_.clear();
        notes.swap(notes_);
        notes_.clear();
        return finished_;
    }
    std::exception_ptr Error() {
        std::lock_guard<std::mutex> lock(m_);
        return error_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports_;
    std::vector<std::string> notes_;
    bool finished_ = false;
    std::exception_ptr error_;
};

// How often the calling thread looks for a signal while a run goes on.
constexpr std::chrono::milliseconds Signal_look_interval{20};

// Every run going on, so that the interpreter's end stops them first: a run
// on a daemon thread must not go on computing while the process exits.
class Live_runs {
public:
    // Adds a run; false once the interpreter is ending.
    bool Enter(Run_channel& run) {
        std::lock_guard<std::mutex> lock(m_);
        if (closed_) return false;
        runs_.push_back(&run);
        return true;
    }
    // From the run's own thread, once it has done all its work.
    void Leave(Run_channel& run) {
        {
            std::lock_guard<std::mutex> lock(m_);
            runs_.erase(std::find(runs_.begin(), runs_.end(), &run));
        }
        cv_.notify_all();
    }
    // At the interpreter's end (atexit): no new run, each run asked to stop,
    // and back once every one has ended. The runs' threads never take the GIL.
    void Stop_all() {
        std::unique_lock<std::mutex> lock(m_);
        closed_ = true;
        for (Run_channel* run : runs_) {
            run->stopped_at_exit.store(true);
            run->cancel.store(true);
        }
        cv_.wait(lock, [this] { return runs_.empty(); });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Run_channel*> runs_;
    bool closed_ = false;
};

// Never destroyed: a parked thread may hold a run until the process exits.
Live_runs& Runs() {
    static Live_runs* runs = new Live_runs;
    return *runs;
}

// Runs `work` on a thread of its own, in the engine's floating-point
// environment, while the calling thread (which holds the GIL on entry) waits
// without the GIL, calls `progress` with each report, and looks for signals.
// A Python exception on the calling thread (KeyboardInterrupt from Ctrl-C,
// or one that `progress` raises) asks the run to stop, waits until its thread
// (and every thread it started) has ended, and goes on up. An exception of
// the run is rethrown here once its thread has ended.
//
// The GIL is taken back only in the ordinary flow of the code, so that a
// daemon thread that the interpreter's end meets here is ended or parked
// cleanly; the interpreter's end stops the run first (Live_runs).
void Run_watched(const std::function<void(Run_channel&)>& work, const py::object& progress) {
    Run_channel channel;
    if (!Runs().Enter(channel)) {
        PyErr_SetString(PyExc_RuntimeError, "zantroc: the interpreter is ending: no new run");
        throw py::error_already_set();
    }
    std::thread thread([&] {
        std::exception_ptr error;
        try {
            Fp_init();
            work(channel);
        } catch (...) {
            error = std::current_exception();
        }
        channel.Finish(std::move(error));
        Runs().Leave(channel);
    });
    // Whatever ends this frame (an exception, or the thread's end by the
    // interpreter) waits for the run's thread first; it touches no Python.
    struct Joiner {
        Run_channel& channel;
        std::thread& thread;
        ~Joiner() {
            channel.cancel.store(true);
            if (thread.joinable()) thread.join();
        }
    } joiner{channel, thread};
    auto stop = [&] {
        channel.cancel.store(true);
        if (thread.joinable()) thread.join();
    };

    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    std::vector<std::string> notes;
    try {
        for (;;) {
            bool finished;
            {
                Gil_release release;
                finished = channel.Wait(Signal_look_interval, reports, notes);
                release.Take_back(stop);
            }
            if (!progress.is_none())
                for (const auto& [done, total] : reports) progress(done, total);
            // A warning made an error by the filters stops the run, as an
            // exception of progress does.
            for (const std::string& note : notes)
                if (PyErr_WarnEx(PyExc_UserWarning, note.c_str(), 1) != 0) throw py::error_already_set();
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
            if (finished) break;
        }
    } catch (abi::__forced_unwind&) {
        // The interpreter ends this thread (taking the GIL back at its end):
        // no Python here, the Joiner waits for the run's thread.
        throw;
    } catch (...) {
        // Stopped from here: the run's thread ends before the exception goes
        // on, waited for without the GIL.
        channel.cancel.store(true);
        Gil_release release;
        thread.join();
        release.Take_back();
        throw;
    }
    thread.join();
    if (channel.stopped_at_exit.load()) {
        PyErr_SetString(PyExc_RuntimeError, "zantroc: the run was stopped: the interpreter is ending");
        throw py::error_already_set();
    }
    if (std::exception_ptr error = channel.Error()) std::rethrow_exception(error);
}

// ---------------------------------------------------------------------------
// One point

struct Point_answer {
    Solver_result result;
    Pair_outcome outcome = Pair_outcome::Failed;
    std::string detail;

    double Field_value(double Operating_point::*member) const {
        return result.point.Solved ? result.point.*member : Not_a_number;
    }
};

// The caller's floating-point environment, restored when this goes.
class Engine_environment {
public:
    Engine_environment() {
        fegetenv(&saved_);
        Fp_init();
    }
    ~Engine_environment() { fesetenv(&saved_); }
    Engine_environment(const Engine_environment&) = delete;
    Engine_environment& operator=(const Engine_environment&) = delete;

private:
    fenv_t saved_;
};

void Classify(Point_answer& a, Plasma_configuration model, const Model_parameters& model_parameters);

// Solves the point of `request` on the calling thread, without the GIL, and
// tests it against the limits of `model`.
Point_answer Solve_request(const Point_request& request, const Model_parameters& model_parameters = {}) {
    Point_answer a;
    const Plasma_configuration model = request.Configuration;
    std::optional<Run_error> failure;
    std::exception_ptr other;
    {
        Gil_release release;
        try {
            Engine_environment env;
            a.result = Reactor_operating_point(request.Configuration, request.Scaling, request.nD, request.E_inj,
                                               request.Rp, request.B, request.He3_ratio);
        } catch (const Run_error& e) {
            failure = e;
        } catch (...) {
            other = std::current_exception();
        }
        release.Take_back();
    }
    if (other) std::rethrow_exception(other);
    if (failure) Raise_run_error(failure->what(), Kind_name(failure->kind()), "");
    Classify(a, model, model_parameters);
    return a;
}

// The outcome of the point of `a` as the scan would name it for this
// configuration and these limits.
void Classify(Point_answer& a, Plasma_configuration model, const Model_parameters& model_parameters) {
    Scan_entry entry;
    entry.solver_outcome = a.result.outcome;
    if (!a.result.point.Solved) {
        entry.outcome = Unsolved_outcome(a.result.outcome);
    } else {
        entry.limit = model == Plasma_configuration::Straight_pipes ? Broken_limit::None
                                                                    : First_broken_limit(a.result.point, model_parameters);
        entry.outcome = entry.limit == Broken_limit::None ? Pair_outcome::Admitted : Pair_outcome::Over_limit;
    }
    a.outcome = entry.outcome;
    a.detail = Outcome_detail(entry);
}

// The solver's own arguments: nD (m^-3), E_inj (10 eV), Rp (m), B (T).
Point_answer Solve_point_si(double nD, double E_inj, const std::string& configuration, bool bohm, double Rp,
                            double He3_ratio, double B) {
    const Point_request request{Configuration_named(configuration), bohm ? Scaling_law::Bohm : Scaling_law::Kovrizhnikh,
                                nD, E_inj, Rp, B, He3_ratio};
    return Solve_request(request);
}

// The pair (n, e) of the run settings that `values` build, as zantroc-cli
// builds them: the scan's own arguments for it.
Point_answer Solve_pair(Settings_values values, std::int32_t n, std::int32_t e) {
    values.nd_min = values.nd_max = n;
    values.einj_min = values.einj_max = e;
    std::optional<Run_points> points;
    try {
        points.emplace(Build_run_settings(values));
    } catch (const Run_error& error) {
        Raise_run_error(error.what(), Kind_name(error.kind()), "", Range_place_of(error, true));
    }
    Point_request request;
    points->Request(0, request);
    return Solve_request(request, points->Grid().model);
}

// Many pairs of one set of settings: (n[i], e[i]) for each i, solved on the
// pool's threads with their lanes as a scan's points are, each with the very
// arguments Solve_pair gives the solver, as columns by name. The settings are
// built once, over the smallest window that holds every pair: a step out of
// its box's range is the range error Solve_pair raises for it. A point's
// error raises, for the first such pair in order, what operating_point raises.
using Steps = py::array_t<std::int32_t, py::array::c_style | py::array::forcecast>;

py::dict Solve_pairs(Settings_values values, const std::vector<std::int32_t>& n, const std::vector<std::int32_t>& e,
                     unsigned jobs) {
    const std::size_t count = n.size();
    std::vector<Point_answer> answers(count);
    if (count > 0) {
        values.nd_min = *std::min_element(n.begin(), n.end());
        values.nd_max = *std::max_element(n.begin(), n.end());
        values.einj_min = *std::min_element(e.begin(), e.end());
        values.einj_max = *std::max_element(e.begin(), e.end());
        std::optional<Run_points> points;
        try {
            points.emplace(Build_run_settings(values));
        } catch (const Run_error& error) {
            Raise_run_error(error.what(), Kind_name(error.kind()), "", Range_place_of(error, true));
        }
        const Scan_grid& grid = points->Grid();
        std::vector<std::uint64_t> index(count);
        for (std::size_t i = 0; i < count; ++i) index[i] = *grid.Index(n[i], e[i]);
        // The costly points first, as in a Calculation: a pair's neighbours
        // are the pairs beside it in the window, each known by the first
        // place it is asked for at (a pair asked for again has none, so
        // that each pair is a neighbour of its neighbours).
        std::unordered_map<std::uint64_t, std::uint64_t> first_place;
        first_place.reserve(count);
        for (std::size_t i = 0; i < count; ++i) first_place.emplace(index[i], i);
        const Neighbours_of neighbours = [&](std::uint64_t i, std::uint64_t* out) {
            if (first_place.at(index[i]) != i) return 0;
            std::uint64_t beside[Max_neighbours];
            const int k = Grid_neighbours(0, grid.Densities(), grid.Energies(), index[i], beside);
            int found = 0;
            for (int j = 0; j < k; ++j)
                if (auto place = first_place.find(beside[j]); place != first_place.end()) out[found++] = place->second;
            return found;
        };
        std::optional<std::pair<std::size_t, Run_error>> failure;
        std::exception_ptr error;
        Run_watched(
            [&](Run_channel& channel) {
                Point_stream stream(count, jobs, Model_solver(),
                                    [&](std::uint64_t i, Point_request& r) { points->Request(index[i], r); }, {}, {}, 0,
                                    neighbours);
                for (std::size_t i = 0; i < count; ++i) {
                    if (channel.cancel.load(std::memory_order_relaxed)) return;
                    Point_outcome o = stream.Take(i);
                    if (o.error && !error) {
                        error = o.error;
                        try {
                            std::rethrow_exception(o.error);
                        } catch (const Run_error& x) {
                            failure.emplace(i, x);
                        } catch (...) {
                        }
                        return;
                    }
                    answers[i].result = o.result;
                }
            },
            py::none());
        if (failure) Raise_run_error(failure->second.what(), Kind_name(failure->second.kind()), "");
        if (error) std::rethrow_exception(error);
        Point_request request;
        points->Request(0, request);
        for (Point_answer& a : answers) Classify(a, request.Configuration, grid.model);
    }
    const auto size = static_cast<py::ssize_t>(count);
    py::array_t<bool> solved(size);
    py::array_t<std::int64_t> evaluations(size);
    py::list outcome, detail, failure_line;
    std::vector<py::array_t<double>> fields;
    for (std::size_t k = 0; k < std::size(Operating_point_fields); ++k) fields.emplace_back(size);
    for (std::size_t i = 0; i < count; ++i) {
        const Point_answer& a = answers[i];
        const auto j = static_cast<py::ssize_t>(i);
        solved.mutable_at(j) = a.result.point.Solved;
        evaluations.mutable_at(j) = a.result.evaluations;
        outcome.append(py::str(std::string(Outcome_name(a.outcome))));
        detail.append(py::str(a.detail));
        const char* line = Outcome_line(a.result.outcome);
        failure_line.append(line ? py::object(py::str(line)) : py::object(py::none()));
        for (std::size_t k = 0; k < std::size(Operating_point_fields); ++k)
            fields[k].mutable_at(j) = a.Field_value(Operating_point_fields[k].member);
    }
    py::dict d;
    d["solved"] = solved;
    d["outcome"] = outcome;
    d["detail"] = detail;
    d["failure_line"] = failure_line;
    d["evaluations"] = evaluations;
    for (std::size_t k = 0; k < std::size(Operating_point_fields); ++k) d[Operating_point_fields[k].name] = fields[k];
    return d;
}

// ---------------------------------------------------------------------------
// The Calculation

struct Calculation_outcome {
    Run_settings settings;
    Scan_record record;
    std::optional<Plant_sizing> sizing;  // with a best point
    std::string console;

    // The plant of the best point, once the Calculation has finished with one.
    void Size_best() {
        if (!record.finished || !record.best) return;
        const Scan_entry& x = record.entries[*record.best];
        Best_solution best;
        best.Q = x.Q;
        best.nD = x.nD;
        best.E_inj = x.E_inj;
        best.point = x.point;
        sizing = Size_plant(best, record.grid.Rp, record.grid.model);
    }
};

// The settings as the Python side hands them, by keyword: each of the
// settings table by its Python name, absent or None when not given; a number
// as a whole number, a word or a model parameter as its text, each taken as
// its option takes it.
Settings_values Settings_of(const py::dict& given) {
    Settings_values values;
    std::size_t taken = 0;
    for (const Settings_option& o : Settings_options()) {
        const py::str key(Python_name(o.name));
        if (!given.contains(key)) continue;
        ++taken;
        const py::handle value = given[key];
        if (value.is_none()) continue;
        if (o.number) {
            values.*o.number = value.cast<std::int32_t>();
        } else if (auto ok = Take_option_value(o, value.cast<std::string>(), values); !ok) {
            throw py::value_error(ok.error());
        }
    }
    if (taken != given.size()) {
        for (const auto& item : given) {
            const std::string name = py::str(item.first);
            bool known = false;
            for (const Settings_option& o : Settings_options()) known = known || Python_name(o.name) == name;
            if (!known) throw py::type_error("no such setting: '" + name + "'");
        }
    }
    return values;
}

py::dict Settings_dict(const Run_settings& s) {
    py::dict d;
    d["rp_dm"] = static_cast<int>(s.Rp_dm);
    d["Rp"] = s.Rp;
    d["configuration"] = s.Configuration;
    d["scaling"] = s.Scaling;
    d["nd"] = py::make_tuple(static_cast<int>(s.min_nD), static_cast<int>(s.max_nD));
    d["einj"] = py::make_tuple(static_cast<int>(s.min_E_inj), static_cast<int>(s.max_E_inj));
    d["he3"] = static_cast<int>(s.He3);
    d["He3_ratio"] = s.He3_ratio;
    // The model's parameters by their Python names, as doubles (an extended
    // one rounded once).
    for (const Model_parameter& p : Model_parameter_table)
        d[py::str(Python_name(p.name))] = static_cast<double>(Parameter_value(s.model, p));
    return d;
}

// The edges of the window that a best pair lies on, as a tuple of their names.
py::tuple Edge_names(Window_edges edges) {
    py::list names;
    for (Window_edge e : Window_edge_order)
        if (edges.Has(e)) names.append(py::str(std::string(Window_edge_name(e))));
    return py::tuple(names);
}

py::dict Best_dict(const Scan_entry& x, const Plant_sizing& sizing, const Run_settings& settings) {
    py::dict d;
    const Scan_pair pair = x.Pair();
    for (const Pair_field& f : Pair_fields) {
        const double v = f.value(pair);
        d[f.name] = f.integral ? py::object(py::int_(static_cast<long long>(v))) : py::object(py::float_(v));
    }
    d[Q_column.name.data()] = x.Q;
    for (const Operating_point_field& f : Operating_point_fields) d[f.name] = x.point.*(f.member);
    for (const Plant_sizing_field& f : Plant_sizing_fields) d[f.name] = sizing.*(f.member);
    d["edge"] = Edge_names(Edges_of(Scan_grid(settings), pair));
    return d;
}

// The grid's columns, one value per pair in scan order; the Python side
// shapes them.
py::dict Grid_columns(const Scan_record& record) {
    const std::size_t count = record.entries.size();
    const auto size = static_cast<py::ssize_t>(count);
    // A pair's integral columns as whole numbers, its others as reals.
    std::vector<py::array_t<std::int64_t>> whole;
    std::vector<py::array_t<double>> real;
    for (const Pair_field& f : Pair_fields) {
        if (f.integral) whole.emplace_back(size);
        else real.emplace_back(size);
    }
    py::array_t<double> Q(size);
    std::vector<py::array_t<double>> fields;
    for (std::size_t k = 0; k < std::size(Operating_point_fields); ++k) fields.emplace_back(size);
    py::list outcome, detail;
    for (std::size_t i = 0; i < count; ++i) {
        const Scan_entry& x = record.entries[i];
        const auto j = static_cast<py::ssize_t>(i);
        const Scan_pair pair = x.Pair();
        std::size_t w = 0, r = 0;
        for (const Pair_field& f : Pair_fields) {
            const double v = f.value(pair);
            if (f.integral) whole[w++].mutable_at(j) = static_cast<std::int64_t>(v);
            else real[r++].mutable_at(j) = v;
        }
        Q.mutable_at(j) = x.has_Q ? x.Q : Not_a_number;
        for (std::size_t k = 0; k < std::size(Operating_point_fields); ++k)
            fields[k].mutable_at(j) = x.Solved() ? x.point.*(Operating_point_fields[k].member) : Not_a_number;
        outcome.append(py::str(std::string(Outcome_name(x.outcome))));
        detail.append(py::str(Outcome_detail(x)));
    }
    py::dict d;
    std::size_t w = 0, r = 0;
    for (const Pair_field& f : Pair_fields) {
        if (f.integral) d[f.name] = whole[w++];
        else d[f.name] = real[r++];
    }
    d["outcome"] = outcome;
    d["detail"] = detail;
    d[Q_column.name.data()] = Q;
    for (std::size_t k = 0; k < std::size(Operating_point_fields); ++k) d[Operating_point_fields[k].name] = fields[k];
    return d;
}

py::dict Run_calculation(const Settings_values& choice, unsigned jobs, const py::object& progress) {
    Calculation_outcome result;
    Memory_console console;
    std::optional<Run_error> failure;
    std::optional<Range_place> place;
    Run_watched(
        [&](Run_channel& channel) {
            try {
                result.settings = Build_run_settings(choice);
                Calculation_control control;
                control.jobs = jobs;
                control.cancel = &channel.cancel;
                control.record = &result.record;
                control.progress = [&channel](unsigned done, unsigned total) { channel.Report(done, total); };
                CalculationClick(result.settings, console.out(), control);
                // A run stops unfinished only when the calling thread asks,
                // and Run_watched has then raised its exception.
                result.Size_best();
            } catch (const Run_error& e) {
                failure = e;
                place = Range_place_of(e);
            }
        },
        progress);
    const int io_code = console.Close();
    result.console = console.Text();
    if (failure) Raise_run_error(failure->what(), Kind_name(failure->kind()), result.console, place);
    if (io_code != 0) Raise_run_error(Io_error_text(io_code), "I/O", result.console);

    py::dict d;
    d["console"] = py::str(result.console);
    d["settings"] = Settings_dict(result.settings);
    d["best"] = result.sizing ? py::object(Best_dict(result.record.entries[*result.record.best], *result.sizing, result.settings))
                              : py::object(py::none());
    d["grid"] = Grid_columns(result.record);
    const Scan_grid& grid = result.record.grid;
    d["shape"] = py::make_tuple(grid.Densities(), grid.Energies());
    // zantroc-cli's notes of the straight pipes, in its order.
    py::list notes;
    if (Configuration_named(result.settings.Configuration) == Plasma_configuration::Straight_pipes && choice.scaling)
        notes.append(Straight_pipes_scaling_note);
    if (result.sizing)
        if (const auto note = Straight_pipes_limits_note(result.settings, result.record.entries[*result.record.best].point))
            notes.append(*note);
    d["notes"] = notes;
    return d;
}

// ---------------------------------------------------------------------------
// The sweep

// Thrown from the study's progress report when the calling thread has asked
// the study to stop.
struct Study_cancelled {};

// A study's progress hook on the run's thread: it stops the study (throwing
// Study_cancelled) once the calling thread asks, and with `report` tells the
// calling thread each change of the combinations done, out of the study's.
// The search reports its points itself, as they are scored.
std::function<void(const Sweep_progress&)> Study_progress(Run_channel& channel, bool report) {
    return [&channel, report, reported = std::uint64_t{0}](const Sweep_progress& p) mutable {
        if (channel.cancel.load(std::memory_order_relaxed)) throw Study_cancelled{};
        if (report && p.combinations_done != reported) {
            reported = p.combinations_done;
            channel.Report(p.combinations_done, p.combinations);
        }
    };
}

// The rows of a study as columns, one value per combination, named as the
// study's CSV names them (after the swept settings' columns).
py::dict Study_columns(const std::vector<Combination_result>& rows) {
    const auto count = static_cast<py::ssize_t>(rows.size());
    auto reals = [count] { return py::array_t<double>(count); };
    py::list outcome, edge, error;
    py::array_t<double> Q = reals();
    std::vector<py::array_t<double>> pair_columns, fields, sizing;
    for (std::size_t k = 0; k < std::size(Pair_fields); ++k) pair_columns.push_back(reals());
    for (std::size_t k = 0; k < std::size(Operating_point_fields); ++k) fields.push_back(reals());
    for (std::size_t k = 0; k < std::size(Plant_sizing_fields); ++k) sizing.push_back(reals());
    std::vector<py::array_t<std::int64_t>> counts;
    for (std::size_t k = 0; k < std::size(Combination_count_fields); ++k) counts.emplace_back(count);
    for (py::ssize_t i = 0; i < count; ++i) {
        const Combination_result& r = rows[static_cast<std::size_t>(i)];
        const bool solved = r.outcome == Combination_outcome::Solution;
        auto value = [solved](double v) { return solved ? v : Not_a_number; };
        outcome.append(py::str(std::string(Combination_outcome_name(r.outcome))));
        edge.append(py::str(Edges_text(r.edges)));
        error.append(py::str(r.outcome == Combination_outcome::Error ? r.error : std::string()));
        for (std::size_t k = 0; k < std::size(Pair_fields); ++k)
            pair_columns[k].mutable_at(i) = value(Pair_fields[k].value(r.pair));
        Q.mutable_at(i) = value(r.best.Q);
        for (std::size_t k = 0; k < std::size(Operating_point_fields); ++k)
            fields[k].mutable_at(i) = value(r.best.point.*(Operating_point_fields[k].member));
        for (std::size_t k = 0; k < std::size(Plant_sizing_fields); ++k)
            sizing[k].mutable_at(i) = value(r.sizing.*(Plant_sizing_fields[k].member));
        for (std::size_t k = 0; k < std::size(Combination_count_fields); ++k)
            counts[k].mutable_at(i) = static_cast<std::int64_t>(r.*(Combination_count_fields[k].member));
    }
    py::dict d;
    d["outcome"] = outcome;
    d["edge"] = edge;
    d["error"] = error;
    for (std::size_t k = 0; k < std::size(Pair_fields); ++k) d[Pair_fields[k].name] = pair_columns[k];
    d[Q_column.name.data()] = Q;
    for (std::size_t k = 0; k < std::size(Operating_point_fields); ++k) d[Operating_point_fields[k].name] = fields[k];
    for (std::size_t k = 0; k < std::size(Plant_sizing_fields); ++k) d[Plant_sizing_fields[k].name] = sizing[k];
    for (std::size_t k = 0; k < std::size(Combination_count_fields); ++k)
        d[Combination_count_fields[k].name] = counts[k];
    return d;
}

py::dict Run_study(const py::list& combinations, unsigned jobs, const py::object& progress) {
    std::vector<Settings_values> values;
    values.reserve(combinations.size());
    // Each combination's settings by keyword, as Settings_of takes them.
    for (const py::handle& c : combinations) values.push_back(Settings_of(py::reinterpret_borrow<py::dict>(c)));
    std::vector<Combination_result> rows(values.size());
    std::vector<Run_settings> runs;
    std::optional<Run_error> failure;
    std::optional<Range_place> place;
    Run_watched(
        [&](Run_channel& channel) {
            try {
                // Every combination's settings first, as zantroc-sweep builds
                // them: one that does not fit ends the study before it starts.
                runs.reserve(values.size());
                for (const Settings_values& v : values) runs.push_back(Build_run_settings(v));
                Sweep_control control;
                control.jobs = jobs;
                control.row = [&rows](std::size_t k, const Combination_result& r) { rows[k] = r; };
                control.progress = Study_progress(channel, true);
                Run_sweep(runs, 0, control);
            } catch (const Run_error& e) {
                failure = e;
                place = Range_place_of(e);
            } catch (const Study_cancelled&) {
                // Asked for by the calling thread, which has raised by now.
            }
        },
        progress);
    if (failure) Raise_run_error(failure->what(), Kind_name(failure->kind()), "", place);
    py::dict d = Study_columns(rows);
    // zantroc-sweep's notes of the straight pipes, in its order: a scaling
    // given where a combination is of the straight pipes, then the first
    // combination whose best point is over a limit of the whole reactor.
    py::list notes;
    for (std::size_t k = 0; k < runs.size(); ++k)
        if (Configuration_named(runs[k].Configuration) == Plasma_configuration::Straight_pipes && values[k].scaling) {
            notes.append(Straight_pipes_scaling_note);
            break;
        }
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (rows[k].outcome == Combination_outcome::Solution)
            if (const auto note = Straight_pipes_limits_note(runs[k], rows[k].best.point)) {
                notes.append(*note);
                break;
            }
    d["notes"] = notes;
    return d;
}

// An uncertain design, as zantroc-uncertainty runs it: the fixed settings by
// keyword, each uncertain parameter as "NAME=DIST" (NAME as its option names
// it). Returns the summary's lines, its numbers, the indices and the rows.
py::dict Run_uncertainty(const py::dict& fixed, const std::vector<std::string>& uncertain, std::size_t samples,
                         std::uint64_t seed, const std::string& sampling, const std::optional<std::pair<int, int>>& at_pair,
                         bool sensitivity, unsigned jobs, const py::object& progress) {
    Uncertainty_plan plan;
    plan.fixed = Settings_of(fixed);
    for (const std::string& u : uncertain) {
        auto d = Parse_uncertain(u);
        if (!d) throw py::value_error(d.error());
        plan.uncertain.push_back(std::move(*d));
    }
    plan.samples = samples;
    plan.seed = seed;
    plan.sampling = sampling == "random" ? Sampling::Random : Sampling::Sobol;
    if (at_pair) plan.at_pair = std::array<std::int32_t, 2>{at_pair->first, at_pair->second};
    plan.sensitivity = sensitivity;
    const Uncertainty_design design(plan);
    Uncertainty_outcome outcome(design.Rows());
    std::vector<Combination_result> rows(design.Rows());
    std::optional<Run_error> failure;
    std::optional<Range_place> place;
    Run_watched(
        [&](Run_channel& channel) {
            try {
                (void)Build_run_settings(design.Settings_values_of(0));
                const Remembering_solver solver(Model_solver());
                Sweep_control control;
                control.jobs = jobs;
                control.solver = &solver;
                control.row = [&](std::size_t k, const Combination_result& r) {
                    outcome.Take(k, r);
                    rows[k] = r;
                };
                control.progress = Study_progress(channel, true);
                Run_sweep(design.Sweep(), 0, control);
            } catch (const Run_error& e) {
                failure = e;
                place = Range_place_of(e);
            } catch (const Study_cancelled&) {
            }
        },
        progress);
    if (failure) Raise_run_error(failure->what(), Kind_name(failure->kind()), "", place);
    const Uncertainty_summary summary = Summarize_uncertainty(design, outcome);
    py::dict d;
    d["lines"] = Summary_lines(design, summary);
    py::dict quantities, indices;
    for (const Quantity_summary& q : summary.quantities) {
        py::dict one;
        one["unit"] = q.quantity->unit;
        one["count"] = q.summary.count;
        one["mean"] = q.summary.mean, one["sd"] = q.summary.sd;
        one["q05"] = q.summary.q05, one["q50"] = q.summary.q50, one["q95"] = q.summary.q95;
        quantities[py::str(std::string(q.quantity->name))] = one;
        if (!q.indices || !q.indices->Shares_out()) continue;
        py::dict of;
        for (std::size_t i = 0; i < plan.uncertain.size(); ++i) {
            const Sobol_index& x = q.indices->inputs[i];
            of[plan.uncertain[i].parameter->name] = py::make_tuple(x.S, x.S_low, x.S_high, x.T, x.T_low, x.T_high);
        }
        indices[py::str(std::string(q.quantity->name))] = of;
    }
    d["quantities"] = quantities;
    d["indices"] = indices;
    d["pays"] = py::make_tuple(summary.pays.p, summary.pays.low, summary.pays.high);
    d["notes"] = Sensitivity_notes(design, summary);
    d["no_solution"] = summary.no_solution;
    d["errors"] = summary.errors;
    // The rows: each uncertain parameter's text, then the study's columns.
    std::vector<std::vector<std::string>> texts(plan.uncertain.size());
    std::vector<std::string> matrix;
    for (std::size_t r = 0; r < design.Rows(); ++r) {
        const std::vector<std::string> values = design.Values(r);
        for (std::size_t i = 0; i < values.size(); ++i) texts[i].push_back(values[i]);
        if (sensitivity) matrix.push_back(design.Matrix(r));
    }
    py::dict values;
    for (std::size_t i = 0; i < plan.uncertain.size(); ++i) values[plan.uncertain[i].parameter->name] = texts[i];
    d["values"] = values;
    d["matrix"] = matrix;
    d["rows"] = Study_columns(rows);
    return d;
}

// ---------------------------------------------------------------------------
// The search

// How a Python user ends a search, in its long-search note.
constexpr std::string_view Python_ends_search = "Ctrl-C ends it, raising KeyboardInterrupt";

// A usage error of the search's options as Python names them: "option
// --vary: ..." becomes "vary: ...".
[[noreturn]] void Raise_search_usage(std::string text) {
    for (const char* option : {"vary", "require", "maximize", "minimize"}) {
        const std::string prefix = std::string("option --") + option;
        if (text.rfind(prefix, 0) == 0) {
            text = option + text.substr(prefix.size());
            break;
        }
    }
    throw py::value_error(text);
}

// The settings that `values` hold, by keyword as calculation() takes them: a
// number as an int, a word and a model parameter as their texts.
py::dict Keyword_settings(const Settings_values& values) {
    py::dict d;
    for (const Settings_option& o : Settings_options()) {
        const std::optional<std::string> text = Given_text(values, o);
        if (!text) continue;
        const py::str key(Python_name(o.name));
        if (o.number) d[key] = *(values.*o.number);
        else d[key] = *text;
    }
    return d;
}

// A point evaluated by the search: its round, where it is, what its one-pair
// Calculation found and whether it counts.
struct Evaluated_point {
    unsigned round = 0;
    Lattice_point p;
    Combination_result result;
    bool counts = false;
};

// The evaluated points as columns, in the order of evaluation: the round,
// the varied settings (a model parameter's values as floats, from their
// decimal texts as Python reads them), then the
// columns of a study's row (with the point's own pair, as whole numbers where
// the pair's field is one), then whether the point counted.
py::dict Search_rows(const Optimize_problem& problem, const Optimize_domain& domain,
                     const std::vector<Evaluated_point>& points) {
    const auto count = static_cast<py::ssize_t>(points.size());
    py::dict d;
    py::array_t<std::int64_t> round(count);
    for (py::ssize_t i = 0; i < count; ++i) round.mutable_at(i) = points[static_cast<std::size_t>(i)].round;
    d["round"] = round;
    auto words = [&](const char* name, bool configuration) {
        py::list column;
        for (const Evaluated_point& e : points) {
            const Optimize_domain::Combination& c = domain.combinations[e.p.box];
            column.append(py::str(configuration ? *c.configuration : *c.scaling));
        }
        d[name] = column;
    };
    if (!problem.configurations.empty()) words("configuration", true);
    if (!problem.scalings.empty()) words("scaling", false);
    for (std::size_t k = 0; k < 2; ++k) {
        if (!problem.ranges[k]) continue;
        py::array_t<std::int64_t> column(count);
        for (py::ssize_t i = 0; i < count; ++i) column.mutable_at(i) = points[static_cast<std::size_t>(i)].p.x[k];
        d[py::str(Python_name(Coordinates[k].name))] = column;
    }
    for (std::size_t a = 0; a < problem.parameter_axes.size(); ++a) {
        const Parameter_axis& axis = problem.parameter_axes[a];
        py::array_t<double> column(count);
        for (py::ssize_t i = 0; i < count; ++i) {
            const Evaluated_point& e = points[static_cast<std::size_t>(i)];
            column.mutable_at(i) = std::strtod(axis.values[domain.combinations[e.p.box].parameters[a]].c_str(), nullptr);
        }
        d[py::str(Python_name(axis.option->name))] = column;
    }
    std::vector<Combination_result> results;
    results.reserve(points.size());
    for (const Evaluated_point& e : points) results.push_back(e.result);
    for (const auto& item : Study_columns(results)) d[item.first] = item.second;
    // Each point's own pair, solved or not (a study's row has its best pair).
    std::vector<Scan_pair> pairs;
    pairs.reserve(points.size());
    for (const Evaluated_point& e : points)
        pairs.push_back(Scan_grid(Build_run_settings(Point_values(problem, domain, e.p))).Pair(0));
    for (const Pair_field& f : Pair_fields) {
        if (f.integral) {
            py::array_t<std::int64_t> column(count);
            for (py::ssize_t i = 0; i < count; ++i)
                column.mutable_at(i) = static_cast<std::int64_t>(f.value(pairs[static_cast<std::size_t>(i)]));
            d[f.name] = column;
        } else {
            py::array_t<double> column(count);
            for (py::ssize_t i = 0; i < count; ++i) column.mutable_at(i) = f.value(pairs[static_cast<std::size_t>(i)]);
            d[f.name] = column;
        }
    }
    py::array_t<bool> counted(count);
    for (py::ssize_t i = 0; i < count; ++i) counted.mutable_at(i) = points[static_cast<std::size_t>(i)].counts;
    d["counted"] = counted;
    return d;
}

// The search's own numbers, as its Search: line gives them.
py::dict Search_summary(const Optimize_problem& problem, const Optimize_domain& domain,
                        const Lattice_search_result& found) {
    py::dict d;
    d["evaluated"] = found.evaluated;
    d["size"] = found.size;
    d["exhaustive"] = found.exhaustive;
    d["starts"] = found.starts;
    d["rounds"] = found.rounds;
    d["local_maximum"] = found.local_maximum;
    d["local_maxima"] = found.local_maxima;
    d["other"] = py::none();
    if (found.other_maximum) {
        py::dict other;
        other["value"] = problem.Objective_value(found.other_maximum_score);
        other["point"] = Point_text(problem, domain, *found.other_maximum);
        other["settings"] = Keyword_settings(Point_values(problem, domain, *found.other_maximum));
        d["other"] = other;
    }
    d["line"] = found.best ? py::object(py::str(Search_line(problem, domain, found))) : py::object(py::none());
    return d;
}

// The search of zantroc-optimize: the fixed settings by keyword (as
// Settings_of takes them), the options' texts as the program takes them
// (--vary NAME=VALUES, --require), the objectives in order (name, whether
// maximised: a second makes a front). The points are evaluated as the
// program evaluates them, on the pool's threads; the calling thread waits
// without the GIL.
// The search's problem of the options' texts as the program takes them: a
// text the program refuses raises ValueError with its message.
Optimize_problem Search_problem(const std::vector<std::string>& vary,
                                const std::vector<std::pair<std::string, bool>>& objectives,
                                const std::vector<std::string>& require) {
    Optimize_problem problem;
    for (const std::string& v : vary)
        if (auto taken = problem.Take_vary(v); !taken) Raise_search_usage(taken.error());
    if (objectives.size() > 2) throw py::value_error("maximize, minimize: at most two objectives (a front of two)");
    for (std::size_t k = 0; k < objectives.size(); ++k) {
        auto taken = k == 0 ? problem.Take_objective(objectives[k].first, objectives[k].second)
                            : problem.Take_second_objective(objectives[k].first, objectives[k].second);
        if (!taken) Raise_search_usage(taken.error());
    }
    for (const std::string& r : require)
        if (auto taken = problem.Take_require(r); !taken) Raise_search_usage(taken.error());
    return problem;
}

py::dict Run_search(const py::dict& fixed, const std::vector<std::string>& vary,
                    const std::vector<std::pair<std::string, bool>>& objectives, const std::vector<std::string>& require,
                    bool whole_reactor_limits, bool exhaustive, unsigned jobs, const py::object& progress) {
    Optimize_problem problem = Search_problem(vary, objectives, require);
    problem.fixed = Settings_of(fixed);
    if (whole_reactor_limits) problem.Take_whole_reactor_limits();
    if (auto none = problem.Conflict(); !none) Raise_search_usage(none.error());

    Optimize_domain domain;
    try {
        domain = Make_domain(problem);
    } catch (const Run_error& e) {
        Raise_run_error(e.what(), Kind_name(e.kind()), "", Range_place_of(e));
    }
    std::uint64_t size = 0;
    for (const Lattice_box& b : domain.boxes) size += b.Size();

    std::vector<Evaluated_point> points;
    Search_findings findings;
    Lattice_search_result found;
    std::optional<Front_collect> front;
    if (problem.second) front.emplace(Front_collect{problem, {}, 0});
    // What zantroc-optimize says on standard error, in its order.
    py::list notes;
    if (const auto note = Search_scaling_note(problem)) notes.append(*note);
    std::vector<std::string> search_notes;  // the run's thread's
    // The way a Python user ends it: Ctrl-C, the calling thread's
    // KeyboardInterrupt, which stops the search and writes nothing.
    Long_search_watch watch(size, exhaustive || (front && !Slice_objective(problem)), Python_ends_search);
    std::optional<std::size_t> first_error;
    std::uint64_t errors = 0;
    std::optional<Run_error> failure;
    Memory_console console;
    std::optional<Calculation_outcome> report;
    Run_watched(
        [&](Run_channel& channel) {
            // What the search needs of each round: its points as one-pair
            // Calculations on one farm of threads for the whole search,
            // taken in the round's order.
            Round_farm farm(
                jobs, [&](const Lattice_point& p) { return Build_run_settings(Point_values(problem, domain, p)); },
                [&](const Lattice_point& p, const Combination_result& r) { return Score(problem, domain, p, r); });
            const Lattice_evaluate evaluate = [&](const std::vector<Lattice_point>& round_points,
                                                  std::vector<Lattice_score>& scores, unsigned round,
                                                  Lattice_lookahead* lookahead) {
                watch.Begin(std::nullopt);
                farm.Evaluate(round_points, scores, lookahead,
                              [&](std::size_t k, const Combination_result& r, const Lattice_score& score) {
                                  if (channel.cancel.load(std::memory_order_relaxed)) throw Study_cancelled{};
                                  if (r.outcome == Combination_outcome::Error && errors++ == 0) first_error = points.size();
                                  if (front) front->Offer(round_points[k], r, score);
                                  findings.Offer(problem, domain, round_points[k], score, r);
                                  points.push_back({round, round_points[k], r, score.counts});
                                  if (points.size() % 256 == 0) channel.Report(points.size(), size);
                              });
                channel.Report(points.size(), size);
                if (const auto note = watch.End(round_points.size(), std::nullopt)) {
                    search_notes.push_back(*note);
                    channel.Note(*note);
                }
            };
            try {
                if (front) Search_front(problem, exhaustive, domain.boxes, evaluate, *front);
                else found = exhaustive ? Lattice_exhaustive(domain.boxes, evaluate) : Lattice_search(domain.boxes, evaluate);
                if (!found.best) return;
                // The optimum's report: zantroc-cli's lines for its single pair.
                Text_writer& out = console.out();
                out.WriteText("Optimum: " + Point_text(problem, domain, *found.best));
                out.EndLine();
                out.WriteText(Search_line(problem, domain, found));
                out.EndLine();
                report.emplace();
                report->settings = Build_run_settings(Point_values(problem, domain, *found.best));
                Calculation_control control;
                control.jobs = 1;
                control.cancel = &channel.cancel;
                control.record = &report->record;
                CalculationClick(report->settings, out, control);
                report->Size_best();
            } catch (const Run_error& e) {
                failure = e;
            } catch (const Study_cancelled&) {
                // Asked for by the calling thread, which has raised by now.
            }
        },
        progress);
    if (failure) Raise_run_error(failure->what(), Kind_name(failure->kind()), "");
    // A domain of which no point could be evaluated is an error, as a
    // Calculation that ends in one is: the model's text of the first.
    const bool none_counts = front ? front->candidates.empty() : !found.best;
    if (none_counts && !points.empty() && errors == points.size()) {
        const Evaluated_point& e = points[*first_error];
        Raise_run_error(Every_point_error(problem, domain, e.p, e.result.error), "floating-point", "");
    }

    for (const std::string& note : search_notes) notes.append(note);
    py::dict d;
    std::vector<std::string> lines;
    if (front) {
        const std::vector<Front_candidate> on = Front_of(problem, front->candidates);
        py::list rows_on_front;
        std::vector<bool> flags(points.size(), false);
        for (const Front_candidate& c : on) {
            flags[c.row] = true;
            rows_on_front.append(c.row);
        }
        if (!on.empty()) lines = Front_lines(problem, domain, on, front->rows, size);
        d["front_rows"] = rows_on_front;
        py::array_t<bool> column(static_cast<py::ssize_t>(flags.size()));
        for (std::size_t i = 0; i < flags.size(); ++i) column.mutable_at(static_cast<py::ssize_t>(i)) = flags[i];
        py::dict rows = Search_rows(problem, domain, points);
        rows["front"] = column;
        d["rows"] = rows;
        py::dict summary;
        summary["evaluated"] = front->rows;
        summary["size"] = size;
        summary["exhaustive"] = front->rows == size;
        d["search"] = summary;
        d["found"] = !on.empty();
    } else {
        d["rows"] = Search_rows(problem, domain, points);
        d["search"] = Search_summary(problem, domain, found);
        d["found"] = found.best.has_value();
        if (found.best) {
            d["point"] = Point_text(problem, domain, *found.best);
            d["settings"] = Keyword_settings(Point_values(problem, domain, *found.best));
            d["value"] = problem.Objective_value(found.best_score);
            d["best"] = report->sizing ? py::object(Best_dict(report->record.entries[*report->record.best],
                                                              *report->sizing, report->settings))
                                       : py::object(py::none());
            if (findings.Any_best())
                if (const auto note = Loss_note(problem, findings.Best_result())) notes.append(*note);
            if (const auto note = Ties_note(problem, found)) notes.append(*note);
            if (report->record.best)
                if (const auto note = Straight_pipes_limits_note(report->settings,
                                                                 report->record.entries[*report->record.best].point))
                    notes.append(*note);
        }
    }
    if (!d["found"].cast<bool>()) {
        lines = No_point_lines(problem, domain, findings);
        py::object closest = py::none();
        if (findings.Any_closest()) {
            py::dict c;
            c["point"] = Point_text(problem, domain, findings.Closest());
            c["settings"] = Keyword_settings(Point_values(problem, domain, findings.Closest()));
            py::dict values;
            for (const Requirement& q : problem.requirements)
                values[py::str(q.name)] = *Report_quantity(findings.Closest_result(), q.name);
            c["values"] = values;
            closest = c;
        }
        d["closest"] = closest;
    }
    for (const std::string& line : lines) {
        console.out().WriteText(line);
        console.out().EndLine();
    }
    if (const int code = console.Close(); code != 0) Raise_run_error(Io_error_text(code), "I/O", console.Text());
    d["console"] = py::str(console.Text());
    d["notes"] = notes;
    d["title"] = Search_text(problem);
    return d;
}

}  // namespace

PYBIND11_MODULE(_zantroc, m) {
    m.doc() = "The compiled engine of zantroc; use the package zantroc.";

    // The interpreter's end stops every run first (its atexit functions run
    // before it ends the daemon threads).
    py::module_::import("atexit").attr("register")(py::cpp_function([] { Runs().Stop_all(); }));

    static py::exception<Run_error> run_error(m, "RunError");
    Run_error_type = &run_error;
    run_error.attr("__doc__") =
        "What ended a run: its message is the run's own text, kind is 'range', 'floating-point' or 'I/O', "
        "console holds the console lines written before it.";
    run_error.attr("kind") = py::none();
    run_error.attr("console") = "";

    m.attr("__version__") = Program_version;

    // Each field's unit, from the model's tables: the point's, the sizing's,
    // and every numeric column of the results (the settings by their
    // Python names, rp_dm).
    py::dict fields, sizing, units;
    for (const Operating_point_field& f : Operating_point_fields) fields[f.name] = f.unit;
    for (const Plant_sizing_field& f : Plant_sizing_fields) sizing[f.name] = f.unit;
    for (const Settings_option& o : Settings_options()) {
        if (o.unit.empty()) continue;
        units[py::str(Python_name(o.name))] = std::string(o.unit);
    }
    for (const auto* columns : {&Scan_csv_columns(), &Sweep_result_column_table()})
        for (const Column& c : *columns)
            if (!c.unit.empty()) units[py::str(std::string(c.name))] = std::string(c.unit);
    for (const Plant_sizing_field& f : Plant_sizing_fields) units[f.name] = f.unit;
    m.attr("FIELDS") = fields;

    // The model's parameters in the order of their table: the Python name,
    // the option's, the unit, what it is, the default's text and the values
    // it takes.
    py::list parameters;
    for (const Model_parameter& p : Model_parameter_table)
        parameters.append(py::make_tuple(Python_name(p.name), std::string(p.name), std::string(p.unit),
                                         std::string(p.quantity), std::string(p.default_text), Range_text(p)));
    m.attr("PARAMETERS") = py::tuple(parameters);
    // Whether the model takes `text` for parameter `index`: None when it does
    // not, else whether the value is the default's, to the bit.
    m.def("parameter_check", [](int index, const std::string& text) -> py::object {
        if (index < 0 || index >= Model_parameter_count) throw py::index_error("no such model parameter");
        const Model_parameter& p = Model_parameter_table[index];
        Model_parameters scratch;
        if (!Set_parameter(scratch, p, text)) return py::none();
        return py::bool_(Is_default(scratch, p));
    }, py::arg("index"), py::arg("text"));
    m.attr("SIZING") = sizing;
    m.attr("UNITS") = units;

    // The eight settings by their Python names, in the order of the settings
    // table (the order of zantroc-cli's help), each with the words it takes
    // (none for a number).
    py::list settings;
    for (const Settings_option& o : Settings_options()) {
        if (o.parameter) continue;
        py::tuple words = o.word ? py::make_tuple(std::string(o.words[0]), std::string(o.words[1])) : py::tuple();
        settings.append(py::make_tuple(Python_name(o.name), words));
    }
    m.attr("SETTINGS") = py::tuple(settings);
    // The most combinations a study runs, as zantroc-sweep takes them.
    m.attr("MAX_COMBINATIONS") = Max_combinations;

    py::class_<Point_answer> point(m, "OperatingPoint", "The solver's result for one point.");
    point.def_property_readonly("solved", [](const Point_answer& a) { return a.result.point.Solved; })
        .def_property_readonly("outcome", [](const Point_answer& a) { return std::string(Outcome_name(a.outcome)); })
        .def_property_readonly("detail", [](const Point_answer& a) { return a.detail; })
        .def_property_readonly("failure_line",
                               [](const Point_answer& a) -> py::object {
                                   const char* line = Outcome_line(a.result.outcome);
                                   if (!line) return py::none();
                                   return py::str(line);
                               })
        .def_property_readonly("evaluations", [](const Point_answer& a) { return a.result.evaluations; });
    for (const Operating_point_field& f : Operating_point_fields) {
        const auto member = f.member;
        point.def_property_readonly(f.name, [member](const Point_answer& a) { return a.Field_value(member); },
                                    (std::string(f.name) + " (" + f.unit + "), NaN when not solved").c_str());
    }
    point.def("as_dict", [](const Point_answer& a) {
        py::dict d;
        d["solved"] = a.result.point.Solved;
        d["outcome"] = std::string(Outcome_name(a.outcome));
        d["detail"] = a.detail;
        d["evaluations"] = a.result.evaluations;
        for (const Operating_point_field& f : Operating_point_fields) d[f.name] = a.Field_value(f.member);
        return d;
    }, "solved, outcome, detail, evaluations and the 14 fields by name.");
    point.def("__repr__", [](const Point_answer& a) {
        std::string s = "<zantroc.OperatingPoint " + std::string(Outcome_name(a.outcome));
        if (!a.detail.empty()) s += " " + a.detail;
        s += " after " + std::to_string(a.result.evaluations) + " evaluations";
        if (a.result.point.Solved) s += ", E_equi=" + Format_real(a.result.point.E_equi);
        return s + ">";
    });

    m.def("operating_point_si", &Solve_point_si, py::arg("nD"), py::arg("E_inj"), py::arg("configuration"),
          py::arg("bohm"), py::arg("Rp"), py::arg("He3_ratio"), py::arg("B"));
    // The settings by keyword (Settings_of), the others by name.
    m.def(
        "operating_point",
        [](std::int32_t n, std::int32_t e, const py::kwargs& settings) { return Solve_pair(Settings_of(settings), n, e); },
        py::arg("n"), py::arg("e"));

    m.def(
        "operating_points",
        [](const Steps& n, const Steps& e, unsigned jobs, const py::kwargs& settings) {
            if (n.ndim() != 1 || e.ndim() != 1 || n.size() != e.size())
                throw py::value_error("n and e: expected two flat arrays of the same length");
            const std::int32_t* np = n.data();
            const std::int32_t* ep = e.data();
            return Solve_pairs(Settings_of(settings), std::vector<std::int32_t>(np, np + n.size()),
                               std::vector<std::int32_t>(ep, ep + e.size()), jobs);
        },
        py::arg("n"), py::arg("e"), py::arg("jobs"));

    m.def("sweep", &Run_study, py::arg("combinations"), py::arg("jobs"), py::arg("progress"));
    m.def("optimize", &Run_search, py::arg("fixed"), py::arg("vary"), py::arg("objectives"), py::arg("require"),
          py::arg("whole_reactor_limits"), py::arg("exhaustive"), py::arg("jobs"), py::arg("progress"));
    m.def("uncertainty", &Run_uncertainty, py::arg("fixed"), py::arg("uncertain"), py::arg("samples"), py::arg("seed"),
          py::arg("sampling"), py::arg("at_pair"), py::arg("sensitivity"), py::arg("jobs"), py::arg("progress"));

    m.def(
        "calculation",
        [](unsigned jobs, const py::object& progress, const py::kwargs& settings) {
            return Run_calculation(Settings_of(settings), jobs, progress);
        },
        py::arg("jobs"), py::arg("progress"));

    // Input files, read and written as the programs read and write them:
    // the options by keyword (snake case), a whole number as an int, a word
    // and a model parameter as their texts, a sweep as (keyword, values).
    m.def("read_input", [](const std::string& path) {
        Input_reader reader;
        reader.program = "zantroc (Python)";
        reader.has_option = [](std::string_view name) { return Input_table_of(name) != ""; };
        reader.is_flag = [](std::string_view) { return false; };
        reader.tables = {"settings", "parameters", "sweep", "search", "output"};
        auto read = Read_input_file(path, reader);
        if (!read) throw py::value_error(read.error());
        // The search's options checked as zantroc-optimize checks them, each
        // named by its place; the varied settings in optimize()'s forms.
        Optimize_problem search;
        std::optional<std::string> objective_at;  // the place of the first objective
        bool minimized = false;                   // an objective to minimize is given
        auto search_usage = [](const Input_argument& a, const std::string& error) {
            return py::value_error(a.place + ": " + error);
        };
        auto varied = [&search](std::string_view name) -> py::object {
            for (std::size_t d = 0; d < Coordinates.size(); ++d)
                if (name == Coordinates[d].name) return py::make_tuple((*search.ranges[d])[0], (*search.ranges[d])[1]);
            if (name == "configuration") return py::cast(search.configurations);
            if (name == "scaling") return py::cast(search.scalings);
            for (const Parameter_axis& axis : search.parameter_axes)
                if (axis.option->name == name)
                    return axis.text.find(':') != std::string::npos ? py::object(py::str(axis.text)) : py::cast(axis.values);
            return py::none();
        };
        auto keyword = [](std::string name) {
            std::replace(name.begin(), name.end(), '-', '_');
            return name;
        };
        auto value_of = [](const Settings_option& o, const std::string& text) -> py::object {
            Settings_values v;
            if (!Take_option_value(o, text, v)) throw py::value_error("'" + text + "' is not a value of " + std::string(o.name));
            if (o.number) return py::int_(*(v.*o.number));
            return py::str(text);
        };
        py::list out;
        for (const Input_argument& a : *read) {
            if (a.option == "sweep") {
                Expected<Sweep_axis> axis = Parse_sweep_axis(a.value);
                if (!axis) throw py::value_error(a.place + ": " + axis.error());
                const Settings_option& o = *Find_settings_option(axis->name);
                if (const auto repeat = Repeated_value(o, axis->values))
                    throw py::value_error(a.place + ": option --sweep " + axis->name + ": '" + axis->text + "' " + *repeat);
                py::list values;
                for (const std::string& v : axis->values) values.append(value_of(o, v));
                out.append(py::make_tuple("sweep", keyword(axis->name), values));
            } else if (const Settings_option* o = Find_settings_option(a.option)) {
                out.append(py::make_tuple("setting", keyword(a.option), value_of(*o, a.value)));
            } else if (a.option == "vary") {
                if (auto taken = search.Take_vary(a.value); !taken) throw search_usage(a, taken.error());
                const std::string name = a.value.substr(0, a.value.find('='));
                out.append(py::make_tuple("vary", keyword(name), varied(name)));
            } else if (a.option == "maximize" || a.option == "minimize") {
                const bool maximize = a.option == "maximize";
                // optimize() takes a front's maximised objective first.
                if (minimized && maximize)
                    throw py::value_error(a.place + ": zantroc.optimize() takes the objective to maximize first: "
                                          "write maximize before minimize (" + *objective_at + ")");
                minimized = minimized || !maximize;
                auto taken = objective_at ? search.Take_second_objective(a.value, maximize)
                                          : search.Take_objective(a.value, maximize);
                if (!taken) throw search_usage(a, taken.error());
                objective_at = a.place;
                out.append(py::make_tuple("search", a.option, py::str(a.value)));
            } else if (a.option == "require") {
                if (auto taken = search.Take_require(a.value); !taken) throw search_usage(a, taken.error());
                out.append(py::make_tuple("require", "require", py::str(a.value)));
            } else if (a.option == "whole-reactor-limits" || a.option == "exhaustive") {
                out.append(py::make_tuple("search", keyword(a.option), py::bool_(true)));
            } else if (a.option == "jobs") {
                const auto v = Read_box_number(a.value);
                if (!v || *v < 0) throw py::value_error(a.place + ": jobs = " + a.value + " is not a whole number of 0 or more");
                out.append(py::make_tuple("setting", "jobs", py::int_(*v)));
            }
        }
        return out;
    }, py::arg("path"));
    // The rule of every list of values: one named twice, as the programs
    // name it ("names 5 and 5.0 twice"), or None.
    m.def("repeated_value", [](const std::string& option, const std::vector<std::string>& values) {
        const Settings_option* o = Find_settings_option(option);
        if (!o) throw py::value_error("'" + option + "' is not a setting's name");
        return Repeated_value(*o, values);
    }, py::arg("option"), py::arg("values"));
    // The options by name, a flag's value None.
    m.def("input_text", [](const std::vector<std::pair<std::string, std::optional<std::string>>>& options) {
        std::vector<Input_argument> args;
        for (const auto& [option, value] : options) {
            args.push_back({option, value.value_or("")});
            args.back().flag = !value;
        }
        return Input_file_text(args, "zantroc");
    }, py::arg("options"));
    // The search's texts checked as optimize() checks them (ValueError).
    m.def("check_search", [](const std::vector<std::string>& vary,
                             const std::vector<std::pair<std::string, bool>>& objectives,
                             const std::vector<std::string>& require) { (void)Search_problem(vary, objectives, require); },
          py::arg("vary"), py::arg("objectives"), py::arg("require"));
}
