// SPDX-License-Identifier: GPL-3.0-or-later
// The settings vocabulary: the table of the eight settings and the model's
// parameters (name, value, range, unit, quantity, help), the values given for
// them and the run settings built from those values. Every front end (the
// programs' command lines, the Python package) derives its names from this
// table; binding it to a command line is frame/command_line.h's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/argument_text.h"
#include "io/expected.h"
#include "model/errors.h"
#include "scan/model_parameters.h"
#include "scan/run_settings.h"

namespace zantroc {

// The values the settings options were given. An option not given leaves its
// setting at the start-up value.
struct Settings_values {
    std::optional<std::string> configuration;  // "WR" or "SP"
    std::optional<std::string> scaling;        // "Kovrizhnikh" or "Bohm"
    std::optional<std::int32_t> rp_dm, nd_min, nd_max, einj_min, einj_max, he3;
    // The model's parameters as given (decimal texts), in the order of
    // Model_parameter_table.
    std::array<std::optional<std::string>, Model_parameter_count> parameters{};
};

// One settings option. A number option reads its value as the dialog's box
// reads its text (Read_box_number); its range is checked only when the run
// settings are built, as a box's is when its number is taken. A word option
// takes one of its two words, exactly. A parameter option takes a decimal
// number in its model parameter's range, checked when it is read.
struct Settings_option {
    std::string_view name;        // without the dashes: "rp-dm"
    std::string_view value_name;  // in the help: "N", "X"; a word option's is its words (Value_name)
    std::string_view help;        // may hold line ends; a number option's range follows it in the help
    std::optional<std::int32_t> Settings_values::*number = nullptr;
    std::optional<std::string> Settings_values::*word = nullptr;
    std::array<std::string_view, 2> words{};
    // A number option: the operation that takes its value into the run
    // settings, and the values that the setting's field holds (min to max),
    // which are those it takes.
    void (*take)(Run_settings&, std::int32_t) = nullptr;
    std::int32_t min = 0, max = 0;
    // What the setting is and its unit ("pipe radius Rp", "dm"; no unit for
    // a word), as a plot's axis names it.
    std::string_view quantity{};
    std::string_view unit{};
    // A parameter option: the model parameter it sets.
    const Model_parameter* parameter = nullptr;
};

// Whether `values` holds a value for `option`, and that value as text (a
// number in decimal, a word, a parameter as given).
bool Is_given(const Settings_values& values, const Settings_option& option);
std::optional<std::string> Given_text(const Settings_values& values, const Settings_option& option);

// The lines that say which model parameters differ from their defaults in
// `values`, one per parameter in the table's order: "field = 6.5 T (default 5)".
std::vector<std::string> Changed_parameter_lines(const Settings_values& values);

// The value an option takes as its help names it: "N", "X", "WR|SP".
std::string Value_name(const Settings_option& option);

// The help of an option: its text, and for a number option its range,
// "pipe radius in dm (0 to 255)".
std::string Option_help(const Settings_option& option);

// A value that does not fit its setting, given to a number option: the
// model's range error (what() is its text, "Erreur de vérification
// d'étendue"), which also names the option, the value and the range.
class Settings_range_error : public Run_error {
public:
    Settings_range_error(const Run_error& error, const Settings_option& option, std::int32_t value)
        : Run_error(error), option_(&option), value_(value) {}
    const Settings_option& option() const { return *option_; }
    std::int32_t value() const { return value_; }
    // "--rp-dm 300 is out of range 0..255 (Erreur de vérification d'étendue.)"
    std::string Where() const;

private:
    const Settings_option* option_;
    std::int32_t value_;
};

// "--" and the option's name: how messages name an option.
std::string Option_text(std::string_view name);

// The eight settings and the model's parameters, in the order of the help.
std::span<const Settings_option> Settings_options();
// The option of that name (without the dashes), or nullptr.
const Settings_option* Find_settings_option(std::string_view name);
// The names of the configuration's and the scaling's options
// ("configuration", "scaling").
std::string_view Configuration_option_name();
std::string_view Scaling_option_name();

// Reads `text` as the value of `option` into `values`. When it is no such
// value, fails with the usage error's text, for example
// "option --rp-dm: 'x' is not a whole number", and changes nothing.
Expected<> Take_option_value(const Settings_option& option, std::string_view text, Settings_values& values);

// A list of values of `option` that names one value twice, as the option
// reads them (5 and 5.0 of a parameter, 7 and 07 of a whole number, a word
// exactly): "names 5 twice", "names 5 and 5.0 twice", of the first value in
// order that an earlier one equals; none when every value differs. Every list
// a program or Python takes is refused with it: a study or a search over
// such a list would make the same combination twice.
std::optional<std::string> Repeated_value(const Settings_option& option, const std::vector<std::string>& values);
// The run settings of `values`: the start-up settings, then the configuration,
// then the scaling, then the numbers as if each had been typed into its box
// (radius, nD min, nD max, E_inj min, E_inj max, He3), whatever their order
// on the command line. A number that does not fit its setting raises the
// range error (Settings_range_error, a Run_error).
Run_settings Build_run_settings(const Settings_values& values);

}  // namespace zantroc
