// SPDX-License-Identifier: GPL-3.0-or-later
// zantroc-column-units: prints the table of every column with its unit, as
// docs/studies.md (--markdown) or the man pages (--roff) hold it, for pasting there
// when a field table changes (test_column_units checks that they hold it).
#include <cstdio>
#include <cstring>

#include "study/column_units.h"

int main(int argc, char** argv) {
    const bool markdown = argc == 2 && std::strcmp(argv[1], "--markdown") == 0;
    const bool roff = argc == 2 && std::strcmp(argv[1], "--roff") == 0;
    if (!markdown && !roff) {
        std::fputs("usage: zantroc-column-units --markdown | --roff\n", stderr);
        return 2;
    }
    const std::string table = markdown ? zantroc::Column_units_markdown() : zantroc::Column_units_roff();
    return std::fputs(table.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}
