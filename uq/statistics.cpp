// SPDX-License-Identifier: GPL-3.0-or-later
#include "uq/statistics.h"

#include <algorithm>
#include <cmath>

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_int_distribution.hpp>

#include "model/xprec.h"

namespace zantroc {

// Reduces columns of model outputs to moments and quantiles, a proportion with its interval, and
// Sobol' indices with bootstrap intervals. The indices come from one helper, Estimate, run first
// on the usable design rows and then on rows redrawn from them; the spread of the redrawn results
// is read by the same quantile function that serves Summarize. That function needs ascending
// values and p from 0 to 1, and gives 0 for an empty vector: four values at p = 0.5 give h = 1.5,
// halfway from the second to the third.
double Quantile_of_sorted(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    const long double h = static_cast<long double>(sorted.size() - 1) * p;
    const std::size_t low = static_cast<std::size_t>(std::floor(h));
    const std::size_t high = std::min(low + 1, sorted.size() - 1);
    const long double t = h - static_cast<long double>(low);
    return static_cast<double>(static_cast<long double>(sorted[low]) +
                               t * (static_cast<long double>(sorted[high]) - static_cast<long double>(sorted[low])));
}

Summary Summarize(std::vector<double> values) {
    Summary s;
    s.count = values.size();
    if (values.empty()) return s;
    long double sum = 0;
    // Summed before the sort below, since the rounding depends on the order. The values must hold
    // no NaN, which std::sort cannot order.
    for (double v : values) sum += v;
    const long double mean = sum / static_cast<long double>(values.size());
    long double squares = 0;
    for (double v : values) squares += (v - mean) * (v - mean);
    s.mean = static_cast<double>(mean);
    s.sd = values.size() > 1 ? static_cast<double>(std::sqrt(squares / static_cast<long double>(values.size() - 1))) : 0;
    std::sort(values.begin(), values.end());
    // For 1, 2, 3, 4: h = 3 * 0.05 = 0.15, so q05 is 1.15; q50 is 2.5 and q95 is 3.85.
    s.q05 = Quantile_of_sorted(values, 0.05);
    s.q50 = Quantile_of_sorted(values, 0.50);
    s.q95 = Quantile_of_sorted(values, 0.95);
    return s;
}

Proportion Wilson_interval(std::size_t hits, std::size_t n) {
    Proportion r;
    if (n == 0) return r;
    // z of the 97.5 % point of the standard normal.
    const long double z = 1.959963984540054L;
    const long double N = static_cast<long double>(n);
    const long double p = static_cast<long double>(hits) / N;
    const long double centre = (p + z * z / (2 * N)) / (1 + z * z / N);
    const long double half = z / (1 + z * z / N) * std::sqrt(p * (1 - p) / N + z * z / (4 * N * N));
    r.p = static_cast<double>(p);
    // The clamps take off rounding at the ends: 0 hits of 10 give a centre and a half width of
    // about 0.139 each, so low is 0 and high about 0.278.
    r.low = static_cast<double>(std::max(0.0L, centre - half));
    r.high = static_cast<double>(std::min(1.0L, centre + half));
    return r;
}

namespace {

// The indices of the rows `rows` (indices into 0..n-1, repeated in a
// resample).
void Estimate(const std::vector<double>& values, unsigned k, std::size_t n, const std::vector<std::size_t>& rows,
              std::vector<double>& S, std::vector<double>& T, double& variance) {
    // The column holds k + 2 blocks of n values: A, B, AB_0 and so on. With n = 4, AB_1 starts at
    // 12. Index j names the same design row in each block.
    const double* fa = values.data();
    const double* fb = values.data() + n;
    long double sum = 0;
    for (std::size_t j : rows) sum += static_cast<long double>(fa[j]) + fb[j];
    const long double m = static_cast<long double>(rows.size());
    const long double mean = sum / (2 * m);
    long double squares = 0;
    for (std::size_t j : rows) squares += (fa[j] - mean) * (fa[j] - mean) + (fb[j] - mean) * (fb[j] - mean);
    const long double V = squares / (2 * m);
    variance = static_cast<double>(V);
    S.assign(k, 0), T.assign(k, 0);
    for (unsigned i = 0; i < k; ++i) {
        const double* fab = values.data() + (2 + i) * n;
        long double first = 0, total = 0;
        for (std::size_t j : rows) {
            // f_B centred on the mean: the same estimate in expectation (the
            // difference has mean 0), without the spread a large mean adds.
            first += (static_cast<long double>(fb[j]) - mean) * (static_cast<long double>(fab[j]) - fa[j]);
            const long double d = static_cast<long double>(fa[j]) - fab[j];
            total += d * d;
        }
        // An output that does not vary gets indices of 0, where the division would give NaN.
        S[i] = V > 0 ? static_cast<double>(first / m / V) : 0;
        T[i] = V > 0 ? static_cast<double>(total / (2 * m) / V) : 0;
    }
}

}  // namespace

Sobol_indices Estimate_sobol_indices(const std::vector<double>& values, unsigned k, std::size_t n,
                                     std::uint64_t seed, unsigned resamples) {
    Sobol_indices r;
    std::vector<std::size_t> rows;
    for (std::size_t j = 0; j < n; ++j) {
        bool all = true;
        // One missing evaluation drops row j from every block, since the estimators pair f_A, f_B
        // and f_ABi row by row.
        for (unsigned m = 0; m < k + 2; ++m) all = all && !std::isnan(values[m * n + j]);
        if (all) rows.push_back(j);
    }
    r.rows = rows.size();
    r.inputs.resize(k);
    // Leaves k zero indices and a zero variance, for which Shares_out is false. It also keeps
    // rows.size() - 1 below from wrapping on an empty set.
    if (rows.size() < 2) return r;
    std::vector<double> S, T;
    Estimate(values, k, n, rows, S, T, r.variance);
    for (unsigned i = 0; i < k; ++i) r.inputs[i].S = S[i], r.inputs[i].T = T[i];
    // Bootstrap: the rows drawn with replacement, the 2.5 % and 97.5 %
    // points of each index over the resamples.
    boost::random::mt19937_64 twister(seed);
    boost::random::uniform_int_distribution<std::size_t> pick(0, rows.size() - 1);
    std::vector<std::vector<double>> s_of(k), t_of(k);
    std::vector<std::size_t> drawn(rows.size());
    for (unsigned b = 0; b < resamples; ++b) {
        // Whole rows are redrawn, so the pairing holds, and Estimate takes a new mean and variance
        // for each resample. That variance is dropped: r.variance stays the one of the actual
        // rows.
        for (std::size_t& j : drawn) j = rows[pick(twister)];
        double v = 0;
        Estimate(values, k, n, drawn, S, T, v);
        for (unsigned i = 0; i < k; ++i) s_of[i].push_back(S[i]), t_of[i].push_back(T[i]);
    }
    for (unsigned i = 0; i < k; ++i) {
        std::sort(s_of[i].begin(), s_of[i].end());
        std::sort(t_of[i].begin(), t_of[i].end());
        // With 1000 resamples h = 999 * 0.025 = 24.975, between the 25th and the 26th smallest.
        r.inputs[i].S_low = Quantile_of_sorted(s_of[i], 0.025);
        r.inputs[i].S_high = Quantile_of_sorted(s_of[i], 0.975);
        r.inputs[i].T_low = Quantile_of_sorted(t_of[i], 0.025);
        r.inputs[i].T_high = Quantile_of_sorted(t_of[i], 0.975);
    }
    return r;
}

std::vector<std::size_t> Ranked_by_total(const Sobol_indices& x) {
    std::vector<std::size_t> order(x.inputs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Ranks by the point estimate alone; the intervals play no part.
    std::stable_sort(order.begin(), order.end(),
                     [&x](std::size_t a, std::size_t b) { return x.inputs[a].T > x.inputs[b].T; });
    return order;
}

}  // namespace zantroc
