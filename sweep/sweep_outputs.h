// SPDX-License-Identifier: GPL-3.0-or-later
// What zantroc-sweep writes: the CSV (a study file, or through the frame's
// output bundle to standard output or to a device) and the plot, prepared and
// checked before the first point, fed a row at a time and finished together.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/output_bundle.h"
#include "io/expected.h"
#include "scan/settings_table.h"
#include "study/axes.h"
#include "study/sweep_engine.h"

namespace zantroc {

struct Sweep_options {
    Settings_values fixed;
    std::vector<Sweep_axis> axes;
    // The last axes that are model parameters fixed off their defaults, one
    // value each: columns of the study, recorded as the options typed.
    std::size_t fixed_columns = 0;
    unsigned jobs = 0;
    Output_bundle::Asked out;         // the CSV (none: standard output), the plot, the progress line
    std::string plot_x;               // "" for the first numeric swept setting
    std::vector<std::string> plot_y;  // none for Q and Pe_plant
    bool resume = false;

    // The CSV's name, "-" for standard output.
    std::string Csv() const { return out.csv.value_or("-"); }
};

class Sweep_outputs {
public:
    // Opens the CSV and the plot for the study of `o` (`combinations` in all),
    // `version` the program's. Everything that could fail at the end is
    // checked here: the files, the map module, the plot's Qt platform.
    // The usage error of a plot that cannot be drawn from the study's
    // columns (--plot-x, --plot-y).
    static Expected<> Check_plot(const Sweep_options& o);

    static Expected<std::unique_ptr<Sweep_outputs>> Open(const Sweep_options& o, std::uint64_t combinations,
                                                         const char* version);
    ~Sweep_outputs();

    // The first combination still to compute.
    std::uint64_t First() const { return first_; }
    // Writes combination c's row.
    Expected<> Row(std::uint64_t c, const Combination_result& r);
    // The progress line, nullptr when none is drawn.
    Progress_line* Progress();
    // Completes the files.
    Expected<> Finish();

private:
    explicit Sweep_outputs(const Sweep_options& o);
    Expected<> Open_files(std::uint64_t combinations, const char* version);


    struct Parts;
    const Sweep_options& o_;
    std::unique_ptr<Parts> parts_;
    std::uint64_t first_ = 0;
};

}  // namespace zantroc
