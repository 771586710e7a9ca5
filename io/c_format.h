// SPDX-License-Identifier: GPL-3.0-or-later
// printf's conversions as the C locale writes them, whatever LC_NUMERIC the
// process has: Qt's application object and a Python script that sets the
// user's locale make printf write a decimal comma, and the program's texts
// keep their point.
#pragma once

#include <string>

namespace zantroc {

std::string C_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zantroc
