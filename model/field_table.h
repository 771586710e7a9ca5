// SPDX-License-Identifier: GPL-3.0-or-later
// A record's numbers as a table: each field's name (as the CSV files, the
// Python package and the messages between processes name it), its member and
// its unit. Whatever reads, writes, copies or compares a record's numbers goes
// through its table, so that a new field is added in one place.
#pragma once

#include <string_view>

namespace zantroc {

template <typename Record>
struct Field {
    const char* name;
    double Record::*member;
    const char* unit;  // SI as the model holds it ("W/m^3", "m", "s", "eV"); "ratio" for a pure number
};

// A column of a file or of a table of arrays: its name and its unit ("" for a
// text column such as an outcome's name).
struct Column {
    std::string_view name;
    std::string_view unit;
};

}  // namespace zantroc
