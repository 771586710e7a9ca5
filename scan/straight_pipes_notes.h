// SPDX-License-Identifier: GPL-3.0-or-later
// What a user of the straight pipes' model may not expect: it uses no
// scaling law, and it admits every solved point whatever its wall loads and
// beta. Said once on standard error (a note), so that standard output stays
// what the model prints; Python gives the search's notes with its optimum.
#pragma once

#include <optional>
#include <string>

#include "model/solver.h"
#include "scan/run_settings.h"

namespace zantroc {

// The note of a scaling given for the straight pipes.
inline constexpr const char* Straight_pipes_scaling_note = "the straight pipes' model uses no scaling";

// The note of a best point of the straight pipes `settings` over a limit of
// the whole reactor: "the straight pipes' model applies no wall-load or beta
// limit; SHP 1.97e7 W/m^2 > 2e6" (each limit it is over); none when the
// settings are not the straight pipes' or the point is within every limit.
std::optional<std::string> Straight_pipes_limits_note(const Run_settings& settings, const Operating_point& best);

}  // namespace zantroc
