// The Calculation command: the scan over both ranges, the limit test and the
// choice of the best point, then the final report.
#include "scan/calculation.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>

#include "model/errors.h"
#include "model/fp_env.h"
#include "model/point_scheduler.h"
#include "model/xprec.h"
#include "scan/point_pool.h"
#include "scan/report.h"

namespace zantroc {

namespace {

constexpr double Field_B = 5.0;        // T, the same for every point
constexpr int Points_in_hand = 3;      // points a thread solves together
constexpr std::uint64_t Max_threads = 256;
constexpr double Wall_load_limit = 2e6;  // W/m^2, heat and neutron loads
constexpr double Beta_limit = 0.5;

struct Scan_inputs {
    std::string_view Configuration;
    bool Bohm;
    double Rp;
    double He3_ratio;
};

// The first limit that a solved point breaks, in the order they are tested.
Broken_limit First_broken_limit(const Operating_point& p) {
    if (p.SHP > Wall_load_limit) return Broken_limit::SHP;
    if (p.SNP > Wall_load_limit) return Broken_limit::SNP;
    if (p.Beta > Beta_limit) return Broken_limit::Beta;
    return Broken_limit::None;
}

// Q of a point that the scan itself does not rank (one over a limit). The scan
// raises no error for such a point, so neither does this: a quotient that
// would fault (Pinput 0, an overflow) gives no Q and leaves no fault flag.
std::optional<double> Quiet_Q(const Operating_point& p) {
    // Every store checks the fault flags, so none is pending here; should one
    // be, it is left alone for the next check to raise, and no Q is made.
    if (Fp_flags() & Fp_fault_flags) return std::nullopt;
    const ext q = static_cast<ext>(p.Pfusion) / static_cast<ext>(p.Pinput);
    double d = To_double(q);
    asm volatile("" : "+m"(d));  // the rounding happens before the flags are read
    if (Fp_flags() & Fp_fault_flags) {
        Fp_clear();
        return std::nullopt;
    }
    if (!std::isfinite(d)) return std::nullopt;  // a NaN operand raises nothing
    return d;
}

void Start_record(Scan_record& record, const Run_settings& settings) {
    record.entries.clear();
    record.best.reset();
    record.finished = false;
    record.Configuration = settings.Configuration;
    record.Scaling = settings.Scaling;
    record.Rp = settings.Rp;
    record.He3_ratio = settings.He3_ratio;
    record.min_nD = settings.min_nD;
    record.max_nD = settings.max_nD;
    record.min_E_inj = settings.min_E_inj;
    record.max_E_inj = settings.max_E_inj;
}

bool Cancelled(const Calculation_control& control) {
    return control.cancel && control.cancel->load(std::memory_order_relaxed);
}

}  // namespace

void CalculationClick(const Run_settings& settings, Text_writer& out, const Calculation_control& control,
                      const Point_solver& solve) {
    Fp_clear();

    // The settings are read once, at the start of the run.
    const std::string Configuration = settings.Configuration;
    const Scan_inputs in{Configuration, settings.Scaling == "Bohm", settings.Rp, settings.He3_ratio};
    const bool Straight_pipes = Configuration == "SP";
    const int min_nD = settings.min_nD, max_nD = settings.max_nD;
    const int min_E_inj = settings.min_E_inj, max_E_inj = settings.max_E_inj;

    Scan_record* const record = control.record;
    if (record) Start_record(*record, settings);

    Best_solution best;  // Q = 0.0: no solution yet
    const unsigned total = max_nD >= min_nD ? static_cast<unsigned>(max_nD - min_nD + 1) : 0u;
    unsigned done = 0;

    // Solving a point touches nothing shared, so the points can be solved on
    // several threads in any order; their outcomes are taken here in scan order
    // (density, then energy), so the output is the same for any number of
    // threads. A point's error ends the run at that point: what was printed
    // before it stays, nothing of it or after it is printed, and the pool
    // stops and joins its threads as the error leaves this function.
    const std::uint64_t n_energies = max_E_inj >= min_E_inj ? static_cast<std::uint64_t>(max_E_inj - min_E_inj + 1) : 0u;
    const std::uint64_t n_points = n_energies * total;
    const unsigned jobs = control.jobs == 0 ? Available_cores() : control.jobs;
    // The solver's nD and E_inj arguments of point i: n x 1e19 and the
    // integer product e x 1000, both exact in double.
    auto arguments_of = [&](std::uint64_t i, double& nD, double& E_inj) {
        const int n = min_nD + static_cast<int>(i / n_energies);
        const int e = min_E_inj + static_cast<int>(i % n_energies);
        nD = Store(static_cast<ext>(n) * 1e19L);
        E_inj = static_cast<double>(Checked_mul(e, 1000));
    };
    auto solve_index = [&](std::uint64_t i) {
        Point_outcome o;
        try {
            double nD, E_inj;
            arguments_of(i, nD, E_inj);
            o.result = solve(in.Configuration, in.Bohm, nD, E_inj, in.Rp, Field_B, in.He3_ratio);
        } catch (...) {
            o.error = std::current_exception();
        }
        return o;
    };
    // The model's own solver keeps several points in hand on each thread and
    // steps their slowing-downs together (a thread of its own does it even
    // for one job); another solver takes one point at a time.
    const auto* const fn = solve.target<decltype(&Reactor_operating_point)>();
    const bool model_solver = fn && *fn == &Reactor_operating_point;
    // No more threads than points (nor than a sane number), and a window of
    // 64 points per thread, no larger than the scan.
    const unsigned threads =
        static_cast<unsigned>(std::min<std::uint64_t>({static_cast<std::uint64_t>(jobs), n_points, Max_threads}));
    const std::size_t window =
        static_cast<std::size_t>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(64ull * threads, n_points)));
    std::optional<Point_pool> pool;
    if (model_solver && n_points > 0) {
        pool.emplace(threads, n_points, window,
                     Point_pool::Stream_solve([&](const Point_pool::Next_index& next, const Point_pool::Deliver& deliver) {
                         Reactor_operating_points_stream(
                             Points_in_hand,
                             [&](Point_request& r, std::uint64_t& tag, bool wait) {
                                 if (!next(tag, wait)) return false;
                                 r = Point_request{in.Configuration, in.Bohm, 0.0, 0.0, in.Rp, Field_B, in.He3_ratio};
                                 arguments_of(tag, r.nD, r.E_inj);
                                 return true;
                             },
                             [&](std::uint64_t tag, Point_solution&& s) {
                                 deliver(tag, Point_outcome{std::move(s.result), s.error});
                             });
                     }));
    } else if (jobs > 1 && n_points > 1) {
        pool.emplace(threads, n_points, window, solve_index);
    }
    std::uint64_t index = 0;

    for (int n = min_nD; n <= max_nD; ++n) {
        if (Cancelled(control)) return;
        const double nD = Store(static_cast<ext>(n) * 1e19L);  // exact
        out.WriteText("nD=");
        out.WriteScientific(nD, 11);
        out.EndLine();

        for (int e = min_E_inj; e <= max_E_inj; ++e) {
            if (Cancelled(control)) return;
            // An integer product, exact in double.
            const double E_inj = static_cast<double>(Checked_mul(e, 1000));
            Point_outcome o = pool ? pool->Take(index) : solve_index(index);
            ++index;
            if (o.error) std::rethrow_exception(o.error);
            const Solver_result& r = o.result;
            if (r.failure_line) {
                out.WriteText(r.failure_line);
                out.EndLine();
            }
            // The pair's entry, added once the pair has been handled without error.
            Scan_entry entry;
            if (record) {
                entry.n = n;
                entry.e = e;
                entry.nD = nD;
                entry.E_inj = E_inj;
                entry.failure_line = r.failure_line;
            }
            if (!r.point.Solved) {
                if (record) {
                    entry.outcome = Outcome_of_failure(r.failure_line);
                    record->entries.push_back(entry);
                }
                continue;
            }
            if (!Straight_pipes) {
                const Broken_limit limit = First_broken_limit(r.point);
                if (limit != Broken_limit::None) {
                    if (record) {
                        entry.outcome = Pair_outcome::Over_limit;
                        entry.limit = limit;
                        entry.point = r.point;
                        if (const auto q = Quiet_Q(r.point)) {
                            entry.has_Q = true;
                            entry.Q = *q;
                        }
                        record->entries.push_back(entry);
                    }
                    continue;
                }
            }

            const double Q = Store(static_cast<ext>(r.point.Pfusion) / static_cast<ext>(r.point.Pinput));
            const bool improved = Q > best.Q;
            if (improved) {
                best.Q = Q;
                best.nD = nD;
                best.E_inj = E_inj;
                best.point = r.point;
                Write_improvement_line(out, best);
            }
            if (record) {
                entry.outcome = Pair_outcome::Admitted;
                entry.point = r.point;
                entry.has_Q = true;
                entry.Q = Q;
                if (improved) record->best = record->entries.size();
                record->entries.push_back(entry);
            }
        }
        ++done;
        if (control.progress) control.progress(done, total);
    }
    if (Cancelled(control)) return;
    Write_final_report(out, best, in.Rp);
    if (record) record->finished = true;
}

void CalculationClick(const Run_settings& settings, Text_writer& out, const Calculation_control& control) {
    CalculationClick(settings, out, control, Point_solver(&Reactor_operating_point));
}

}  // namespace zantroc
