// SPDX-License-Identifier: GPL-3.0-or-later
// The model's technology parameters: the magnetic field, the limits of the
// whole reactor, the plant's efficiencies and the reactor's shape. They sit
// beside the run settings (the dialog keeps the model's values; the headless
// programs and Python may change them), each with its name, its unit, its
// default and the values it may take, and each held with the precision the
// model gives it: a double where the model takes a double, extended where it
// computes with an extended constant.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/xprec.h"

namespace zantroc {

struct Model_parameters {
    double field = 5.0;                  // B, T: the solver's and the confinement laws'
    double heat_load_max = 2e6;          // W/m^2: a whole-reactor point with a higher SHP breaks the limit
    double neutron_load_max = 2e6;       // W/m^2: the same for SNP
    double beta_max = 0.5;               // the same for Beta
    double thermal_efficiency = 0.39;    // their product (in extended) turns Poutput into Pe_gross
    double conversion_efficiency = 0.9;
    ext recirculated_share = 0.2L;       // of Pe_gross fed back into the plant; the rest, 1 - it, is net
    ext injection_factor = 1.25L;        // electric power per unit of injected power
    ext bend_ratio = 3.0L;               // the bends' radius r, in Rp
    ext length_ratio = 30.0L;            // the straight sections' length L, in pi Rp
};

// The values a parameter may take: above 0; above 0 and at most 1 (a share
// or an efficiency); at least 1 (a ratio that cannot fall below 1).
enum class Parameter_range { Positive, Share, At_least_one };

struct Model_parameter {
    const char* name;          // as an option names it, without the dashes
    const char* unit;          // "" for a pure number
    const char* quantity;      // what it is, as a help or a plot's axis names it
    const char* default_text;  // the default as a decimal, which reads back to its bits
    double Model_parameters::*as_double;  // the one of the two its precision gives
    ext Model_parameters::*as_extended;
    Parameter_range range;
    const char* why = nullptr;  // the reason for a range narrower than above 0, as a user reads it
};

inline constexpr int Model_parameter_count = 10;
extern const Model_parameter Model_parameter_table[Model_parameter_count];

// The parameter of that name, or nullptr.
const Model_parameter* Find_model_parameter(std::string_view name);

// The value of a parameter in `m`, in extended (exact for a double).
ext Parameter_value(const Model_parameters& m, const Model_parameter& p);
// True when `m` holds the parameter's default, to the bit.
bool Is_default(const Model_parameters& m, const Model_parameter& p);

// The ends of a range: its least value (0 excluded, or 1 included) and its
// greatest (1, or none: infinity); and whether a value lies in it.
struct Parameter_range_ends {
    double low = 0;
    bool low_included = false;
    double high = 0;
};
Parameter_range_ends Range_ends(Parameter_range range);
bool In_parameter_range(long double v, Parameter_range range);

// Reads `text` (a decimal number in the C locale, as Read_decimal reads one)
// into the parameter, rounded once to its precision. False, and `m` unchanged, when the text is no such
// number or the number is outside the parameter's range.
bool Set_parameter(Model_parameters& m, const Model_parameter& p, std::string_view text);

// "a decimal number above 0", "a decimal number above 0 and at most 1" or
// "a decimal number of at least 1"; for a parameter, with its reason:
// "a decimal number of at least 1 (a bend's radius is at least the pipe's)".
std::string Range_text(Parameter_range range);
std::string Range_text(const Model_parameter& p);

// Why the parameter does not take `text`, after the text in quotes: a
// decimal that the parameter's type cannot hold as every reader of numbers
// words it (Decimal_refusal), any other "is not " and its Range_text.
std::string Parameter_refusal(const Model_parameter& p, std::string_view text);

}  // namespace zantroc
