// SPDX-License-Identifier: GPL-3.0-or-later
// The points of the unit cube a sample is drawn from: scrambled Sobol'
// points (the default) or pseudo-random ones, both from Boost.Random, both
// fixed by the seed.
//
// The scrambling is a random digital shift: every coordinate's 32-bit
// integer of Boost's Sobol' sequence is XORed with a word drawn once per
// dimension from a Mersenne twister seeded with the seed. A digital shift
// keeps the sequence's net structure (each 2^m points still fill every
// elementary box as the unshifted ones do), moves the first point off the
// corner 0, and makes every point uniform over the cube, so the estimates
// are unbiased and differ from seed to seed. Owen's nested scrambling would
// also randomise the order within boxes, but no Debian library offers it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zantroc {

enum class Sampling { Sobol, Random };

// "sobol", "random".
std::string_view Sampling_name(Sampling s);

// n points of a cube of `dimensions`, row by row (point j's coordinate d at
// j * dimensions + d), each coordinate strictly between 0 and 1.
std::vector<double> Unit_points(Sampling sampling, std::uint64_t seed, unsigned dimensions, std::size_t n);

// A Saltelli design for k inputs from n points of a cube of 2k dimensions:
// matrix A (the first k coordinates), B (the last k), and for each input i
// A with column i taken from B. Rows of k values each.
struct Saltelli_design {
    unsigned k = 0;
    std::size_t n = 0;
    std::vector<double> a, b;
    std::vector<std::vector<double>> ab;  // ab[i]: n rows

    // The evaluations the design asks for, n (k + 2), in the order the rows
    // are run: A, B, then AB_0 .. AB_{k-1}.
    std::size_t Rows() const { return n * (k + 2); }
    // Row r of that order (k values).
    const double* Row(std::size_t r) const;
};
Saltelli_design Make_saltelli_design(Sampling sampling, std::uint64_t seed, unsigned k, std::size_t n);

}  // namespace zantroc
