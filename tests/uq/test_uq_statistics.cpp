// SPDX-License-Identifier: GPL-3.0-or-later
// The statistics of an uncertain design against results known in closed
// form: Sobol' indices of the Ishigami function, of a linear model and of a
// product through the design and estimator the program uses; the sampled
// values against their distributions; quantiles and the Wilson interval
// from their definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "uq/distribution.h"
#include "uq/sampling.h"
#include "uq/statistics.h"

namespace zantroc {
namespace {

constexpr double pi = std::numbers::pi;

// The values of f over the design's rows, in its order.
std::vector<double> Evaluate(const Saltelli_design& d, const std::function<double(const double*)>& f) {
    std::vector<double> v(d.Rows());
    for (std::size_t r = 0; r < d.Rows(); ++r) v[r] = f(d.Row(r));
    return v;
}

struct Known_index {
    double S, T;
};

void Expect_within_intervals(const Sobol_indices& found, const std::vector<Known_index>& known) {
    ASSERT_EQ(found.inputs.size(), known.size());
    for (std::size_t i = 0; i < known.size(); ++i) {
        const Sobol_index& x = found.inputs[i];
        EXPECT_LE(x.S_low, known[i].S) << "S of input " << i << ": " << x.S;
        EXPECT_GE(x.S_high, known[i].S) << "S of input " << i << ": " << x.S;
        EXPECT_LE(x.T_low, known[i].T) << "T of input " << i << ": " << x.T;
        EXPECT_GE(x.T_high, known[i].T) << "T of input " << i << ": " << x.T;
        // An interval that holds everything would pass too.
        EXPECT_LT(x.S_high - x.S_low, 0.15) << "input " << i;
        EXPECT_LT(x.T_high - x.T_low, 0.15) << "input " << i;
    }
}

// f = sin x1 + a sin^2 x2 + b x3^4 sin x1 on (-pi, pi)^3, a = 7, b = 0.1:
// V1 = (1 + b pi^4 / 5)^2 / 2, V2 = a^2 / 8, V13 = 8 b^2 pi^8 / 225 and
// V = a^2 / 8 + b pi^4 / 5 + b^2 pi^8 / 18 + 1 / 2 (Ishigami and Homma 1990;
// S = 0.3139, 0.4424, 0; T = 0.5576, 0.4424, 0.2437).
TEST(SobolIndices, IshigamiPublishedIndicesLieWithinTheBootstrapIntervals) {
    const double a = 7, b = 0.1, pi4 = std::pow(pi, 4), pi8 = std::pow(pi, 8);
    const double V = a * a / 8 + b * pi4 / 5 + b * b * pi8 / 18 + 0.5;
    const double V1 = 0.5 * (1 + b * pi4 / 5) * (1 + b * pi4 / 5), V2 = a * a / 8, V13 = 8 * b * b * pi8 / 225;
    const std::vector<Known_index> known{{V1 / V, (V1 + V13) / V}, {V2 / V, V2 / V}, {0, V13 / V}};
    EXPECT_NEAR(known[0].S, 0.3139, 1e-4);
    EXPECT_NEAR(known[2].T, 0.2437, 1e-4);
    const std::size_t n = 8192;
    const Saltelli_design d = Make_saltelli_design(Sampling::Sobol, 12345, 3, n);
    ASSERT_EQ(d.Rows(), n * 5);
    const auto values = Evaluate(d, [&](const double* u) {
        const double x1 = -pi + 2 * pi * u[0], x2 = -pi + 2 * pi * u[1], x3 = -pi + 2 * pi * u[2];
        return std::sin(x1) + a * std::sin(x2) * std::sin(x2) + b * std::pow(x3, 4) * std::sin(x1);
    });
    const Sobol_indices found = Estimate_sobol_indices(values, 3, n, 99);
    EXPECT_EQ(found.rows, n);
    EXPECT_NEAR(found.variance, V, 0.02 * V);
    Expect_within_intervals(found, known);
}

// Y = c1 X1 - c2 X2 with uniform inputs drawn through the distributions of
// two parameters, as Pe_plant is linear at a fixed pair in the thermal
// efficiency and the injection factor: S_i = T_i = c_i^2 Var X_i / sum.
TEST(SobolIndices, LinearModelIndicesFollowFromTheVariances) {
    const auto eta = Parse_uncertain("thermal-efficiency=uniform(0.3,0.45)");
    const auto factor = Parse_uncertain("injection-factor=uniform(1,1.5)");
    ASSERT_TRUE(eta && factor);
    const double c1 = 40, c2 = 6;
    const double v1 = c1 * c1 * 0.15 * 0.15 / 12, v2 = c2 * c2 * 0.5 * 0.5 / 12;
    const std::size_t n = 4096;
    for (Sampling s : {Sampling::Sobol, Sampling::Random}) {
        const Saltelli_design d = Make_saltelli_design(s, 7, 2, n);
        const auto values =
            Evaluate(d, [&](const double* u) { return c1 * eta->Quantile(u[0]) - c2 * factor->Quantile(u[1]); });
        const Sobol_indices found = Estimate_sobol_indices(values, 2, n, 3);
        SCOPED_TRACE(std::string(Sampling_name(s)));
        Expect_within_intervals(found, {{v1 / (v1 + v2), v1 / (v1 + v2)}, {v2 / (v1 + v2), v2 / (v1 + v2)}});
    }
}

// Y = X1 X2, X_i uniform on (0, 1): V1 = V2 = 1/48, V12 = 1/144, V = 7/144,
// so S_i = 3/7 and T_i = 4/7; the interaction's share 1/7.
TEST(SobolIndices, ProductOfTwoUniformsHasItsInteractionShare) {
    const std::size_t n = 4096;
    const Saltelli_design d = Make_saltelli_design(Sampling::Sobol, 2024, 2, n);
    const auto values = Evaluate(d, [](const double* u) { return u[0] * u[1]; });
    const Sobol_indices found = Estimate_sobol_indices(values, 2, n, 5);
    Expect_within_intervals(found, {{3.0 / 7, 4.0 / 7}, {3.0 / 7, 4.0 / 7}});
    EXPECT_NEAR(found.variance, 7.0 / 144, 1e-3);
}

// Rows with a value missing in any of their k + 2 evaluations are left out
// whole; the indices of the rest are those of the rows kept.
TEST(SobolIndices, RowsWithAMissingEvaluationAreLeftOut) {
    const std::size_t n = 1024;
    const Saltelli_design d = Make_saltelli_design(Sampling::Sobol, 1, 2, n);
    auto values = Evaluate(d, [](const double* u) { return u[0] + 2 * u[1]; });
    values[2 * n + 10] = std::nan("");  // AB_0 of row 10
    values[1 * n + 20] = std::nan("");  // B of row 20
    const Sobol_indices found = Estimate_sobol_indices(values, 2, n, 5);
    EXPECT_EQ(found.rows, n - 2);
    EXPECT_TRUE(std::isfinite(found.inputs[0].S) && std::isfinite(found.inputs[1].T));
}

// The intervals over many seeds. Drawn at random (the rows independent, as
// the bootstrap takes them), a linear model's 95 % intervals hold the true
// index in about 95 % of the runs: 100 runs put a coverage of 0.95 below 88
// with a chance under 1 in 1000. Ishigami's total index of x1 comes from
// the heavy-tailed x3^4 term, whose mean over 128 rows is skewed: its
// interval holds the truth in about 9 runs in 10 (below 82 of 100 with a
// chance under 1 in 1000), nearer 95 % with thousands of rows. Sobol' points
// spread more evenly than independent rows, so their intervals are wider
// than their error and hold the truth at least 95 % of the time. The ranking
// by T: with Sobol' points the known order; at random, where 128 rows cannot
// always tell Ishigami's first two inputs apart, never a wrong order between
// two inputs whose intervals are apart.
TEST(SobolIndices, IntervalsHoldTheKnownIndicesAsOftenAsTheySayOverSeeds) {
    const double a = 7, b = 0.1, pi4 = std::pow(pi, 4), pi8 = std::pow(pi, 8);
    const double V = a * a / 8 + b * pi4 / 5 + b * b * pi8 / 18 + 0.5;
    const double V1 = 0.5 * (1 + b * pi4 / 5) * (1 + b * pi4 / 5), V2 = a * a / 8, V13 = 8 * b * b * pi8 / 225;
    auto ishigami = [&](const double* u) {
        const double x1 = -pi + 2 * pi * u[0], x2 = -pi + 2 * pi * u[1], x3 = -pi + 2 * pi * u[2];
        return std::sin(x1) + a * std::sin(x2) * std::sin(x2) + b * std::pow(x3, 4) * std::sin(x1);
    };
    // Y = X1 + 2 X2 + 3 X3 with X_i uniform: S_i = T_i = i^2 / 14.
    auto linear = [](const double* u) { return u[0] + 2 * u[1] + 3 * u[2]; };
    struct Case {
        const char* name;
        std::function<double(const double*)> f;
        std::vector<Known_index> known;
        std::vector<std::size_t> ranked;  // by the known T, greatest first
        unsigned least_at_random;         // of 100 runs, the fewest intervals that hold the truth
    };
    const Case cases[] = {
        {"Ishigami", ishigami, {{V1 / V, (V1 + V13) / V}, {V2 / V, V2 / V}, {0, V13 / V}}, {0, 1, 2}, 82},
        {"linear", linear, {{1 / 14.0, 1 / 14.0}, {4 / 14.0, 4 / 14.0}, {9 / 14.0, 9 / 14.0}}, {2, 1, 0}, 88},
    };
    const std::size_t n = 128;
    const unsigned runs = 100;
    for (const Case& c : cases)
        for (Sampling s : {Sampling::Random, Sampling::Sobol}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::string(Sampling_name(s)));
            std::vector<unsigned> held_S(3, 0), held_T(3, 0);
            unsigned ranked = 0, wrong_apart = 0;
            for (unsigned seed = 1; seed <= runs; ++seed) {
                const Saltelli_design d = Make_saltelli_design(s, seed, 3, n);
                const Sobol_indices x = Estimate_sobol_indices(Evaluate(d, c.f), 3, n, 1000 + seed, 250);
                for (std::size_t i = 0; i < 3; ++i) {
                    held_S[i] += x.inputs[i].S_low <= c.known[i].S && c.known[i].S <= x.inputs[i].S_high;
                    held_T[i] += x.inputs[i].T_low <= c.known[i].T && c.known[i].T <= x.inputs[i].T_high;
                }
                ranked += Ranked_by_total(x) == c.ranked;
                // Input hi ranks above input lo by the known indices.
                for (std::size_t r = 0; r < 3; ++r)
                    for (std::size_t q = r + 1; q < 3; ++q) {
                        const Sobol_index &hi = x.inputs[c.ranked[r]], &lo = x.inputs[c.ranked[q]];
                        wrong_apart += hi.T_high < lo.T_low;
                    }
            }
            const unsigned least = s == Sampling::Random ? c.least_at_random : 88;
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_GE(held_S[i], least) << "S of input " << i;
                EXPECT_GE(held_T[i], least) << "T of input " << i;
            }
            if (s == Sampling::Sobol) {
                EXPECT_GE(ranked, 95u);
            }
            EXPECT_EQ(wrong_apart, 0u);
        }
}

