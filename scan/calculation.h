// SPDX-License-Identifier: GPL-3.0-or-later
// The Calculation command: the scan over both ranges of the run settings, the
// choice of the best point, and the final report.
#pragma once

#include <atomic>
#include <functional>

#include "io/console_writer.h"
#include "engine/batch_solver.h"
#include "scan/run_settings.h"
#include "scan/scan_loop.h"
#include "scan/scan_record.h"

namespace zantroc {

struct Calculation_control {
    // Threads that solve points; 0 means every core the process may use.
    unsigned jobs = 1;
    // Called after each density's lines have been written: densities done out
    // of all. Runs on the thread that called CalculationClick.
    std::function<void(unsigned done, unsigned total)> progress;
    // When it becomes true the run stops after the lines already written
    // (used when the window closes during a run). Nothing more is printed.
    const std::atomic<bool>* cancel = nullptr;
    // When set, the run starts it afresh and records every pair it handles,
    // in scan order (Scan_record). The output is the same with or without it.
    Scan_record* record = nullptr;
    // When set, told of every pair the run handles, in scan order, as it is
    // handled (after the record). It may end the run by throwing.
    Scan_observer* observer = nullptr;
    // When set, kept up to date with where the run stands: after an error,
    // the pair (or the report) at which it stopped.
    Scan_position* position = nullptr;
};

// One run: reads the settings once, prints the density lines, the solver's
// failure lines and the improvement lines through `out`, then the final report.
// The points are solved by `solver` (the model's own unless told otherwise) on
// a pool of control.jobs threads and taken in scan order, so the output is the
// same for any number of threads. An error (Run_error) ends the run where it
// arises; the lines already written stay written.
void CalculationClick(const Run_settings& settings, Text_writer& out, const Calculation_control& control = {},
                      const Batch_solver& solver = Model_solver());

}  // namespace zantroc
