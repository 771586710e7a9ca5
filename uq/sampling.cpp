// SPDX-License-Identifier: GPL-3.0-or-later
#include "uq/sampling.h"

#include <random>

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/sobol.hpp>

namespace zantroc {

namespace {

// The middle of the 2^-32 (or 2^-53) cell an integer names: never 0 or 1,
// where a quantile function is infinite.
double Unit_of_32(std::uint32_t x) { return (static_cast<double>(x) + 0.5) * 0x1p-32; }
double Unit_of_64(std::uint64_t x) { return (static_cast<double>(x >> 11) + 0.5) * 0x1p-53; }

}  // namespace

std::string_view Sampling_name(Sampling s) { return s == Sampling::Sobol ? "sobol" : "random"; }

std::vector<double> Unit_points(Sampling sampling, std::uint64_t seed, unsigned dimensions, std::size_t n) {
    std::vector<double> points(n * dimensions);
    if (sampling == Sampling::Random) {
        boost::random::mt19937_64 twister(seed);
        for (double& x : points) x = Unit_of_64(twister());
        return points;
    }
    // Boost's Sobol' engine of 32-bit words: each coordinate a word,
    // dimension after dimension. It starts at the sequence's second point:
    // the first, the corner 0, is put before it, so that every 2^m points
    // from the start form a net.
    boost::random::sobol_engine<std::uint32_t, 32, boost::random::default_sobol_table> sobol(dimensions);
    boost::random::mt19937 shift_source(static_cast<std::uint32_t>(seed ^ (seed >> 32)));
    std::vector<std::uint32_t> shift(dimensions);
    for (std::uint32_t& s : shift) s = static_cast<std::uint32_t>(shift_source());
    for (std::size_t j = 0; j < n; ++j)
        for (unsigned d = 0; d < dimensions; ++d) {
            const std::uint32_t word = j == 0 ? 0 : static_cast<std::uint32_t>(sobol());
            points[j * dimensions + d] = Unit_of_32(word ^ shift[d]);
        }
    return points;
}

const double* Saltelli_design::Row(std::size_t r) const {
    const std::size_t m = r / n, j = r % n;
    const std::vector<double>& matrix = m == 0 ? a : m == 1 ? b : ab[m - 2];
    return matrix.data() + j * k;
}

Saltelli_design Make_saltelli_design(Sampling sampling, std::uint64_t seed, unsigned k, std::size_t n) {
    Saltelli_design d;
    d.k = k, d.n = n;
    const std::vector<double> cube = Unit_points(sampling, seed, 2 * k, n);
    d.a.resize(n * k), d.b.resize(n * k);
    for (std::size_t j = 0; j < n; ++j)
        for (unsigned i = 0; i < k; ++i) {
            d.a[j * k + i] = cube[j * 2 * k + i];
            d.b[j * k + i] = cube[j * 2 * k + k + i];
        }
    d.ab.assign(k, d.a);
    for (unsigned i = 0; i < k; ++i)
        for (std::size_t j = 0; j < n; ++j) d.ab[i][j * k + i] = d.b[j * k + i];
    return d;
}

}  // namespace zantroc
