// SPDX-License-Identifier: GPL-3.0-or-later
// One point's relaxation on E, driven one evaluation at a time, for the
// solver and the point scheduler.
#pragma once


#include "model/confinement.h"
#include "model/fp_env.h"
#include "model/slowing_down.h"
#include "model/solver.h"

namespace zantroc {

// Begin runs the confinement, the caller has the six slowing-downs done at
// (E, nD), End runs the rest of the evaluation and either ends the point or
// moves E. Checked, a floating-point fault raises its Run_error; unchecked,
// the caller looks at the flags after the call and, on a fault, repeats it
// checked on a copy of the task taken before it (Fp_checking).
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

    template <Fp_checking C = Fp_checking::Checked>
    void Begin();
    // The outcomes of the six slowing-downs, in the order of the products.
    template <Fp_checking C = Fp_checking::Checked>
    void End(const Slowing_outcome* s);
    void Close();
};

}  // namespace zantroc
