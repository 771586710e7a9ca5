// SPDX-License-Identifier: GPL-3.0-or-later
#include "uq/point_memo.h"

#include <bit>
#include <cstdint>

namespace zantroc {

// Puts a memory between a caller's two callbacks and the solver behind them. Solve hands that
// solver wrapped callbacks: the wrapped next answers known points itself through done and notes a
// new point's key under its tag, and the wrapped done turns the tag back into the key to store the
// outcome. Both share the two maps and the counters under one mutex, held for the bookkeeping
// alone.
bool Remembering_solver::Key::operator==(const Key& o) const {
    // Bit for bit: two points the solver tells apart are two points.
    auto same = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); };
    return configuration == o.configuration && scaling == o.scaling && same(nD, o.nD) && same(E_inj, o.E_inj) &&
           same(Rp, o.Rp) && same(B, o.B) && same(He3_ratio, o.He3_ratio);
}

std::size_t Remembering_solver::Key_hash::operator()(const Key& k) const {
    std::uint64_t h = static_cast<std::uint64_t>(k.configuration) * 31 + static_cast<std::uint64_t>(k.scaling);
    // Mixes in the same bits that operator== compares, so equal keys hash alike; 0.0 and -0.0 stay
    // two points.
    for (double v : {k.nD, k.E_inj, k.Rp, k.B, k.He3_ratio})
        h = (h ^ std::bit_cast<std::uint64_t>(v)) * 0x100000001b3ull + (h >> 29);
    return static_cast<std::size_t>(h);
}

Remembering_solver::Key Remembering_solver::Key_of(const Point_request& r) {
    return Key{static_cast<int>(r.Configuration), static_cast<int>(r.Scaling), r.nD, r.E_inj, r.Rp, r.B, r.He3_ratio};
}

Batch_solver::Next Remembering_solver::Wrapped_next(const Next& next, const Done& done) const {
    return [this, &next, &done](Point_request& r, std::uint64_t& tag, bool wait) {
        while (next(r, tag, wait)) {
            const Key key = Key_of(r);
            std::optional<Point_outcome> answer;
            {
                std::lock_guard<std::mutex> lock(m_);
                if (const auto k = known_.find(key); k != known_.end()) {
                    answer = k->second;
                    ++remembered_;
                } else {
                    // Noted before the solver gets the point, so that its done finds the key.
                    asked_.emplace(tag, key);
                }
            }
            if (!answer) return true;
            // The lock is released by now: done is the caller's code, and a call to Remembered()
            // from it would otherwise lock m_ twice.
            done(tag, std::move(*answer));
        }
        return false;
    };
}

Batch_solver::Done Remembering_solver::Wrapped_done(const Done& done) const {
    return [this, &done](std::uint64_t tag, Point_outcome&& outcome) {
        {
            std::lock_guard<std::mutex> lock(m_);
            ++solved_;
            if (const auto a = asked_.find(tag); a != asked_.end()) {
                // Copied before the outcome is moved on to done. Once most_ points are held
                // nothing is evicted and new ones go unstored; a point solved twice keeps its
                // first outcome.
                if (known_.size() < most_) known_.emplace(a->second, outcome);
                asked_.erase(a);
            }
        }
        done(tag, std::move(outcome));
    };
}

void Remembering_solver::Solve(const Next& next, const Done& done) const {
    solver_.Solve(Wrapped_next(next, done), Wrapped_done(done));
}

void Remembering_solver::Solve_in_team(const Next& next, const Done& done, Solver_team* team) const {
    solver_.Solve_in_team(Wrapped_next(next, done), Wrapped_done(done), team);
}

std::size_t Remembering_solver::Remembered() const {
    std::lock_guard<std::mutex> lock(m_);
    return remembered_;
}

std::size_t Remembering_solver::Solved() const {
    std::lock_guard<std::mutex> lock(m_);
    return solved_;
}

}  // namespace zantroc
