/*
 * Turns option text into checked model parameters and answers questions about them, with one table
 * driving it all. Find_model_parameter picks a row by name, and the row's member pointer tells the
 * other functions which field of a Model_parameters to read, compare or write. Set_parameter
 * passes a text through three gates, syntax, conversion and range, and stores only after the last.
 * A double field and an extended field take separate paths throughout, so that neither is rounded
 * through the other's type.
 */
#include "scan/model_parameters.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace zantroc {

namespace {

using M = Model_parameters;

// A decimal number as the C locale writes one: an optional sign, digits with
// an optional point (at least one digit), an optional exponent.
bool Is_decimal(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    }
    // Counts digits on both sides of the point, so "5." and ".5" pass while "", "+" and "." fail.
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exponent;
        if (exponent == 0) return false;
    }
    // Anything left over, such as a blank or a unit after the number, makes the text invalid.
    return i == t.size();
}

// The number of a decimal text, rounded once to T; nullopt when it is beyond
// T's range (an overflow, or an underflow to 0 or a subnormal).
template <typename T>
std::optional<T> Read(std::string_view t) {
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);  // from_chars takes no plus sign
    T v{};
    // The general format would also take "inf" and "nan"; Set_parameter keeps those out by calling
    // Is_decimal first.
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool In_range(ext v, Parameter_range range) {
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // values.
    if (!(v > 0)) return false;
    return range == Parameter_range::Positive || v <= 1;
}

}  // namespace

// Each row sets exactly one of the two member pointers and leaves the other nullptr; the functions
// below test as_double to choose. A default stands both here as text and in the struct's
// initializer, so a change to one must be made to the other.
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
     Parameter_range::Positive},
    {"bend-ratio", "Rp", "radius r of the bends", "3", nullptr, &M::bend_ratio, Parameter_range::Positive},
    {"length-ratio", "pi Rp", "length L of the straight pipes", "30", nullptr, &M::length_ratio,
     Parameter_range::Positive},
};

const Model_parameter* Find_model_parameter(std::string_view name) {
    for (const Model_parameter& p : Model_parameter_table)
        if (name == p.name) return &p;
    return nullptr;
}

ext Parameter_value(const Model_parameters& m, const Model_parameter& p) {
    return p.as_double ? static_cast<ext>(m.*p.as_double) : m.*p.as_extended;
}

bool Is_default(const Model_parameters& m, const Model_parameter& p) {
    static const Model_parameters defaults;
    if (p.as_double) return std::memcmp(&(m.*p.as_double), &(defaults.*p.as_double), sizeof(double)) == 0;
    // An extended value fills 10 bytes of a larger storage slot, and the remaining bytes may
    // differ between equal values.
    return std::memcmp(&(m.*p.as_extended), &(defaults.*p.as_extended), 10) == 0;  // the 80 bits, not the padding
}

bool Set_parameter(Model_parameters& m, const Model_parameter& p, std::string_view text) {
    if (!Is_decimal(text)) return false;
    if (p.as_double) {
        // Read directly at the field's own type. An extended field read through a double would
        // miss its default: "0.2" as a double has other bits than 0.2L, and Is_default would
        // return false.
        const auto v = Read<double>(text);
        if (!v || !In_range(*v, p.range)) return false;
        m.*p.as_double = *v;
    } else {
        const auto v = Read<long double>(text);
        if (!v || !In_range(*v, p.range)) return false;
        m.*p.as_extended = *v;
    }
    return true;
}

std::string Range_text(Parameter_range range) {
    return range == Parameter_range::Positive ? "a decimal number above 0" : "a decimal number above 0 and at most 1";
}

}  // namespace zantroc
