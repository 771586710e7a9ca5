// SPDX-License-Identifier: GPL-3.0-or-later
// The statistics of a sample: the moments and quantiles of an output, the
// probability of an event with its interval, and Sobol' sensitivity indices
// from a Saltelli design with bootstrap intervals.
#pragma once

#include <cstdint>
#include <vector>

#include "uq/sampling.h"

namespace zantroc {

struct Summary {
    std::size_t count = 0;
    double mean = 0, sd = 0;  // sd with n - 1 (0 for one value)
    double q05 = 0, q50 = 0, q95 = 0;
};

// The p-quantile of sorted values by linear interpolation between order
// statistics (Hyndman and Fan's definition 7, R's and NumPy's default).
double Quantile_of_sorted(const std::vector<double>& sorted, double p);

// Mean and sum of squares summed in extended, in the values' order.
Summary Summarize(std::vector<double> values);

// A probability estimated from `hits` of `n` trials with its 95 % Wilson
// score interval (which, unlike the normal one, stays within 0 and 1 and
// keeps its coverage near them).
struct Proportion {
    double p = 0, low = 0, high = 0;
};
Proportion Wilson_interval(std::size_t hits, std::size_t n);

// First-order (S) and total (T) Sobol' indices of one input with their 95 %
// bootstrap percentile intervals.
struct Sobol_index {
    double S = 0, S_low = 0, S_high = 0;
    double T = 0, T_low = 0, T_high = 0;
};
// Below this many usable rows the bootstrap's intervals of the indices are
// rough. On functions of known indices (Ishigami's, a linear one) the true
// index falls outside its 95 % interval in up to one run in nine with 32
// rows drawn at random and one in five with 16; with Sobol' points of 16
// rows or fewer in up to half of the runs. Estimates outside 0 to 1 are
// then common.
inline constexpr std::size_t Sobol_rows_enough = 64;

struct Sobol_indices {
    std::size_t rows = 0;  // the design's rows used (those whose every evaluation has a value)
    double variance = 0;
    std::vector<Sobol_index> inputs;
    // Whether there is a variance to share out: two rows at least, and a
    // spread over them.
    bool Shares_out() const { return rows >= 2 && variance > 0; }
};

// The estimators of Saltelli et al. (2010): with f_A, f_B and f_ABi the
// values at row j of A, B and AB_i, and V the variance of f over A and B,
//   S_i = mean_j (f_B - m) (f_ABi - f_A) / V       (first order, m the mean of f)
//   T_i = mean_j (f_A - f_ABi)^2 / (2 V)           (total, Jansen's)
// `values` holds the design's rows in its order (Saltelli_design::Row), NaN
// where an evaluation has no value: a row j is used only when all its k + 2
// evaluations have one. The intervals come from `resamples` bootstrap
// resamples of the rows, drawn from a Mersenne twister seeded with `seed`.
Sobol_indices Estimate_sobol_indices(const std::vector<double>& values, unsigned k, std::size_t n,
                                     std::uint64_t seed, unsigned resamples = 1000);

// The inputs in the order of their total index, greatest first (ties in
// their own order).
std::vector<std::size_t> Ranked_by_total(const Sobol_indices& x);

}  // namespace zantroc
