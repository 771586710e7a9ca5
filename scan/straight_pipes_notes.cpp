// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/straight_pipes_notes.h"

#include <cstdio>

#include "io/c_format.h"

namespace zantroc {

namespace {

// Three significant digits, the exponent without its plus sign and leading
// zeros: 1.97e7, 2e6, 0.62.
std::string Short_number(double v) {
    // For 1.97e7 the format gives "1.97e+07": the part from 'e' on is rebuilt as "e7". A value
    // printed without an exponent, such as "0.62", is returned as it is.
    std::string s = C_format("%.3g", v);
    const std::size_t e = s.find('e');
    if (e == std::string::npos) return s;
    std::string exponent = s.substr(e + 1);
    const bool negative = exponent[0] == '-';
    // The sign goes together with the zeros, so "-05" becomes "5"; that is why it is read into
    // `negative` first and put back below.
    exponent.erase(0, exponent.find_first_not_of("+-0"));
    return s.substr(0, e + 1) + (negative ? "-" : "") + (exponent.empty() ? "0" : exponent);
}

}  // namespace

std::optional<std::string> Straight_pipes_limits_note(const Run_settings& settings, const Operating_point& best) {
    if (Configuration_named(settings.Configuration) != Plasma_configuration::Straight_pipes) return std::nullopt;
    const Model_parameters& m = settings.model;
    std::string over;
    auto check = [&over](const char* name, double value, double limit, const char* unit) {
        // A value equal to its limit is within it, and a value that is not a number compares false
        // and so adds nothing.
        if (!(value > limit)) return;
        over += (over.empty() ? "" : ", ") + std::string(name) + " " + Short_number(value) + unit + " > " +
                Short_number(limit);
    };
    check("SHP", best.SHP, m.heat_load_max, " W/m^2");
    check("SNP", best.SNP, m.neutron_load_max, " W/m^2");
    check("Beta", best.Beta, m.beta_max, "");
    if (over.empty()) return std::nullopt;
    return "the straight pipes' model applies no wall-load or beta limit; " + over;
}

}  // namespace zantroc
