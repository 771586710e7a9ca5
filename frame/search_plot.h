// SPDX-License-Identifier: GPL-3.0-or-later
// What the picture of a search needs of the points it evaluates, gathered
// as they are evaluated, in a memory that does not grow with the search:
// the points themselves (drawn at the end in the plane of the optimum,
// which is known only then) and the best value as the search went.
//
// Up to `most` points every point is kept and the best value is kept after
// each point. Past that the points are thinned: when `most` are held, every
// second one is dropped and from then on only every second point is kept
// (then every fourth, and so on), so that those kept are spread evenly over
// the search, in the order of evaluation. The best value is then kept only
// where it changed, which draws the same steps (and should it change more
// than `most` times, every second change is dropped in the same way).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/optimize_plot_data.h"
#include "search/lattice_search.h"

namespace zantroc {

// The most points a search's picture keeps (32 bytes each).
inline constexpr std::size_t Search_plot_most = std::size_t{1} << 20;

class Search_plot_points {
public:
    explicit Search_plot_points(std::size_t most = Search_plot_most);

    // The next point evaluated.
    void Add(const Lattice_point& p, const Lattice_score& s);

    struct Kept {
        Lattice_point p;
        bool counts = false;
        double objective = 0;
    };
    // The points kept, in the order of evaluation.
    const std::vector<Kept>& Points() const { return points_; }
    // Every how many points evaluated one is kept: 1 up to `most`, then 2, 4 ...
    std::uint64_t Stride() const { return stride_; }
    std::uint64_t Evaluated() const { return evaluated_; }

    // Fills plot.best, plot.best_at and plot.first_counted: the best
    // objective so far, each value made by `on_axis` from the objective
    // as the search compares it.
    template <typename On_axis>
    void Best_curve(Optimize_plot& plot, On_axis&& on_axis) const {
        plot.first_counted = static_cast<std::size_t>(first_counted_);
        plot.best.clear(), plot.best_at.clear();
        if (steps_.empty()) return;
        if (stride_ == 1) {
            // Every point's: as many as there are points after the first that counted.
            std::size_t k = 0;
            for (std::uint64_t i = first_counted_ + 1; i <= evaluated_; ++i) {
                while (k + 1 < steps_.size() && steps_[k + 1].at <= i) ++k;
                plot.best.push_back(on_axis(steps_[k].top));
            }
            return;
        }
        for (const Step& s : steps_) plot.best.push_back(on_axis(s.top)), plot.best_at.push_back(static_cast<double>(s.at));
        if (steps_.back().at != evaluated_)
            plot.best.push_back(on_axis(top_)), plot.best_at.push_back(static_cast<double>(evaluated_));
    }

private:
    struct Step {
        std::uint64_t at;  // the point (from 1) after which the best became `top`
        double top;
    };
    std::size_t most_;
    std::vector<Kept> points_;
    std::vector<Step> steps_;
    std::uint64_t stride_ = 1, evaluated_ = 0, first_counted_ = 0;
    double top_ = 0;  // the best so far, once steps_ holds one
};

}  // namespace zantroc
