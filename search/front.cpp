// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/front.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zantroc {

namespace {

// The value made one to maximise: a minimised objective negated (exactly).
double Up(double v, bool maximize) { return maximize ? v : -v; }

}  // namespace

bool Beats(const std::array<double, 2>& a, const std::array<double, 2>& b, const Front_directions& maximize) {
    const double a0 = Up(a[0], maximize[0]), a1 = Up(a[1], maximize[1]);
    const double b0 = Up(b[0], maximize[0]), b1 = Up(b[1], maximize[1]);
    return a0 >= b0 && a1 >= b1 && (a0 > b0 || a1 > b1);
}

std::vector<std::size_t> Front_of(const std::vector<std::array<double, 2>>& values, const Front_directions& maximize) {
    std::vector<std::size_t> order;
    order.reserve(values.size());
    for (std::size_t k = 0; k < values.size(); ++k)
        if (!std::isnan(values[k][0]) && !std::isnan(values[k][1])) order.push_back(k);
    auto up = [&](std::size_t k, int d) { return Up(values[k][d], maximize[d]); };
    // The best on the first objective first; among equals, the best on the
    // second first.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (up(a, 0) != up(b, 0)) return up(a, 0) > up(b, 0);
        if (up(a, 1) != up(b, 1)) return up(a, 1) > up(b, 1);
        return a < b;
    });
    // A point is beaten by one of a better first value with a second value
    // at least its own, or by one of an equal first value and a better
    // second: the front of a run of equal first values is its best second
    // values, if they beat every second value of a better first value.
    std::vector<std::size_t> front;
    std::optional<double> before;  // the best second value of the better first values
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j < order.size() && up(order[j], 0) == up(order[i], 0)) ++j;
        const double top = up(order[i], 1);
        if (!before || top > *before) {
            for (std::size_t k = i; k < j && up(order[k], 1) == top; ++k) front.push_back(order[k]);
            before = top;
        }
        i = j;
    }
    std::sort(front.begin(), front.end(), [&](std::size_t a, std::size_t b) {
        if (values[a][0] != values[b][0]) return values[a][0] < values[b][0];
        if (values[a][1] != values[b][1]) return values[a][1] < values[b][1];
        return a < b;
    });
    return front;
}

std::size_t Front_knee(const std::vector<std::array<double, 2>>& values, const std::vector<std::size_t>& front) {
    if (front.size() < 3) return front.empty() ? 0 : front.front();
    const auto& first = values[front.front()];
    const auto& last = values[front.back()];
    long double lo[2], span[2];
    for (int d = 0; d < 2; ++d) {
        lo[d] = first[d], span[d] = 0;
        for (std::size_t k : front) lo[d] = std::min<long double>(lo[d], values[k][d]);
        for (std::size_t k : front) span[d] = std::max<long double>(span[d], values[k][d] - lo[d]);
        if (span[d] == 0) span[d] = 1;
    }
    auto scaled = [&](const std::array<double, 2>& v, int d) { return (v[d] - lo[d]) / span[d]; };
    const long double x0 = scaled(first, 0), y0 = scaled(first, 1);
    const long double dx = scaled(last, 0) - x0, dy = scaled(last, 1) - y0;
    std::size_t knee = front.front();
    long double farthest = -1;
    for (std::size_t k : front) {
        // The distance to the line, times the line's length (the same for all).
        const long double d = std::fabs(dx * (scaled(values[k], 1) - y0) - dy * (scaled(values[k], 0) - x0));
        if (d > farthest) farthest = d, knee = k;
    }
    return knee;
}

}  // namespace zantroc
