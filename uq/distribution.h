// SPDX-License-Identifier: GPL-3.0-or-later
// The distribution of an uncertain model parameter, as --uncertain
// NAME=DIST gives it: uniform(A,B), normal(MEAN,SD), lognormal(MEDIAN,FACTOR)
// or triangular(A,MODE,B). The normal and the lognormal are truncated to the
// parameter's range (above 0; at most 1 for a share; at least 1 for a
// ratio such as the injection factor); the uniform and the triangular must
// lie within it. A sample is drawn by the quantile function
// of a point of the unit interval (Boost.Math's quantiles), so that the
// points of a quasi-random sequence keep their spread.
#pragma once

#include <string>
#include <string_view>

#include "io/expected.h"
#include "scan/model_parameters.h"

namespace zantroc {

enum class Distribution_kind { Uniform, Normal, Lognormal, Triangular };

struct Distribution {
    const Model_parameter* parameter = nullptr;
    Distribution_kind kind = Distribution_kind::Uniform;
    // uniform: a, b; normal: mean, sd; lognormal: median, factor (the
    // geometric standard deviation: ln of it is the sd of ln x);
    // triangular: a, mode, b.
    double a = 0, b = 0, c = 0;
    std::string text;  // as given: "uniform(0.3,0.45)"

    // The value at probability u of the distribution (0 < u < 1), within the
    // parameter's range.
    double Quantile(double u) const;
    // The probability of a value at most x.
    double Cdf(double x) const;
};

// Reads "NAME=DIST". Fails with the usage error's text, naming the
// parameter, when NAME is no model parameter, DIST is no distribution, or a
// value lies outside the parameter's range:
// "option --uncertain: thermal-efficiency: uniform(0.3,1.2): 1.2 is not a
// decimal number above 0 and at most 1".
Expected<Distribution> Parse_uncertain(std::string_view text);

// The shortest decimal text that reads back to the same double.
std::string Shortest_text(double v);

}  // namespace zantroc
