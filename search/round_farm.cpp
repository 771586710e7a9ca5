// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/round_farm.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

namespace zantroc {

namespace {

// The round's points given to the farm beyond the first one not yet taken,
// per thread: enough that no thread waits while a slow point holds up the
// round's order, few enough that what waits to be taken stays small.
constexpr std::size_t Window_per_thread = 256;
// The points held solved ahead, and those asked ahead at once, per thread.
constexpr std::size_t Held_per_thread = 512;
constexpr std::size_t Asked_per_thread = 128;

// A point's kind, by its score: over a limit (solved in the fewest
// evaluations of the balance), counting, or neither (an iteration that did
// not settle, run to its end: the most).
constexpr int Kind_cost[3] = {1, 3, 4};
int Kind(const Lattice_score& s) { return s.over_limit ? 0 : s.counts ? 1 : 2; }

}  // namespace

Calculation_key Key_of(const Lattice_point& p) {
    Calculation_key key{p.box};
    key.insert(key.end(), p.x.begin(), p.x.end());
    return key;
}

bool Point_of_key(const Calculation_key& key, Lattice_point& p) {
    if (key.size() != 1 + Lattice_dimensions) return false;
    for (const std::int64_t v : key)
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    p.box = static_cast<int>(key[0]);
    for (int d = 0; d < Lattice_dimensions; ++d) p.x[d] = static_cast<int>(key[1 + d]);
    return true;
}

int Round_farm::Foreseen_cost(const Lattice_point& p) const {
    int sum = 0, known = 0;
    for (int d = 0; d < Lattice_dimensions; ++d)
        for (const int sign : {-1, 1}) {
            Lattice_point q = p;
            q.x[d] += sign;
            if (const auto it = kinds_.find(q); it != kinds_.end()) sum += Kind_cost[it->second], ++known;
        }
    // Unknown neighbours: the middle, so that a point near what did not
    // settle goes before one with nothing known around it.
    return known ? (sum * 8 + known / 2) / known : 8 * Kind_cost[1];
}

void Round_farm::Note(const Lattice_point& p, const Lattice_score& s) { kinds_.insert_or_assign(p, static_cast<std::uint8_t>(Kind(s))); }

Round_farm::Round_farm(unsigned jobs, Settings_of settings_of, Score_of score_of, const Batch_solver* solver,
                       std::size_t held)
    : score_of_(std::move(score_of)), settings_of_(std::move(settings_of)), farm_(jobs, solver), held_given_(held > 0),
      workers_(farm_.Threads()), held_bound_(held > 0 ? held : Held_per_thread * workers_),
      ahead_bound_(std::min(held_bound_, Asked_per_thread * workers_)) {}

void Round_farm::Add_workers(unsigned threads) {
    workers_ += threads;
    if (!held_given_) held_bound_ = Held_per_thread * workers_;
    ahead_bound_ = std::min(held_bound_, Asked_per_thread * workers_);
}

bool Round_farm::In_round(const Lattice_point& p) const {
    return std::binary_search(round_sorted_.begin(), round_sorted_.end(), p);
}

void Round_farm::Ask_ahead(Lattice_lookahead* lookahead, const Lattice_point& p, const Lattice_score& s) {
    if (!lookahead) return;
    likely_.clear();
    lookahead->Scored(p, s, likely_);
    for (const Lattice_point& q : likely_) {
        if (ahead_.size() >= ahead_bound_) break;
        if (held_.count(q) || ahead_.count(q) || In_round(q)) continue;
        const std::uint64_t id = farm_.Submit(settings_of_(q), true, Key_of(q));
        pending_.emplace(id, Pending{q, false, 0});
        ahead_.emplace(q, id);
        ++counters_.asked;
    }
}

void Round_farm::Hold(const Lattice_point& p, Combination_result&& r, Lattice_lookahead* lookahead) {
    const Lattice_score s = score_of_(p, r);
    Note(p, s);
    ++counters_.solved;
    held_.insert_or_assign(p, Held{std::move(r), s, ++age_});
    held_order_.emplace_back(age_, p);
    // Beyond the bound the oldest goes: a point solved ahead that no round
    // has asked for since is the least likely to be.
    while (held_.size() > held_bound_) {
        const auto [age, q] = held_order_.front();
        held_order_.pop_front();
        const auto it = held_.find(q);
        if (it != held_.end() && it->second.age == age) {
            held_.erase(it);
            ++counters_.dropped;
        }
    }
    counters_.most_held = std::max(counters_.most_held, held_.size());
    Ask_ahead(lookahead, p, s);
}

void Round_farm::Evaluate(const std::vector<Lattice_point>& points, std::vector<Lattice_score>& scores,
                          Lattice_lookahead* lookahead, const Take& take) {
    const std::size_t n = points.size();
    round_sorted_ = points;
    std::sort(round_sorted_.begin(), round_sorted_.end());
    // The points solved ahead since the last round are held first.
    {
        std::uint64_t id;
        Combination_result r;
        while (farm_.Try_done(id, r)) {
            const auto it = pending_.find(id);
            if (it == pending_.end()) throw std::logic_error("a Calculation the search did not ask for");
            const Lattice_point p = it->second.p;
            pending_.erase(it);
            ahead_.erase(p);
            Hold(p, std::move(r), nullptr);
        }
    }
    // The round's points already solved ahead, and those on their way (now
    // at the round's priority); then the rest asked ahead is dropped.
    std::map<std::size_t, std::pair<Combination_result, Lattice_score>> arrived;  // not yet taken
    std::vector<char> asked(n, 0);
    std::vector<std::size_t> found_held;
    for (std::size_t k = 0; k < n; ++k) {
        if (const auto h = held_.find(points[k]); h != held_.end()) {
            scores[k] = h->second.s;
            arrived.emplace(k, std::make_pair(std::move(h->second.r), h->second.s));
            held_.erase(h);
            asked[k] = 1;
            found_held.push_back(k);
            ++counters_.used;
        } else if (const auto a = ahead_.find(points[k]); a != ahead_.end()) {
            farm_.Promote(a->second);
            Pending& pd = pending_.at(a->second);
            pd.in_round = true;
            pd.k = k;
            ahead_.erase(a);
            asked[k] = 1;
            ++counters_.used;
        }
    }
    for (const std::uint64_t id : farm_.Drop_ahead()) {
        const auto it = pending_.find(id);
        ahead_.erase(it->second.p);
        pending_.erase(it);
        ++counters_.dropped;
    }
    for (const std::size_t k : found_held) Ask_ahead(lookahead, points[k], scores[k]);

    const std::size_t window = std::max<std::size_t>(1024, Window_per_thread * workers_);
    // The points are started the costliest foreseen first, within each
    // window's worth, so that a round does not wait for a slow point
    // started last, and what waits to be taken in the round's order stays
    // within two windows.
    std::vector<std::size_t> order(n);
    for (std::size_t k = 0; k < n; ++k) order[k] = k;
    {
        std::vector<int> cost(n, 0);
        for (std::size_t k = 0; k < n; ++k)
            if (!asked[k]) cost[k] = Foreseen_cost(points[k]);
        for (std::size_t b = 0; b < n; b += window)
            std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(b),
                             order.begin() + static_cast<std::ptrdiff_t>(std::min(n, b + window)),
                             [&](std::size_t i, std::size_t j) { return cost[i] > cost[j]; });
    }
    std::size_t next_take = 0, next_ask = 0;
    while (next_take < n) {
        // Taken in the round's order as far as the results reach.
        for (auto it = arrived.begin(); it != arrived.end() && it->first == next_take; it = arrived.erase(it)) {
            take(next_take, it->second.first, it->second.second);
            ++next_take;
        }
        if (next_take == n) break;
        for (; next_ask < n && next_ask < next_take + window; ++next_ask)
            if (const std::size_t k = order[next_ask]; !asked[k]) {
                pending_.emplace(farm_.Submit(settings_of_(points[k]), false, Key_of(points[k])), Pending{points[k], true, k});
                asked[k] = 1;
            }
        std::uint64_t id;
        Combination_result r;
        if (!farm_.Wait_done(id, r)) throw std::logic_error("a round's point not asked for");
        const auto it = pending_.find(id);
        if (it == pending_.end()) throw std::logic_error("a Calculation the search did not ask for");
        const Pending pd = it->second;
        pending_.erase(it);
        if (!pd.in_round) {
            ahead_.erase(pd.p);
            Hold(pd.p, std::move(r), lookahead);
            continue;
        }
        const Lattice_score s = score_of_(pd.p, r);
        Note(pd.p, s);
        scores[pd.k] = s;
        arrived.emplace(pd.k, std::make_pair(std::move(r), s));
        Ask_ahead(lookahead, pd.p, s);
    }
    round_sorted_.clear();
}

}  // namespace zantroc
