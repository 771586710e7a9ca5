// SPDX-License-Identifier: GPL-3.0-or-later
// A solver that remembers the points it has solved. The samples of an
// uncertain design often ask for the same points again: the parameters that
// size the plant, set the limits or weigh the powers (every one but the
// field) leave each operating point as it was, so a fixed pair is one point
// for every sample, and a window the same points for every sample of one
// field. A point asked for again is answered from memory, on the thread
// that asked, as a skipped point is; a new one goes to the model's solver,
// lanes and all. Every answer is what that solver gives for the point alone,
// so the results are the same bits with or without the memory; points asked
// for twice before the first is solved are solved twice.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "engine/batch_solver.h"

namespace zantroc {

class Remembering_solver : public Batch_solver {
public:
    explicit Remembering_solver(const Batch_solver& solver, std::size_t most = 1u << 18)
        : solver_(solver), most_(most) {}

    std::unique_ptr<Solver_team> New_team(unsigned threads) const override { return solver_.New_team(threads); }
    void Solve(const Next& next, const Done& done) const override;
    void Solve_in_team(const Next& next, const Done& done, Solver_team* team) const override;

    // Points answered from memory, and points solved.
    std::size_t Remembered() const;
    std::size_t Solved() const;

private:
    struct Key {
        int configuration, scaling;
        double nD, E_inj, Rp, B, He3_ratio;
        bool operator==(const Key& o) const;
    };
    struct Key_hash {
        std::size_t operator()(const Key& k) const;
    };
    static Key Key_of(const Point_request& r);
    Next Wrapped_next(const Next& next, const Done& done) const;
    Done Wrapped_done(const Done& done) const;

    const Batch_solver& solver_;
    std::size_t most_;  // the points remembered at most
    mutable std::mutex m_;
    mutable std::unordered_map<Key, Point_outcome, Key_hash> known_;
    mutable std::unordered_map<std::uint64_t, Key> asked_;  // tags given to the solver, not yet done
    mutable std::size_t remembered_ = 0, solved_ = 0;
};

}  // namespace zantroc