// The same seed gives the same points; another seed, other points; every
// coordinate strictly inside the unit interval.
TEST(UnitPoints, SeededAndStrictlyInside) {
    for (Sampling s : {Sampling::Sobol, Sampling::Random}) {
        const auto p = Unit_points(s, 42, 3, 1000);
        EXPECT_EQ(p, Unit_points(s, 42, 3, 1000));
        EXPECT_NE(p, Unit_points(s, 43, 3, 1000));
        for (double x : p) ASSERT_TRUE(x > 0 && x < 1) << x;
    }
    // A digital shift keeps the net: of 2^m Sobol' points each coordinate
    // has exactly one in each of the 2^m cells of width 2^-m.
    const unsigned m = 10;
    const auto p = Unit_points(Sampling::Sobol, 9, 4, 1u << m);
    for (unsigned d = 0; d < 4; ++d) {
        std::vector<int> cells(1u << m, 0);
        for (std::size_t j = 0; j < (1u << m); ++j) ++cells[static_cast<std::size_t>(p[j * 4 + d] * (1u << m))];
        EXPECT_EQ(*std::min_element(cells.begin(), cells.end()), 1) << "dimension " << d;
    }
}

// The Kolmogorov-Smirnov distance of 1024 values sampled from each kind of
// distribution (truncated where the range cuts it) against its distribution
// function, below the 1 % critical value 1.628 / sqrt(n).
TEST(Distributions, SampledValuesFollowTheirDistributions) {
    const char* cases[] = {
        "thermal-efficiency=uniform(0.3,0.45)",  "field=normal(5,0.5)",
        "beta-max=normal(0.1,0.2)",              // cut at 0: 31 % of the normal lies below
        "recirculated-share=normal(0.9,0.2)",     // cut at 1
        "injection-factor=lognormal(1.25,1.2)",  // cut below 1: 11 % of the lognormal lies below
        "conversion-efficiency=lognormal(0.8,1.5)",  // cut at 1
        "heat-load-max=triangular(1e6,2e6,4e6)", "bend-ratio=triangular(2,2,4)",
    };
    const std::size_t n = 1024;
    for (const char* text : cases) {
        const auto d = Parse_uncertain(text);
        ASSERT_TRUE(d) << text << ": " << d.error();
        for (Sampling s : {Sampling::Sobol, Sampling::Random}) {
            const auto u = Unit_points(s, 2027, 1, n);
            std::vector<double> x;
            for (double v : u) x.push_back(d->Quantile(v));
            std::sort(x.begin(), x.end());
            double D = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const double F = d->Cdf(x[i]);
                D = std::max({D, F - static_cast<double>(i) / n, static_cast<double>(i + 1) / n - F});
            }
            EXPECT_LT(D, 1.628 / std::sqrt(static_cast<double>(n))) << text << " " << Sampling_name(s);
            EXPECT_GT(x.front(), 0) << text;
            if (d->parameter->range == Parameter_range::Share) {
                EXPECT_LE(x.back(), 1) << text;
            }
        }
    }
}

