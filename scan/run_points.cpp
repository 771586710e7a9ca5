// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/run_points.h"

namespace zantroc {

// Builds the solver's arguments for a pair from its index; grid_ must stay declared first, since
// the other two members are initialised from it.
Run_points::Run_points(const Run_settings& s)
    : grid_(s), Configuration_(grid_.Model_configuration()), Scaling_(grid_.Model_scaling()) {}

void Run_points::Request(std::uint64_t i, Point_request& r) const {
    const Scan_pair p = grid_.Pair(i);
    r = Point_request{Configuration_, Scaling_, p.nD, p.E_inj, grid_.Rp, grid_.model.field, grid_.He3_ratio};
}

}  // namespace zantroc
