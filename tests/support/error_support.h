// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a piece of code and tells which error, if any, ended it.
#pragma once

#include <string>

#include "model/errors.h"

namespace zantroc {

// The text of the Run_error that f raised, "" if none.
template <class F>
std::string Error_of(F f) {
    try {
        f();
    } catch (const Run_error& e) {
        return e.what();
    }
    return "";
}

}  // namespace zantroc
