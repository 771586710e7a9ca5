// SPDX-License-Identifier: GPL-3.0-or-later
// The points of one run: its grid and the solver's arguments of each pair,
// taken from the run settings once, at the start of the run.
#pragma once

#include <cstdint>

#include "engine/point_scheduler.h"
#include "scan/run_settings.h"
#include "scan/scan_grid.h"

namespace zantroc {

class Run_points {
public:
    explicit Run_points(const Run_settings& settings);

    const Scan_grid& Grid() const { return grid_; }
    std::uint64_t Count() const { return grid_.Count(); }
    // The solver's arguments of point i.
    void Request(std::uint64_t i, Point_request& r) const;

private:
    Scan_grid grid_;
    // Read from the texts once.
    Plasma_configuration Configuration_;
    Scaling_law Scaling_;
};

}  // namespace zantroc
