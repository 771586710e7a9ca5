// SPDX-License-Identifier: GPL-3.0-or-later
#include "uq/distribution.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include <boost/math/distributions/lognormal.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/triangular.hpp>

#include "io/argument_text.h"
#include "scan/decimal_text.h"

namespace zantroc {

namespace {

// Boost.Math reports a domain error by an exception; the arguments are
// checked before any call, so one would be a fault of this file.
using Policy = boost::math::policies::policy<>;

// Ties the word typed to its kind and to the number of arguments, which Parse_uncertain checks
// before it reads them. The word must match exactly, case included.
struct Form {
    std::string_view word;
    Distribution_kind kind;
    int arguments;
    const char* names;  // as the usage error names them
};
constexpr Form Forms[] = {
    {"uniform", Distribution_kind::Uniform, 2, "A,B"},
    {"normal", Distribution_kind::Normal, 2, "MEAN,SD"},
    {"lognormal", Distribution_kind::Lognormal, 2, "MEDIAN,FACTOR"},
    {"triangular", Distribution_kind::Triangular, 3, "A,MODE,B"},
};

// Strips spaces but not tabs. The result is a view into the caller's text, and a text of blanks
// alone becomes empty.
std::string_view Trim(std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
}

// A number of a distribution's list, blanks about it allowed, read as every
// program reads a decimal.
std::optional<double> Read_number(std::string_view t) { return Read_decimal(Trim(t)); }

bool In_range(double v, Parameter_range range) { return In_parameter_range(v, range); }

double Upper_bound(Parameter_range range) { return Range_ends(range).high; }

// The probability mass of the untruncated distribution below the range's
// lower end and up to its upper end.
template <class D>
std::pair<double, double> Mass_bounds(const D& d, Parameter_range range) {
    // A range without an upper end has all the remaining mass below it, so hi is 1 without asking
    // Boost. For normal(1,1) on values above 0, lo is 0.1587 and hi is 1.
    const Parameter_range_ends e = Range_ends(range);
    const double lo = boost::math::cdf(d, e.low);
    const double hi = std::isfinite(e.high) ? boost::math::cdf(d, e.high) : 1.0;
    return {lo, hi};
}

}  // namespace

// Turns a probability u into a value by inverting the distribution, so evenly spread u give values
// that follow it, and a larger u never gives a smaller value. Keep u strictly between 0 and 1:
// without an upper end, the normal and the lognormal have no finite value at 1.
double Distribution::Quantile(double u) const {
    const Parameter_range range = parameter->range;
    double x = 0;
    switch (kind) {
        case Distribution_kind::Uniform:
            // Needs no truncation, as both ends were checked against the range on parsing.
            // uniform(2,6) at u = 0.25 gives 3.
            x = a + u * (b - a);
            break;
        case Distribution_kind::Triangular:
            x = boost::math::quantile(boost::math::triangular_distribution<double, Policy>(a, b, c), u);
            break;
        case Distribution_kind::Normal: {
            const boost::math::normal_distribution<double, Policy> d(a, b);
            const auto [lo, hi] = Mass_bounds(d, range);
            // Squeezes u into the mass inside the range, which truncates without rejecting draws.
            // For normal(1,1) above 0, u = 0.5 becomes 0.1587 + 0.5 * 0.8413 = 0.5793, whose
            // quantile is about 1.20, a little above the untruncated median of 1.
            x = boost::math::quantile(d, lo + u * (hi - lo));
            break;
        }
        case Distribution_kind::Lognormal: {
            // Boost takes the mean and deviation of the logarithm, so the median and the factor go
            // in as logs. With lognormal(2,1.5), one deviation up is 3 and one down is about 1.33.
            const boost::math::lognormal_distribution<double, Policy> d(std::log(a), std::log(b));
            const auto [lo, hi] = Mass_bounds(d, range);
            x = boost::math::quantile(d, lo + u * (hi - lo));
            break;
        }
    }
    // The rounding of the quantile may land on an end the range excludes,
    // or just outside one it includes. Above an excluded 0 the nearest
    // double is subnormal, which no parameter takes: the smallest normal.
    const Parameter_range_ends e = Range_ends(range);
    // Written as !(x > low) for an excluded end, so that landing exactly on the end is corrected
    // too; an included end may be returned as it is.
    if (e.low_included ? x < e.low : !(x > e.low))
        x = e.low_included ? e.low : e.low == 0 ? std::numeric_limits<double>::min() : std::nextafter(e.low, 1.0);
    // An infinite upper end leaves x unchanged.
    return std::min(x, Upper_bound(range));
}

// The inverse of Quantile, with the same truncation: 0 up to the lower end of the range, 1 from
// its upper end on, and in between the share of the mass inside the range.
double Distribution::Cdf(double x) const {
    const Parameter_range range = parameter->range;
    const Parameter_range_ends e = Range_ends(range);
    if (!(x > e.low)) return 0;
    if (x >= Upper_bound(range)) return 1;
    switch (kind) {
        case Distribution_kind::Uniform:
            // The outer tests keep the result within 0 and 1, and a < b from parsing keeps the
            // divisor above zero.
            return x <= a ? 0 : x >= b ? 1 : (x - a) / (b - a);
        case Distribution_kind::Triangular: {
            if (x <= a) return 0;
            if (x >= c) return 1;
            return boost::math::cdf(boost::math::triangular_distribution<double, Policy>(a, b, c), x);
        }
        case Distribution_kind::Normal: {
            const boost::math::normal_distribution<double, Policy> d(a, b);
            const auto [lo, hi] = Mass_bounds(d, range);
            // Takes off the mass below the range and rescales by the mass inside it. With
            // normal(1,1) above 0, x = 1.2 gives (0.5793 - 0.1587) / 0.8413, about 0.5, which
            // undoes the example in Quantile.
            return (boost::math::cdf(d, x) - lo) / (hi - lo);
        }
        case Distribution_kind::Lognormal: {
            const boost::math::lognormal_distribution<double, Policy> d(std::log(a), std::log(b));
            const auto [lo, hi] = Mass_bounds(d, range);
            return (boost::math::cdf(d, x) - lo) / (hi - lo);
        }
    }
    return 0;
}

// Splits at the first equals sign, finds the parameter, then the form, then the numbers, and
// checks them last against that form's own rules. The first thing wrong is returned as a usage
// error that quotes what was typed.
Expected<Distribution> Parse_uncertain(std::string_view text) {
    const std::string prefix = "option --uncertain: ";
    const auto equals = text.find('=');
    if (equals == std::string_view::npos)
        return Usage_failure(prefix + "'" + Shown_argument(text) + "' is not NAME=DIST");
    const std::string_view name = text.substr(0, equals), dist = text.substr(equals + 1);
    const Model_parameter* p = Find_model_parameter(name);
    if (!p) return Usage_failure(prefix + "'" + Shown_argument(name) + "' is not a model parameter");
    const std::string where = prefix + p->name + ": ";
    const std::string shown = "'" + Shown_argument(dist) + "'";
    const auto open = dist.find('(');
    const Form* form = nullptr;
    if (open != std::string_view::npos)
        for (const Form& f : Forms)
            if (dist.substr(0, open) == f.word) form = &f;
    // A text without a bracket leaves form null and ends here, so below this line open is a real
    // position and the last character is the closing bracket.
    if (!form || dist.empty() || dist.back() != ')')
        return Usage_failure(where + shown +
                             " is not uniform(A,B), normal(MEAN,SD), lognormal(MEDIAN,FACTOR) or triangular(A,MODE,B)");
    std::vector<double> v;
    // Drops the word and both brackets: in "uniform(1,2)" open is 7 and the size 12, which leaves
    // the 3 characters "1,2".
    std::string_view list = dist.substr(open + 1, dist.size() - open - 2);
    for (;;) {
        const auto comma = list.find(',');
        const auto number = Read_number(list.substr(0, comma));
        if (!number) {
            const std::string_view typed = Trim(list.substr(0, comma));
            // A decimal that no double holds (1e-400 rounds to 0, 1e999 is infinite) is named as such,
            // in the words of every other reader of numbers.
            return Usage_failure(where + shown + ": '" + Shown_argument(typed) + "' " + Decimal_refusal(typed));
        }
        v.push_back(*number);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    // Checked before v[0] and v[1] are read, which needs at least two numbers.
    if (static_cast<int>(v.size()) != form->arguments)
        return Usage_failure(where + shown + ": " + std::string(form->word) + " takes " + form->names);
    auto outside = [&](double x) {
        return Usage_failure(where + shown + ": " + Shortest_text(x) + " is not " + Range_text(*p));
    };
    Distribution d;
    d.parameter = p;
    d.kind = form->kind;
    d.a = v[0], d.b = v[1], d.c = v.size() > 2 ? v[2] : 0;
    d.text = std::string(dist);
    switch (d.kind) {
        case Distribution_kind::Uniform:
            for (double x : v)
                if (!In_range(x, p->range)) return outside(x);
            if (!(d.a < d.b)) return Usage_failure(where + shown + ": A must be below B");
            break;
        case Distribution_kind::Triangular:
            for (double x : v)
                if (!In_range(x, p->range)) return outside(x);
            // MODE may sit on one end but not on both: triangular(1,1,3) is taken,
            // triangular(2,2,2) is refused for having no width.
            if (!(d.a <= d.b && d.b <= d.c && d.a < d.c))
                return Usage_failure(where + shown + ": A, MODE and B must rise, A below B");
            break;
        case Distribution_kind::Normal: {
            // The mean must lie in the range, while SD is a width and just has to be positive.
            if (!In_range(d.a, p->range)) return outside(d.a);
            if (!(d.b > 0)) return Usage_failure(where + shown + ": SD must be above 0");
            const boost::math::normal_distribution<double, Policy> n(d.a, d.b);
            const auto [lo, hi] = Mass_bounds(n, p->range);
            // Quantile and Cdf work with hi - lo, and Cdf divides by it. A mean inside the range
            // is not enough: on a range from 0 to 1, an SD of 1e10 leaves about 4e-11 of the mass.
            if (!(hi - lo > 1e-9)) return Usage_failure(where + shown + ": holds almost no probability in the range");
            break;
        }
        case Distribution_kind::Lognormal:
            if (!In_range(d.a, p->range)) return outside(d.a);
            // The log of FACTOR is the deviation given to Boost; at 1 it would be 0.
            if (!(d.b > 1)) return Usage_failure(where + shown + ": FACTOR must be above 1");
            break;
    }
    return d;
}

// Without a precision, to_chars writes the shortest decimal that reads back as the same double, so
// 0.1 shows as 0.1. A double needs at most 24 characters this way. No terminating zero is written,
// hence the string is built from the end pointer.
std::string Shortest_text(double v) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

}  // namespace zantroc
