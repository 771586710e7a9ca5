// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/batch_solver.h"

#include "engine/point_exchange.h"

namespace zantroc {

std::unique_ptr<Solver_team> Batch_solver::New_team(unsigned) const { return nullptr; }

void Batch_solver::Solve_in_team(const Next& next, const Done& done, Solver_team*) const { Solve(next, done); }

namespace {

// The model's threads move points in hand between them at the end of a
// stream, so that its last points spread over the threads.
struct Model_team : Solver_team {
    explicit Model_team(unsigned threads) : exchange(threads) {}
    Point_exchange exchange;
};

class Model_batch_solver : public Batch_solver {
public:
    void Solve(const Next& next, const Done& done) const override { Solve_in_team(next, done, nullptr); }

    std::unique_ptr<Solver_team> New_team(unsigned threads) const override {
        if (threads < 2) return nullptr;
        return std::make_unique<Model_team>(threads);
    }

    void Solve_in_team(const Next& next, const Done& done, Solver_team* team) const override {
        auto* model_team = dynamic_cast<Model_team*>(team);
        // As many points in hand as the model's scheduler needs to keep its lanes full.
        Reactor_operating_points_stream(Points_in_hand, next, done, model_team ? &model_team->exchange : nullptr);
    }
};

}  // namespace

const Batch_solver& Model_solver() {
    static const Model_batch_solver solver;
    return solver;
}

void Point_at_a_time::Solve(const Next& next, const Done& done) const {
    Point_request r;
    std::uint64_t tag;
    while (next(r, tag, true)) {
        Point_outcome o;
        try {
            o.result = solve_(r.Configuration, r.Scaling, r.nD, r.E_inj, r.Rp, r.B, r.He3_ratio);
        } catch (...) {
            o.error = Point_error_here();
        }
        done(tag, std::move(o));
    }
}

}  // namespace zantroc
