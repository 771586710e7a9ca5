// SPDX-License-Identifier: GPL-3.0-or-later
// The two plasma models and the two confinement scalings of the whole
// reactor, as the model takes them.
#pragma once

#include <cstdint>

namespace zantroc {

enum class Plasma_configuration : std::uint8_t {
    Whole_reactor,  // the whole reactor, with a confinement scaling
    Straight_pipes  // straight pipes only: no scaling, no limit test
};

enum class Scaling_law : std::uint8_t { Kovrizhnikh, Bohm };

}  // namespace zantroc
