// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/sweep_plot_data.h"

#include <cstdlib>
#include <limits>
#include <utility>

#include "scan/decimal_text.h"
#include "scan/run_settings.h"
#include "scan/settings_table.h"

namespace zantroc {

namespace {
// Turns the rows of a design study into plain data for its picture. Check validates the requested
// names first; the constructor then sizes the outcome and value arrays and labels the curves,
// relying on what Check accepted. Add places a row by splitting its combination number into one
// digit per setting, and Take hands the result over. The constructor and Add must number the
// curves alike, last setting fastest, or the labels would name the wrong curves.
constexpr double Not_a_number = std::numeric_limits<double>::quiet_NaN();
}  // namespace

namespace {

// The column of the outcome and the panels drawn when none are named.
constexpr std::string_view Outcome_column = "outcome";
constexpr std::string_view Edge_column = "edge";  // not empty for a best pair on its window's edge
// Used by both Check and the constructor, so that the panels checked are the ones built when none
// are named.
const std::vector<std::string> Default_panels = {"Q", "Pe_plant"};

// A result column counts as numeric when it has a unit; a pure number carries "ratio" for this.
bool Numeric(const Sweep_plot_column& c) { return !c.unit.empty(); }

// "m^-3" as a reader writes it: m⁻³.
std::string Superscripts(std::string_view unit) {
    std::string out;
    for (std::size_t i = 0; i < unit.size(); ++i) {
        if (unit[i] != '^') {
            out += unit[i];
            continue;
        }
        // Takes the sign and digits after the caret and drops the caret itself. In "m^-3" the
        // caret is at 1 and this loop stops at 4.
        for (++i; i < unit.size() && (unit[i] == '-' || (unit[i] >= '0' && unit[i] <= '9')); ++i) {
            static const char* const digits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
            out += unit[i] == '-' ? "⁻" : digits[unit[i] - '0'];
        }
        // The inner loop stops one past the exponent and the outer loop advances again; without
        // this step the character after the exponent would be lost, as the slash in "m^3/s".
        --i;
    }
    return out;
}

// The index found is also the setting's field in a row, since rows begin with the settings.
std::optional<std::size_t> Setting_index(const std::vector<Sweep_plot_setting>& settings, std::string_view name) {
    for (std::size_t k = 0; k < settings.size(); ++k)
        if (settings[k].name == name) return k;
    return std::nullopt;
}

// The index counts from the first result column; callers add the number of settings to get the
// field in a row.
std::optional<std::size_t> Result_index(const std::vector<Sweep_plot_column>& results, std::string_view name) {
    for (std::size_t k = 0; k < results.size(); ++k)
        if (results[k].name == name) return k;
    return std::nullopt;
}

// Needs arguments that Check has accepted: an unknown name would dereference an empty optional,
// and without a numeric setting the search would run past the end.
std::size_t X_axis(const std::vector<Sweep_plot_setting>& settings, std::string_view x) {
    if (!x.empty()) return *Setting_index(settings, x);
    std::size_t k = 0;
    while (!settings[k].numeric) ++k;
    return k;
}

std::string Setting_label(const Sweep_plot_setting& s) {
    return (s.quantity.empty() ? s.name : s.quantity) + (s.unit.empty() ? "" : " (" + Superscripts(s.unit) + ")");
}

}  // namespace

// Stores through scale, when given, the factor that makes the values fit the label: with "W" a
// value of 2.5e6 is drawn as 2.5 under "(MW)". The factor is reset to 1 first, so the caller gets
// a valid one for other units too.
std::string Sweep_plot_label(std::string_view name, std::string_view unit, double* scale) {
    if (scale) *scale = 1;
    // A pure number, or a count of what it names ("pairs"), bare.
    if (unit.empty() || unit == "ratio" || unit == name) return std::string(name);
    if (unit == "W") {
        if (scale) *scale = 1e-6;
        return std::string(name) + " (MW)";
    }
    return std::string(name) + " (" + Superscripts(unit) + ")";
}

Expected<> Sweep_plot_builder::Check(const std::vector<Sweep_plot_setting>& settings,
                                     const std::vector<Sweep_plot_column>& results, std::string_view x,
                                     const std::vector<std::string>& panels) {
    bool numeric = false;
    for (const Sweep_plot_setting& s : settings) numeric = numeric || s.numeric;
    if (!numeric) return Fail("--plot needs a numeric swept setting");
    if (!x.empty()) {
        const auto k = Setting_index(settings, x);
        if (!k || !settings[*k].numeric)
            return Fail("option --plot-x: '" + std::string(x) + "' is not a numeric swept setting");
    }
    if (panels.size() > Sweep_plot_panel_limit)
        return Fail("option --plot-y: at most " + std::to_string(Sweep_plot_panel_limit) + " columns");
    // The default panels are checked as well, so a study without one of those columns fails here
    // unless other panels are named.
    for (const std::string& p : panels.empty() ? Default_panels : panels) {
        const auto s = Setting_index(settings, p);
        const auto r = Result_index(results, p);
        if (!(s && settings[*s].numeric) && !(r && Numeric(results[*r])))
            return Fail("option --plot-y: '" + p + "' is not a numeric column of the study");
    }
    // The constructor dereferences this lookup without a test of its own.
    if (!Result_index(results, Outcome_column)) return Fail("the study has no outcome column");
    return {};
}

// The x axis is looked up in settings_, not in the parameter, which has been moved from by then;
// settings_ must therefore stay declared before x_axis_.
Sweep_plot_builder::Sweep_plot_builder(std::string title, std::vector<Sweep_plot_setting> settings,
                                       const std::vector<Sweep_plot_column>& results, std::string_view x,
                                       const std::vector<std::string>& panels, std::string_view fixed_configuration)
    : settings_(std::move(settings)), x_axis_(X_axis(settings_, x)) {
    const std::size_t n = settings_.size();
    outcome_field_ = n + *Result_index(results, Outcome_column);
    if (const auto e = Result_index(results, Edge_column)) edge_field_ = n + *e;
    plot_.title = std::move(title);
    const Sweep_plot_setting& xs = settings_[x_axis_];
    plot_.x_name = xs.name;
    plot_.x_label = Setting_label(xs);
    // Read as every program reads a decimal, whatever locale Qt has set.
    for (const std::string& v : xs.values) plot_.x.push_back(Read_decimal(v).value_or(Not_a_number));
    // One curve per combination of the settings off the x axis: with 2, 3 (on x) and 4 values
    // there are 8 curves of 3 points. The product stays 1 when only the x setting is swept.
    plot_.curves = 1;
    for (std::size_t k = 0; k < n; ++k)
        if (k != x_axis_) plot_.curves *= settings_[k].values.size();
    const std::size_t points = plot_.curves * plot_.x.size();
    // Points start as Missing, with NaN in the panels, so a combination whose row is not added
    // stays recognisable.
    plot_.outcomes.assign(points, Sweep_plot_outcome::Missing);
    for (const std::string& p : panels.empty() ? Default_panels : panels) {
        Sweep_plot_panel panel;
        panel.name = p;
        // The scale stays 1 for a swept setting; for a result column Sweep_plot_label sets it
        // along with the label.
        Source source{0, 1};
        if (const auto s = Setting_index(settings_, p)) {
            source.field = *s;
            panel.label = Setting_label(settings_[*s]);
        } else {
            const std::size_t r = *Result_index(results, p);
            source.field = n + r;
            panel.label = Sweep_plot_label(results[r].name, results[r].unit, &source.scale);
        }
        panel.values.assign(points, std::numeric_limits<float>::quiet_NaN());
        sources_.push_back(source);
        plot_.panels.push_back(std::move(panel));
    }
    // The labels of the curves that can be listed: the other settings'
    // values, the first setting slowest; a curve of the straight pipes
    // without its scaling, which their model does not use.
    const auto configuration = Setting_index(settings_, Configuration_option_name());
    const auto scaling = Setting_index(settings_, Scaling_option_name());
    for (std::size_t c = 0; c < plot_.curves && c < Sweep_plot_legend_limit; ++c) {
        std::string label;
        std::size_t rest = c;
        std::vector<std::size_t> digit(n, 0);
        // Splits the curve number into the settings' digits, the inverse of the sum in Add. With
        // 2, 3 (on x) and 4 values, curve 5 gives digit 5 % 4 = 1 for the last setting and 1 for
        // the first.
        for (std::size_t k = n; k-- > 0;) {
            if (k == x_axis_) continue;
            digit[k] = rest % settings_[k].values.size();
            rest /= settings_[k].values.size();
        }
        const std::string_view named =
            configuration ? std::string_view(settings_[*configuration].values[digit[*configuration]]) : fixed_configuration;
        // Holds only while the scaling is swept, as otherwise there is no scaling in the label to
        // leave out.
        const bool pipes = scaling && Configuration_named(named) == Plasma_configuration::Straight_pipes;
        for (std::size_t k = 0; k < n; ++k)
            if (k != x_axis_ && !(pipes && k == *scaling))
                label += (label.empty() ? "" : ", ") + settings_[k].name + "=" + settings_[k].values[digit[k]];
        // The label is still empty when the scaling is the only setting besides x; the text then
        // has to stand by itself.
        if (pipes) label = label.empty() ? "the straight pipes (their model uses no scaling)" : label + std::string(Sweep_plot_pipes_note);
        plot_.labels.push_back(std::move(label));
    }
}

void Sweep_plot_builder::Add(std::uint64_t combination, const std::vector<std::string>& fields) {
    // The combination's digits, the last setting fastest: the x digit, and
    // the curve as the number the other digits make.
    std::uint64_t rest = combination, curve = 0, weight = 1, x = 0;
    // With 2, 3 (on x) and 4 values, combination 17 gives the digits 1, 1 and 1 from the last
    // setting back: the curve is 1 + 1 * 4 = 5, x is 1, and the point is 5 * 3 + 1 = 16. Each
    // setting needs at least one value, as its size is the divisor.
    for (std::size_t k = settings_.size(); k-- > 0;) {
        const std::uint64_t size = settings_[k].values.size();
        const std::uint64_t d = rest % size;
        rest /= size;
        if (k == x_axis_) {
            x = d;
        } else {
            curve += d * weight;
            weight *= size;
        }
    }
    const std::size_t at = static_cast<std::size_t>(curve * plot_.x.size() + x);
    // A row too short to hold the outcome is ignored, and its point stays Missing.
    if (at >= plot_.outcomes.size() || fields.size() <= outcome_field_) return;
    const std::string& outcome = fields[outcome_field_];
    const bool edge = edge_field_ && *edge_field_ < fields.size() && !fields[*edge_field_].empty();
    // Text other than the two known words counts as an error. The edge matters only for a
    // solution.
    plot_.outcomes[at] = outcome == "solution"      ? (edge ? Sweep_plot_outcome::Solution_on_edge : Sweep_plot_outcome::Solution)
                         : outcome == "no_solution" ? Sweep_plot_outcome::No_solution
                                                    : Sweep_plot_outcome::Error;
    for (std::size_t p = 0; p < sources_.size(); ++p) {
        // An absent or empty field leaves the panel's NaN in place; text that does not read as a
        // decimal gives NaN as well, which the scale does not change.
        if (sources_[p].field >= fields.size() || fields[sources_[p].field].empty()) continue;
        const double v = Read_decimal(fields[sources_[p].field]).value_or(Not_a_number) * sources_[p].scale;
        plot_.panels[p].values[at] = static_cast<float>(v);
    }
}

// Moves the data out, so it is to be called once, after the last Add.
Sweep_plot Sweep_plot_builder::Take() { return std::move(plot_); }

}  // namespace zantroc
