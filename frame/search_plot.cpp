// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/search_plot.h"

namespace zantroc {

namespace {

// Keeps every second element of `v` (the first, the third ...).
template <typename T>
void Keep_every_second(std::vector<T>& v) {
    std::size_t n = 0;
    for (std::size_t k = 0; k < v.size(); k += 2) v[n++] = v[k];
    v.resize(n);
}

}  // namespace

Search_plot_points::Search_plot_points(std::size_t most) : most_(most < 2 ? 2 : most) {}

void Search_plot_points::Add(const Lattice_point& p, const Lattice_score& s) {
    ++evaluated_;
    if (s.counts && (steps_.empty() || s.objective > top_)) {
        top_ = s.objective;
        if (steps_.size() == most_) {
            // The latest change is kept as top_ and drawn at the end.
            Keep_every_second(steps_);
        }
        steps_.push_back(Step{evaluated_, top_});
    } else if (steps_.empty()) {
        ++first_counted_;
    }
    if ((evaluated_ - 1) % stride_ != 0) return;
    if (points_.size() == most_) {
        Keep_every_second(points_);
        stride_ *= 2;
        if ((evaluated_ - 1) % stride_ != 0) return;
    }
    points_.push_back(Kept{p, s.counts, s.objective});
}

}  // namespace zantroc
