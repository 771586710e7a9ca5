// One point's relaxation on E, driven one evaluation at a time, for the
// solver and the point scheduler.
#pragma once


#include "model/confinement.h"
#include "model/slowing_down.h"
#include "model/solver.h"

namespace zantroc {

// Begin runs the confinement, the caller has the six slowing-downs done at
// (E, nD), End runs the rest of the evaluation and either ends the point or
// moves E. A floating-point fault raises its Run_error.
struct Point_task {
    Plasma_configuration Configuration;
    Scaling_law Scaling;
    double nD, E_inj_eV, Rp, B, He3_ratio;
    double E, ne;
    unsigned count = 0;
    Confinement c{};
    Solver_result res;
    bool done = false;

    Point_task(Plasma_configuration Configuration_, Scaling_law Scaling_, double nD_, double E_inj, double Rp_,
               double B_, double He3_ratio_);

    void Begin();
    // The outcomes of the six slowing-downs, in the order of the products.
    void End(const Slowing_outcome* s);
    void Close();
};

}  // namespace zantroc
