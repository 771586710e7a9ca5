// The best point of a run and the final report that ends every run.
#pragma once

#include <cstdint>

#include "io/console_writer.h"
#include "model/solver.h"

namespace zantroc {

// The best admitted point of a run so far. A run has a solution exactly when
// Q > 0: a point replaces the held one only with a strictly greater Q.
struct Best_solution {
    double Q = 0.0;
    double nD = 0.0;     // m^-3
    double E_inj = 0.0;  // the solver's argument, e x 1000 (10 eV)
    Operating_point point;  // E_equi .. PfnDTm3 as the solver returned them
};

// An extended value rounded to the nearest 64-bit integer, an exact half to
// the even neighbour. A value beyond the integer range is an invalid operation.
std::int64_t Round_to_integer(long double x);

// The plant quantities derived from the best point, each rounded to double
// when it is formed, in this order.
struct Plant_sizing {
    double Poutput, Pe_gross, Pe_injection, Pe_recirculated, Ye, Gpa;
    double r, W, L, H, Vreactor, Pe_plant;
};
Plant_sizing Size_plant(const Best_solution& best, double Rp);

// The improvement line printed when a point becomes the best.
void Write_improvement_line(Text_writer& out, const Best_solution& best);

// The final report: the no-solution line, or the full report of the best
// point with the sizing of the plant.
void Write_final_report(Text_writer& out, const Best_solution& best, double Rp);

}  // namespace zantroc