TEST(Distributions, ShortestTextReadsBackToTheSameDouble) {
    const auto d = Parse_uncertain("field=normal(5,0.5)");
    ASSERT_TRUE(d);
    for (double u : Unit_points(Sampling::Random, 5, 1, 2000)) {
        const double x = d->Quantile(u);
        const std::string t = Shortest_text(x);
        EXPECT_EQ(std::strtod(t.c_str(), nullptr), x) << t;
        EXPECT_LE(t.size(), 24u);
    }
    EXPECT_EQ(Shortest_text(0.39), "0.39");
    EXPECT_EQ(Shortest_text(2e6), "2e+06");
}

TEST(Distributions, UsageErrorsNameTheParameter) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"field", "option --uncertain: 'field' is not NAME=DIST"},
        {"fields=uniform(1,2)", "option --uncertain: 'fields' is not a model parameter"},
        {"field=gauss(5,1)",
         "option --uncertain: field: 'gauss(5,1)' is not uniform(A,B), normal(MEAN,SD), lognormal(MEDIAN,FACTOR) or "
         "triangular(A,MODE,B)"},
        {"field=uniform(5,x)", "option --uncertain: field: 'uniform(5,x)': 'x' is not a decimal number"},
        {"field=uniform(5)", "option --uncertain: field: 'uniform(5)': uniform takes A,B"},
        {"field=uniform(6,5)", "option --uncertain: field: 'uniform(6,5)': A must be below B"},
        {"thermal-efficiency=uniform(0.3,1.2)",
         "option --uncertain: thermal-efficiency: 'uniform(0.3,1.2)': 1.2 is not a decimal number above 0 and at "
         "most 1"},
        {"field=uniform(0,5)", "option --uncertain: field: 'uniform(0,5)': 0 is not a decimal number above 0"},
        {"beta-max=normal(-1,0.1)", "option --uncertain: beta-max: 'normal(-1,0.1)': -1 is not a decimal number above 0"},
        {"field=normal(5,0)", "option --uncertain: field: 'normal(5,0)': SD must be above 0"},
        {"field=lognormal(5,1)", "option --uncertain: field: 'lognormal(5,1)': FACTOR must be above 1"},
        {"recirculated-share=lognormal(1.5,2)",
         "option --uncertain: recirculated-share: 'lognormal(1.5,2)': 1.5 is not a decimal number above 0 and at "
         "most 1"},
        {"field=triangular(4,6,5)", "option --uncertain: field: 'triangular(4,6,5)': A, MODE and B must rise, A below B"},
        {"conversion-efficiency=triangular(0.5,0.9,1.01)",
         "option --uncertain: conversion-efficiency: 'triangular(0.5,0.9,1.01)': 1.01 is not a decimal number above 0 "
         "and at most 1"},
        // A bend tighter than the pipe: the range and its reason.
        {"bend-ratio=uniform(0.5,3)",
         "option --uncertain: bend-ratio: 'uniform(0.5,3)': 0.5 is not a decimal number of at least 1 (a bend's "
         "radius is at least the pipe's)"},
        {"injection-factor=normal(0.9,0.1)",
         "option --uncertain: injection-factor: 'normal(0.9,0.1)': 0.9 is not a decimal number of at least 1 (an "
         "injector gives at most the power it takes)"},
        // The one reader of decimals: no hexadecimal.
        {"field=uniform(0x5,6)", "option --uncertain: field: 'uniform(0x5,6)': '0x5' is not a decimal number"},
        // A decimal that no double holds: below the least (rounds to 0) or above the greatest.
        {"field=uniform(1e-400,6)",
         "option --uncertain: field: 'uniform(1e-400,6)': '1e-400' is not a decimal number within the range of a double"},
        {"field=normal(5,1e999)",
         "option --uncertain: field: 'normal(5,1e999)': '1e999' is not a decimal number within the range of a double"},
    };
    for (const Case& c : cases) {
        const auto d = Parse_uncertain(c.text);
        ASSERT_FALSE(d) << c.text;
        EXPECT_EQ(d.error(), c.error);
        EXPECT_EQ(d.failure().kind, Failure_kind::Usage);
    }
}

