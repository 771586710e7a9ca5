// The operating-point solver: relaxes the fast-deuteron energy until the power
// balance of the plasma closes.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string_view>

namespace zantroc {

struct Operating_point {
    bool Solved = false;
    double E_equi = 0;   // eV
    double Beta = 0;
    double Pfusion = 0;  // W/m^3
    double Pinput = 0;   // W/m^3
    double SHP = 0;      // W/m^2
    double SNP = 0;      // W/m^2
    double ne = 0, nT = 0, nHe3 = 0;  // m^-3
    double TDexpsp = 0, Tct = 0, TDexp = 0;  // s
    double PfnDDm3 = 0, PfnDTm3 = 0;  // W/m^3
};

inline constexpr const char* Line_not_converge = "The calculation does not converge. No solution.";

struct Solver_result {
    Operating_point point;
    // nullptr, or the one console line that the caller must write for this point.
    const char* failure_line = nullptr;
    unsigned evaluations = 0;    // evaluations of the power balance
    unsigned long long slowing_steps = 0;  // slowing-down steps over all evaluations
};

// Solves one point. E_inj is in units of 10 eV (the scan passes e x 1000).
// The model writes nothing: the failure line, if any, comes back in the result.
// A floating-point fault raises its Run_error.
Solver_result Reactor_operating_point(std::string_view Configuration, bool Bohm, double nD,
                                      double E_inj, double Rp, double B, double He3_ratio);

// Several points solved on the calling thread with the slowing-downs of their
// evaluations stepped together: each result, and each error, is exactly what
// Reactor_operating_point gives for that point alone.
struct Point_request {
    std::string_view Configuration;
    bool Bohm;
    double nD, E_inj, Rp, B, He3_ratio;
};
struct Point_solution {
    Solver_result result;
    std::exception_ptr error;  // the Run_error that ended the point, if any
};
inline constexpr int Max_points_together = 4;

// The points given by `next`, solved on the calling thread `together` at a
// time (at most Max_points_together), each handed to `done` with its tag as
// soon as it is solved, in any order. `next` is asked with `wait` true when no
// point is in hand: it may then wait for one, and false means there are no
// more. Asked with `wait` false, it must not wait, and false only means none
// for now.
using Next_point = std::function<bool(Point_request& request, std::uint64_t& tag, bool wait)>;
using Point_done = std::function<void(std::uint64_t tag, Point_solution&& solution)>;
void Reactor_operating_points_stream(int together, const Next_point& next, const Point_done& done);

// The n points of `req` (n at most Max_points_together), solved together.
void Reactor_operating_points(const Point_request* req, int n, Point_solution* out);

}  // namespace zantroc
