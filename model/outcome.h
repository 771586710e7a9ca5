// SPDX-License-Identifier: GPL-3.0-or-later
// What became of one operating point in the solver, and the console line
// that says so.
#pragma once

#include <cstdint>

#include "model/constants.h"

namespace zantroc {

enum class Solver_outcome : std::uint8_t {
    Closed,            // the power balance closed: the point is solved
    // A fusion product did not slow down within the step cap; one value per
    // product, in the order of Fusion_product_table.
    Slowing_T,
    Slowing_He3,
    Slowing_p_DD,
    Slowing_p_DHe3,
    Slowing_He4_DT,
    Slowing_He4_DHe3,
    Pfusion_bis,       // the two sums of the fusion power disagree
    Not_converged      // the energy iteration did not converge
};

inline constexpr int Solver_outcome_count = 9;

// The outcome of product k (0 to 5) failing to slow down.
constexpr Solver_outcome Slowing_failure(int k) {
    return static_cast<Solver_outcome>(static_cast<int>(Solver_outcome::Slowing_T) + k);
}
constexpr bool Is_slowing_failure(Solver_outcome o) {
    return o >= Solver_outcome::Slowing_T && o <= Solver_outcome::Slowing_He4_DHe3;
}
// The index in Fusion_product_table of the product that failed; o must be a
// slowing-down failure.
constexpr int Failing_product(Solver_outcome o) {
    return static_cast<int>(o) - static_cast<int>(Solver_outcome::Slowing_T);
}

// The console line of an outcome; nullptr for Closed, which prints nothing.
const char* Outcome_line(Solver_outcome o);

}  // namespace zantroc
