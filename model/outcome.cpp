// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/outcome.h"

#include <string_view>

namespace zantroc {

namespace {

// Maps each solver outcome to its console line through a table indexed by the enumerator's value,
// with compile-time checks that the slowing-down lines follow the product table.
constexpr std::string_view Slowing_prefix = "There is a problem between about ";

// Indexed by Solver_outcome.
constexpr const char* Lines[Solver_outcome_count] = {
    nullptr,
    "There is a problem between about MT/Ef_DD_T_eV",
    "There is a problem between about MHe3/Ef_DD_He3_eV",
    "There is a problem between about Mp/Ef_DD_p_eV",
    "There is a problem between about Mp/Ef_DHe3_p_eV",
    "There is a problem between about MHe4/Ef_DD_He4_eV",
    "There is a problem between about MHe4/Ef_DHe3_He4_eV",
    "There is a problem between Pfusion and Pfusion_bis",
    "The calculation does not converge. No solution.",
};

// Each slowing-down line names its product as the product table does.
constexpr bool Lines_name_their_products() {
    for (int k = 0; k < Product_count; ++k) {
        const std::string_view line = Lines[static_cast<int>(Slowing_failure(k))];
        // Testing the prefix first also proves the line long enough for the next substr, which
        // throws when its start is past the end.
        if (line.substr(0, Slowing_prefix.size()) != Slowing_prefix) return false;
        if (line.substr(Slowing_prefix.size()) != Fusion_product_table[k].name) return false;
    }
    return true;
}
static_assert(Lines_name_their_products());
// Ties the last slowing-down enumerator to the last product, so adding one without the other stops
// the build.
static_assert(Failing_product(Solver_outcome::Slowing_He4_DHe3) == Product_count - 1);

}  // namespace

const char* Outcome_line(Solver_outcome o) {
    const auto i = static_cast<unsigned>(o);
    // A value outside the enumeration, such as 9, gives nullptr just as Closed does.
    return i < static_cast<unsigned>(Solver_outcome_count) ? Lines[i] : nullptr;
}

}  // namespace zantroc
