// SPDX-License-Identifier: GPL-3.0-or-later
// What the picture of a design study shows (map/sweep_plot.h draws it): one
// or more panels, each a numeric column of the study's rows against one
// numeric swept setting, one curve per combination of the other swept
// settings. Plain data, no Qt: the sweep program gathers it during its run,
// a few numbers a row, so that a study of a million combinations keeps a
// few megabytes for its picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/expected.h"

namespace zantroc {

// A solution on the edge: its best pair lies on the edge of the window of
// pairs searched, so that the best may lie beyond it.
enum class Sweep_plot_outcome : unsigned char { Missing, Solution, Solution_on_edge, No_solution, Error };

struct Sweep_plot_panel {
    std::string name;   // the column, "Pe_plant"
    std::string label;  // its axis label with the unit drawn, "Pe_plant (MW)"
    // The values drawn (the column's times its unit's scale: W become MW),
    // curve after curve, x after x: [curve * x.size() + k]; NaN where none.
    std::vector<float> values;
};

struct Sweep_plot {
    std::string title;    // the study, as the command line gives it
    std::string x_name;   // the swept setting, "rp-dm"
    std::string x_label;  // "pipe radius Rp (dm)"
    std::vector<double> x;  // the setting's values, in the sweep's order
    std::size_t curves = 0;
    // The labels of the curves that can be listed, "scaling=Bohm" ("" when
    // nothing else is swept); at most Sweep_plot_legend_limit of them. A
    // curve of the straight pipes while the scaling is swept names no
    // scaling and ends in Sweep_plot_pipes_note ("configuration=SP (the
    // straight pipes' model uses no scaling)"); the curves of one label that
    // coincide are drawn and listed as one.
    std::vector<std::string> labels;
    std::vector<Sweep_plot_outcome> outcomes;  // [curve * x.size() + k]
    std::vector<Sweep_plot_panel> panels;
};

inline constexpr std::string_view Sweep_plot_pipes_note = " (the straight pipes' model uses no scaling)";

// Curves told apart by colour, marker and dash, each listed in the legend;
// more are drawn in the same styles again, the legend listing the first few
// of them and counting the rest, so that it leaves the panels their room.
inline constexpr std::size_t Sweep_plot_legend_limit = 40;
inline constexpr std::size_t Sweep_plot_listed_beyond_limit = 10;

// Panels one above the other, each tall enough to read.
inline constexpr std::size_t Sweep_plot_panel_limit = 6;

inline constexpr int Sweep_plot_width = 1000;
inline constexpr int Sweep_plot_height = 900;

// A column of the study's rows: its name and unit as the model's tables give
// them ("W/m^3", "ratio" for a pure number, "" for a text column).
struct Sweep_plot_column {
    std::string name;
    std::string unit;
};

// A swept setting: its column, what it is ("pipe radius Rp"), its unit
// ("dm") and its values as the rows give them.
struct Sweep_plot_setting {
    std::string name;
    std::string quantity;
    std::string unit;
    bool numeric = true;
    std::vector<std::string> values;
};

// Gathers a study's picture row by row. The study's rows are the Cartesian
// product of the swept settings, the first slowest, each row the settings'
// values followed by the result columns.
class Sweep_plot_builder {
public:
    // x: the swept setting along the x axis ("" for the first numeric one);
    // panels: the columns drawn, one panel each (none: Q and Pe_plant).
    // Fails with the text of the usage error when a name is not one that can
    // be drawn there.
    static Expected<> Check(const std::vector<Sweep_plot_setting>& settings,
                                            const std::vector<Sweep_plot_column>& results, std::string_view x,
                                            const std::vector<std::string>& panels);

    // After Check has accepted the same arguments. fixed_configuration: the
    // configuration's word when it is not swept ("" for the default).
    Sweep_plot_builder(std::string title, std::vector<Sweep_plot_setting> settings,
                       const std::vector<Sweep_plot_column>& results, std::string_view x,
                       const std::vector<std::string>& panels, std::string_view fixed_configuration = {});

    // The row of combination `combination` (counted from 0 over the study):
    // its fields as the CSV holds them.
    void Add(std::uint64_t combination, const std::vector<std::string>& fields);

    // The picture of the rows added.
    Sweep_plot Take();

private:
    struct Source {
        std::size_t field;  // in a row
        double scale;
    };
    std::vector<Sweep_plot_setting> settings_;
    std::size_t x_axis_ = 0;
    std::size_t outcome_field_ = 0;
    std::optional<std::size_t> edge_field_;
    std::vector<Source> sources_;
    Sweep_plot plot_;
};

// A column's label with its unit as the picture shows it, and the factor its
// values are drawn at: W as MW, a pure number without unit.
std::string Sweep_plot_label(std::string_view name, std::string_view unit, double* scale = nullptr);

}  // namespace zantroc