// Definition 7: h = (n - 1) p, between the order statistics around it.
TEST(Summary, MomentsAndQuantiles) {
    const Summary s = Summarize({5, 1, 4, 2, 3});
    EXPECT_EQ(s.count, 5u);
    EXPECT_DOUBLE_EQ(s.mean, 3);
    EXPECT_DOUBLE_EQ(s.sd, std::sqrt(2.5));
    EXPECT_DOUBLE_EQ(s.q05, 1.2);
    EXPECT_DOUBLE_EQ(s.q50, 3);
    EXPECT_DOUBLE_EQ(s.q95, 4.8);
    const Summary one = Summarize({7});
    EXPECT_EQ(one.sd, 0);
    EXPECT_EQ(one.q05, 7);
    EXPECT_EQ(Summarize({}).count, 0u);
}

// The Wilson bounds are the roots of (p^ - p)^2 = z^2 p (1 - p) / n; at
// p^ = 0 they are 0 and z^2 / (n + z^2).
TEST(Proportion, WilsonBoundsSolveTheirEquation) {
    const double z = 1.959963984540054;
    for (auto [hits, n] : {std::pair<std::size_t, std::size_t>{0, 10}, {3, 10}, {768, 1024}, {1024, 1024}, {1, 2}}) {
        const Proportion r = Wilson_interval(hits, n);
        const double ph = static_cast<double>(hits) / n;
        EXPECT_DOUBLE_EQ(r.p, ph);
        for (double p : {r.low, r.high}) EXPECT_NEAR((ph - p) * (ph - p), z * z * p * (1 - p) / n, 1e-12) << hits;
        const Proportion mirror = Wilson_interval(n - hits, n);
        EXPECT_NEAR(r.low, 1 - mirror.high, 1e-15);
    }
    EXPECT_NEAR(Wilson_interval(0, 10).high, z * z / (10 + z * z), 1e-15);
    EXPECT_EQ(Wilson_interval(0, 10).low, 0);
}

}  // namespace
}  // namespace zantroc
