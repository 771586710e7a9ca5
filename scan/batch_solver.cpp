/*
 * Two ways to draw requests from `next` and pass each outcome to `done` under its request's tag: a
 * stream that keeps several points in hand, and a loop that finishes one point before asking for
 * another.
 */
#include "scan/batch_solver.h"

namespace zantroc {

namespace {

class Model_batch_solver : public Batch_solver {
public:
    void Solve(const Next& next, const Done& done) const override {
        // As many points in hand as the model's scheduler needs to keep its lanes full.
        Reactor_operating_points_stream(
            Points_in_hand, next,
            [&](std::uint64_t tag, Point_solution&& s) { done(tag, Point_outcome{std::move(s.result), s.error}); });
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
            // A throw becomes this point's outcome, so the loop still reports it and goes on.
            o.error = std::current_exception();
        }
        done(tag, std::move(o));
    }
}

}  // namespace zantroc
