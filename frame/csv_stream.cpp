// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/csv_stream.h"

#include "io/argument_text.h"

namespace zantroc {

// Turns each handled pair into one CSV row; both constructors put the header through out_, bound
// to own_ or the caller's writer, so own_ must be declared before out_.
Csv_stream::Csv_stream(int fd, std::string what) : own_(std::in_place, fd, Shown_argument(what)), out_(*own_) {
    out_.Put(Csv_header_line());
}

Csv_stream::Csv_stream(Csv_writer& out) : out_(out) { out_.Put(Csv_header_line()); }

void Csv_stream::Pair_handled(const Scan_pair& pair, const Solver_result& result, const Pair_verdict& verdict) {
    out_.Put(Csv_row(Entry_of(pair, result, verdict)));
}

void Csv_stream::Flush() { out_.Flush(); }

}  // namespace zantroc
