// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/model_parameters.h"

#include <cstring>
#include <limits>

#include "scan/decimal_text.h"

namespace zantroc {

namespace {

using M = Model_parameters;


}  // namespace

// Each row fills just one of the two member pointers, double or extended, and leaves the other
// nullptr; the functions below test as_double to pick the branch, so a row with neither would
// dereference a null member pointer. The default text repeats the member's initialiser in
// Model_parameters, so change both together. Fewer rows than Model_parameter_count would still
// compile, leaving null names for Find_model_parameter to compare.
const Model_parameter Model_parameter_table[Model_parameter_count] = {
    {"field", "T", "magnetic field B", "5", &M::field, nullptr, Parameter_range::Positive},
    {"heat-load-max", "W/m^2", "highest heat load SHP on the wall", "2e6", &M::heat_load_max, nullptr,
     Parameter_range::Positive},
    {"neutron-load-max", "W/m^2", "highest neutron load SNP on the wall", "2e6", &M::neutron_load_max,
     nullptr, Parameter_range::Positive},
    {"beta-max", "", "highest plasma beta", "0.5", &M::beta_max, nullptr, Parameter_range::Positive},
    {"thermal-efficiency", "", "thermal efficiency of the plant", "0.39", &M::thermal_efficiency, nullptr,
     Parameter_range::Share},
    {"conversion-efficiency", "", "efficiency of the conversion to electric power", "0.9", &M::conversion_efficiency,
     nullptr, Parameter_range::Share},
    {"recirculated-share", "", "share of the gross electric power fed back", "0.2", nullptr,
     &M::recirculated_share, Parameter_range::Share},
    {"injection-factor", "", "electric power per injected power", "1.25", nullptr, &M::injection_factor,
     Parameter_range::At_least_one, "an injector gives at most the power it takes"},
    {"bend-ratio", "Rp", "radius r of the bends", "3", nullptr, &M::bend_ratio, Parameter_range::At_least_one,
     "a bend's radius is at least the pipe's"},
    {"length-ratio", "pi Rp", "length L of the straight pipes", "30", nullptr, &M::length_ratio,
     Parameter_range::Positive},
};

Parameter_range_ends Range_ends(Parameter_range range) {
    switch (range) {
    case Parameter_range::Positive: return {0, false, std::numeric_limits<double>::infinity()};
    case Parameter_range::Share: return {0, false, 1};
    case Parameter_range::At_least_one: return {1, true, std::numeric_limits<double>::infinity()};
    }
    // Reached only by a value outside the enum: both ends are then 0 with the low one excluded, so
    // no number lies in the range.
    return {};
}

bool In_parameter_range(long double v, Parameter_range range) {
    const Parameter_range_ends e = Range_ends(range);
    // The high end is included, so a Share takes 1 but not 0. A NaN fails both comparisons and is
    // refused.
    return (e.low_included ? v >= e.low : v > e.low) && v <= e.high;
}

// The match is exact and case-sensitive; the pointer goes into the static table, so it stays valid
// and is not to be freed.
const Model_parameter* Find_model_parameter(std::string_view name) {
    for (const Model_parameter& p : Model_parameter_table)
        if (name == p.name) return &p;
    return nullptr;
}

ext Parameter_value(const Model_parameters& m, const Model_parameter& p) {
    return p.as_double ? static_cast<ext>(m.*p.as_double) : m.*p.as_extended;
}

bool Is_default(const Model_parameters& m, const Model_parameter& p) {
    // Compared with the initialisers in the struct, not with the table's default_text.
    static const Model_parameters defaults;
    if (p.as_double) return std::memcmp(&(m.*p.as_double), &(defaults.*p.as_double), sizeof(double)) == 0;
    return std::memcmp(&(m.*p.as_extended), &(defaults.*p.as_extended), 10) == 0;  // the 80 bits, not the padding
}

bool Set_parameter(Model_parameters& m, const Model_parameter& p, std::string_view text) {
    if (p.as_double) {
        const auto v = Read_decimal(text);
        if (!v || !In_parameter_range(*v, p.range)) return false;
        m.*p.as_double = *v;
    } else {
        // Read straight to extended: 0.2 taken through a double would differ from 0.2L in its low
        // bits, and Is_default would then deny that recirculated-share has its default.
        const auto v = Read_extended_decimal(text);
        if (!v || !In_parameter_range(*v, p.range)) return false;
        m.*p.as_extended = *v;
    }
    return true;
}

std::string Range_text(Parameter_range range) {
    switch (range) {
    case Parameter_range::Positive: return "a decimal number above 0";
    case Parameter_range::Share: return "a decimal number above 0 and at most 1";
    case Parameter_range::At_least_one: return "a decimal number of at least 1";
    }
    return "";
}

std::string Range_text(const Model_parameter& p) {
    std::string text = Range_text(p.range);
    if (p.why) text += std::string(" (") + p.why + ")";
    return text;
}

// Meant for a text Set_parameter has refused, as the range is not tested again here. For
// thermal-efficiency, 1.5 is held but too large, so the answer is "is not a decimal number above 0
// and at most 1".
std::string Parameter_refusal(const Model_parameter& p, std::string_view text) {
    // Uses the same reader as Set_parameter, since what can be held depends on the precision:
    // 1e400 is beyond a double but within extended.
    const bool held = p.as_double ? Read_decimal(text).has_value() : Read_extended_decimal(text).has_value();
    if (Is_decimal_text(text) && !held) return Decimal_refusal(text);
    return "is not " + Range_text(p);
}

}  // namespace zantroc
