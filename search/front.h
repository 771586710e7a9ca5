// SPDX-License-Identifier: GPL-3.0-or-later
// The front of two objectives: the points that no other point beats on both.
// A point beats another when it is at least as good on both objectives and
// better on one (a tie on one and better on the other beats); two points
// equal on both beat neither, so both stay on the front. Each objective is
// maximised or minimised. Only the points given count: the caller leaves
// out the ones that do not (unsolved, not admitted, short of a requirement).
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace zantroc {

// Which way each objective is better: true for the greater value.
using Front_directions = std::array<bool, 2>;

// Whether `a` beats `b` (values of the two objectives).
bool Beats(const std::array<double, 2>& a, const std::array<double, 2>& b, const Front_directions& maximize);

// The indices into `values` of the points on their front, ordered by the
// first objective's value (the least first), then by the second's, then by
// index. A value that is not a number is on no front and beats nothing.
// O(n log n).
std::vector<std::size_t> Front_of(const std::vector<std::array<double, 2>>& values, const Front_directions& maximize);

// The knee of a front (`front` as Front_of orders it): the point farthest
// from the line through its two ends, each objective scaled by its span on
// the front so that their units do not weigh; the first of equals. Ends
// themselves when the front has fewer than three points (the first).
std::size_t Front_knee(const std::vector<std::array<double, 2>>& values, const std::vector<std::size_t>& front);

}  // namespace zantroc
