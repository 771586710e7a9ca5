// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/settings_table.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <stdexcept>
#include <vector>

#include "io/argument_text.h"
#include "scan/box_number.h"
#include "scan/decimal_text.h"

namespace zantroc {

namespace {

using V = Settings_values;

// The values a setting's field holds: those its option takes.
template <typename Field>
constexpr std::int32_t Field_max(Field Run_settings::*) {
    // The limit follows the field's type: an unsigned 8-bit field gives 255, and widening the
    // field widens the option's range and its help with it.
    return std::numeric_limits<Field>::max();
}
static_assert(std::numeric_limits<decltype(Run_settings::Rp_dm)>::min() == 0, "the fields are unsigned");

// The number options are applied in the order of this table; the model's
// parameters follow the settings.
const std::vector<Settings_option> Table = [] {
    std::vector<Settings_option> t = {

    {"rp-dm", "N", "pipe radius in dm", &V::rp_dm, nullptr, {}, Take_radius, 0, Field_max(&Run_settings::Rp_dm),
     "pipe radius Rp", "dm"},
    {"configuration", "", "WR (whole reactor: E_inj 30 to 70) or\nSP (straight pipes only: E_inj 250 to 300)",
     nullptr, &V::configuration, {Whole_reactor_word, Straight_pipes_word}, nullptr, 0, 0, "configuration", ""},
    {"scaling", "", "the confinement scaling", nullptr, &V::scaling, {Kovrizhnikh_word, Bohm_word},
     nullptr, 0, 0, "confinement scaling", ""},
    {"nd-min", "N", "lowest density, in 1e19 m^-3", &V::nd_min, nullptr, {}, Take_min_nD, 0,
     Field_max(&Run_settings::min_nD), "lowest density nD", "1e19 m^-3"},
    {"nd-max", "N", "highest density, in 1e19 m^-3", &V::nd_max, nullptr, {}, Take_max_nD, 0,
     Field_max(&Run_settings::max_nD), "highest density nD", "1e19 m^-3"},
    {"einj-min", "N", "lowest injection energy, in 10 keV", &V::einj_min, nullptr, {}, Take_min_E_inj, 0,
     Field_max(&Run_settings::min_E_inj), "lowest injection energy E_inj", "10 keV"},
    {"einj-max", "N", "highest injection energy, in 10 keV", &V::einj_max, nullptr, {}, Take_max_E_inj, 0,
     Field_max(&Run_settings::max_E_inj), "highest injection energy E_inj", "10 keV"},
    {"he3", "N", "He3 added, in thousandths of nD", &V::he3, nullptr, {}, Take_He3, 0, Field_max(&Run_settings::He3),
     "He3 addition", "thousandths of nD"},
    };
    for (const Model_parameter& p : Model_parameter_table) {
        Settings_option o{p.name, "X", p.quantity};
        o.quantity = p.quantity;
        o.unit = p.unit;
        // The pointer must be to the element of Model_parameter_table itself, hence the loop by
        // reference: other functions subtract the table's start from it to get the parameter's
        // index. number and word stay null, which is how the kinds of option are told apart.
        o.parameter = &p;
        t.push_back(o);
    }
    return t;
}();

}  // namespace

std::string Option_text(std::string_view name) { return "--" + std::string(name); }

std::span<const Settings_option> Settings_options() { return Table; }

// The pointer returned is into Table, which is constant, so it stays valid while the program runs.
const Settings_option* Find_settings_option(std::string_view name) {
    for (const Settings_option& o : Table)
        if (o.name == name) return &o;
    return nullptr;
}

namespace {
std::string_view Word_option_name(std::optional<std::string> Settings_values::*word) {
    for (const Settings_option& o : Table)
        if (o.word == word) return o.name;
    return {};
}
}  // namespace

std::string_view Configuration_option_name() { return Word_option_name(&Settings_values::configuration); }
std::string_view Scaling_option_name() { return Word_option_name(&Settings_values::scaling); }

// The kind of option is chosen by which pointer is set: parameter, then number, and otherwise a
// word. Each branch writes to values only after the text has been accepted.
Expected<> Take_option_value(const Settings_option& option, std::string_view text, Settings_values& values) {
    const std::string shown = "option " + Option_text(option.name) + ": '" + Shown_argument(text) + "'";
    if (option.parameter) {
        Model_parameters scratch;
        // The scratch model serves only to check the text. What is stored is the text itself,
        // which Build_run_settings reads again into the real model.
        if (!Set_parameter(scratch, *option.parameter, text))
            return Fail(shown + " " + Parameter_refusal(*option.parameter, text));
        values.parameters[static_cast<std::size_t>(option.parameter - Model_parameter_table)] = std::string(text);
        return {};
    }
    if (option.number) {
        const auto v = Read_box_number(text);
        if (!v) return Fail(shown + " is not a whole number");
        // No range check here: 300 for rp-dm is stored, and is refused only when
        // Build_run_settings applies it.
        values.*option.number = *v;
        return {};
    }
    for (std::string_view w : option.words) {
        if (text == w) {
            values.*option.word = std::string(w);
            return {};
        }
    }
    return Fail(shown + " is not " + std::string(option.words[0]) + " or " + std::string(option.words[1]));
}

// Sorts the values by what they mean, then looks for equal neighbours. For a parameter given 5, 7,
// 5.0, 5 the sorted positions are 0, 2, 3, 1; the pair (0, 2) is kept, and the answer is "names 5
// and 5.0 twice".
std::optional<std::string> Repeated_value(const Settings_option& option, const std::vector<std::string>& values) {
    // Each value's key as the option reads it (a text it does not read is
    // its own), sorted: equal values lie side by side, however long the list.
    using Key = std::tuple<bool, long double, std::string_view, std::size_t>;
    // A key is: read as a number or not, the number, the text, the position in the list. The
    // position comes last so that equal values keep their list order. The text is a view into
    // values, not a copy.
    std::vector<Key> keys;
    keys.reserve(values.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
        std::optional<long double> v;
        if (option.parameter) v = Read_extended_decimal(values[k]);
        else if (option.number)
            if (const auto n = Read_box_number(values[k])) v = *n;
        // A word option leaves v empty, so its values are compared by their text. A number's key
        // has an empty text, so that 7 and 07 compare equal.
        if (v) keys.emplace_back(true, *v, std::string_view{}, k);
        else keys.emplace_back(false, 0.0L, values[k], k);
    }
    std::sort(keys.begin(), keys.end());
    // Of each run of equal values, the second in order repeats the first:
    // the earliest such second is the one named.
    std::optional<std::pair<std::size_t, std::size_t>> named;  // (earlier, later)
    for (std::size_t k = 1; k < keys.size(); ++k) {
        const Key &a = keys[k - 1], &b = keys[k];
        // The position is left out of the comparison, since it differs between any two keys.
        if (std::get<0>(a) != std::get<0>(b) || std::get<1>(a) != std::get<1>(b) || std::get<2>(a) != std::get<2>(b))
            continue;
        if (k >= 2) {
            const Key& before = keys[k - 2];
            if (std::get<0>(before) == std::get<0>(a) && std::get<1>(before) == std::get<1>(a) &&
                std::get<2>(before) == std::get<2>(a))
                continue;  // a third or later of the run
        }
        // Runs come in order of value, not of position, so the earliest second must be searched
        // for. With 7, 5, 5, 7 the run of 5 gives (1, 2) and the run of 7 gives (0, 3); the 5 is
        // named because 2 comes before 3.
        if (!named || std::get<3>(b) < named->second) named = std::pair{std::get<3>(a), std::get<3>(b)};
    }
    if (!named) return std::nullopt;
    const std::string& first = values[named->first];
    const std::string& second = values[named->second];
    return "names " + Shown_argument(first) + (first == second ? "" : " and " + Shown_argument(second)) + " twice";
}

std::string Value_name(const Settings_option& o) {
    if (o.word) return std::string(o.words[0]) + "|" + std::string(o.words[1]);
    return std::string(o.value_name);
}

std::string Option_help(const Settings_option& o) {
    std::string help(o.help);
    if (o.number) help += " (" + std::to_string(o.min) + " to " + std::to_string(o.max) + ")";
    if (o.parameter) {
        // The unit is a C string; its first character is zero when the parameter has no unit.
        if (*o.parameter->unit) help += std::string(", ") + o.parameter->unit;
        const Parameter_range r = o.parameter->range;
        help += std::string("\n(default ") + o.parameter->default_text +
                (r == Parameter_range::Share          ? ", above 0, at most 1)"
                 : r == Parameter_range::At_least_one ? ", at least 1)"
                                                      : ", above 0)");
    }
    return help;
}

bool Is_given(const Settings_values& v, const Settings_option& o) { return Given_text(v, o).has_value(); }

// A number is written afresh from its value, so 07 comes back as 7, while a parameter comes back
// as it was typed. An option without a value gives nullopt in each branch.
std::optional<std::string> Given_text(const Settings_values& v, const Settings_option& o) {
    if (o.number && v.*o.number) return std::to_string(*(v.*o.number));
    if (o.word && v.*o.word) return *(v.*o.word);
    if (o.parameter) return v.parameters[static_cast<std::size_t>(o.parameter - Model_parameter_table)];
    return std::nullopt;
}

std::vector<std::string> Changed_parameter_lines(const Settings_values& v) {
    std::vector<std::string> lines;
    for (int k = 0; k < Model_parameter_count; ++k) {
        const Model_parameter& p = Model_parameter_table[k];
        const auto& text = v.parameters[static_cast<std::size_t>(k)];
        Model_parameters m;
        // The order of the tests matters: the text must exist before it is read, and Set_parameter
        // must have filled m before Is_default looks at it. The default is judged on the value
        // read, not on the spelling.
        if (!text || !Set_parameter(m, p, *text) || Is_default(m, p)) continue;
        lines.push_back(std::string(p.name) + " = " + *text + (*p.unit ? std::string(" ") + p.unit : "") +
                        " (default " + p.default_text + ")");
    }
    return lines;
}

std::string Settings_range_error::Where() const {
    return Option_text(option_->name) + " " + std::to_string(value_) + " is out of range " +
           std::to_string(option_->min) + ".." + std::to_string(option_->max) + " (" + what() + ".)";
}

Run_settings Build_run_settings(const Settings_values& v) {
    Run_settings s;
    Reset(s, nullptr);
    // The configuration and the scaling are applied before the numbers, so a number that was given
    // has the last word over anything they set.
    if (v.configuration) {
        if (Configuration_named(*v.configuration) == Plasma_configuration::Straight_pipes)
            Select_straight_pipes(s, nullptr);
        else Select_whole_reactor(s, nullptr);
    }
    if (v.scaling) Select_scaling(s, *v.scaling);
    // The numbers: radius, nD min, nD max, E_inj min, E_inj max, He3.
    for (const Settings_option& o : Table) {
        // A number not given is skipped and keeps what the steps above left in the settings.
        if (!o.number || !(v.*o.number)) continue;
        const std::int32_t value = *(v.*o.number);
        try {
            o.take(s, value);
        } catch (const Run_error& e) {
            // Only a range error gains the option's name and value; any other kind goes up
            // unchanged.
            if (e.kind() != Error_kind::Range) throw;
            // The error keeps a pointer to o, which is an element of Table because the loop goes
            // by reference. A copy would be gone by the time Where() read it.
            throw Settings_range_error(e, o, value);
        }
    }
    // The model's parameters, each checked when it was read.
    for (int k = 0; k < Model_parameter_count; ++k) {
        // Settings_values is a plain struct that can be filled without Take_option_value, so a
        // text that cannot be read still ends in an exception here.
        const auto& text = v.parameters[static_cast<std::size_t>(k)];
        if (text && !Set_parameter(s.model, Model_parameter_table[k], *text))
            throw std::invalid_argument("option --" + std::string(Model_parameter_table[k].name) + ": '" +
                                        Shown_argument(*text) + "' " + Parameter_refusal(Model_parameter_table[k], *text));
    }
    return s;
}

}  // namespace zantroc
