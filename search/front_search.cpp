// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/front_search.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include "scan/scan_record.h"
#include "study/sweep_csv.h"

namespace zantroc {

std::uint64_t Evaluate_every_point(const std::vector<Lattice_box>& boxes, const Lattice_evaluate& evaluate) {
    // The points in the lattice's order, a round at a time.
    Lattice_order order(boxes);
    Lattice_point p;
    // The size is tested before order(p) draws a point: the other way round, a full round would
    // draw one more point and lose it.
    auto fill = [&](std::vector<Lattice_point>& round) {
        round.clear();
        while (round.size() < Lattice_round_points && order(p)) round.push_back(p);
    };
    std::vector<Lattice_point> round, next;
    std::vector<Lattice_score> scores;
    std::uint64_t count = 0;
    unsigned rounds = 0;
    fill(round);
    while (!round.empty()) {
        // The next round is drawn before this one is evaluated, so that the lookahead can already
        // tell the evaluation what follows.
        fill(next);
        Known_round_lookahead ahead(next);
        scores.assign(round.size(), Lattice_score{});
        evaluate(round, scores, ++rounds, &ahead);
        count += round.size();
        // `next` becomes the round to evaluate; the old round's storage is cleared and filled
        // again at the top of the loop. An empty `next` ends the loop.
        round.swap(next);
    }
    return count;
}

namespace {

// The slices' searches of one group, each in a thread of its own, their
// rounds gathered: once every search still going has asked for its next
// round, the rounds are evaluated together as one (in the order of the
// slices), so that the evaluation is as wide as the group and what it
// holds does not depend on the threads' timing.
// The slices' lookaheads, as one: each point's score goes to its slice's
// (each slice's search has a box of its own, numbered 0), and what that one
// suggests comes back in the group's boxes. The evaluation scores the
// problem's objective; a slice's search scores the other one, which is
// that objective only when the slice's objective is the second: else a
// slice is told only whether a point counts (enough for its cells and
// walks, which go by that alone).
class Slice_lookahead final : public Lattice_lookahead {
public:
    explicit Slice_lookahead(bool objective_known) : objective_known_(objective_known) {}
    void Add(const Lattice_point& in_box, Lattice_lookahead* look) {
        // A slice is known by its box and its first two coordinates, which are the same for all
        // its points.
        if (look) slices_[{in_box.box, in_box.x[0], in_box.x[1]}] = look;
    }
    void Scored(const Lattice_point& p, const Lattice_score& s, std::vector<Lattice_point>& likely) override {
        const auto it = slices_.find({p.box, p.x[0], p.x[1]});
        if (it == slices_.end()) return;
        // `mine_` is kept between calls to reuse its storage, so the suggestions for the last
        // point have to be dropped first.
        mine_.clear();
        // The box number is changed to 0 on the way in and back to the group's on the way out;
        // without that, a suggestion would point into the wrong box.
        it->second->Scored(Lattice_point{0, p.x}, Lattice_score{s.counts, s.counts && objective_known_ ? s.objective : 0},
                           mine_);
        for (const Lattice_point& q : mine_) likely.push_back(Lattice_point{p.box, q.x});
    }

private:
    const bool objective_known_;
    std::map<std::tuple<int, int, int>, Lattice_lookahead*> slices_;
    std::vector<Lattice_point> mine_;
};

// A meeting point for the slices' threads. The last thread to arrive, by Round or by Done,
// evaluates for all of them, and the others sleep until the batch number moves on. Each thread
// must call Done exactly once when it stops asking, or the rest would wait for it forever.
class Slice_group {
public:
    // `evaluate` and `rounds` are held by reference and must outlive the group; the shared
    // `rounds` lets the numbering run on from one group to the next.
    Slice_group(std::size_t slices, const Front_evaluate& evaluate, unsigned& rounds, bool objective_known)
        : asked_(slices), going_(slices), evaluate_(evaluate), rounds_(rounds), objective_known_(objective_known) {}

    // A slice's round (its points in the group's boxes): returns once it is
    // evaluated. `look` is the slice's search's lookahead.
    void Round(std::size_t slice, const std::vector<Lattice_point>& points, std::vector<Front_score>& scores,
               Lattice_lookahead* look) {
        std::unique_lock lock(mutex_);
        // Only pointers to the caller's vectors are stored. They stay valid because the caller is
        // held in Round until its batch is done.
        asked_[slice] = Asked{&points, &scores, look};
        ++waiting_;
        // Read before Evaluate_if_all, which may raise `batch_` in this very call: the thread that
        // completes the batch then finds its wait already over.
        const std::uint64_t mine = batch_;
        Evaluate_if_all();
        woken_.wait(lock, [&] { return batch_ != mine; });
        if (failure_) std::rethrow_exception(failure_);
    }
    void Done(std::size_t slice) {
        std::unique_lock lock(mutex_);
        asked_[slice] = Asked{};
        // A search that ends may be the one the others were waiting for: with three going and two
        // waiting, going drops to two and the batch is evaluated here.
        --going_;
        Evaluate_if_all();
    }

private:
    struct Asked {
        const std::vector<Lattice_point>* points = nullptr;
        std::vector<Front_score>* scores = nullptr;
        Lattice_lookahead* look = nullptr;
    };
    // Every search still going waits: their rounds as one, evaluated here
    // (under the lock); a failure of the evaluation ends every search.
    void Evaluate_if_all() {
        // The test for zero is for the last Done, when nothing waits and nothing is going: the two
        // counts are equal, yet there is no round to evaluate.
        if (waiting_ == 0 || waiting_ != going_) return;
        std::vector<Lattice_point> all;
        Slice_lookahead look(objective_known_);
        for (const Asked& a : asked_)
            if (a.points) {
                all.insert(all.end(), a.points->begin(), a.points->end());
                // The first point is enough to name the slice, since a request holds points of one
                // slice only.
                if (!a.points->empty()) look.Add(a.points->front(), a.look);
            }
        std::vector<Front_score> scores(all.size());
        // After a failure nothing more is evaluated, but the code below still runs, so the waiting
        // threads wake and rethrow instead of hanging.
        if (!failure_) try {
                evaluate_(all, scores, ++rounds_, &look);
            } catch (...) {
                failure_ = std::current_exception();
            }
        std::size_t k = 0;
        // Goes through the requests in the same order as when they were gathered, so `k` is where
        // each slice's scores begin. Clearing a request keeps it out of the next batch.
        for (Asked& a : asked_)
            if (a.points) {
                std::copy(scores.begin() + k, scores.begin() + k + a.points->size(), a.scores->begin());
                k += a.points->size();
                a = Asked{};
            }
        waiting_ = 0;
        // The waiting threads test this number, not the wake-up itself, so a spurious wake-up
        // sends them back to sleep.
        ++batch_;
        woken_.notify_all();
    }

    // Guards all the members that change, and is held during the evaluation: an evaluation that
    // called back into the same group would deadlock.
    std::mutex mutex_;
    std::condition_variable woken_;
    std::vector<Asked> asked_;
    std::size_t going_, waiting_ = 0;
    std::uint64_t batch_ = 0;
    std::exception_ptr failure_;
    const Front_evaluate& evaluate_;
    unsigned& rounds_;
    const bool objective_known_;
};

// The most slices searched side by side: wide enough rounds for the cores,
// few enough threads.
constexpr std::size_t Slices_at_once = 64;

}  // namespace

// Returns only counts; the points themselves reach the caller through `evaluate`. One lattice
// search runs for each slice, in groups of threads, and each search maximises the objective that
// varies within its slice.
Front_search_result Slice_front_search(const std::vector<Lattice_box>& boxes, const Front_evaluate& evaluate,
                                       int slice_objective) {
    Front_search_result result;
    for (const Lattice_box& b : boxes) result.size += b.Size();
    const int other = 1 - slice_objective;
    std::vector<Lattice_point> slices;  // each slice's box and radius and He3
    for (int b = 0; b < static_cast<int>(boxes.size()); ++b) {
        const Lattice_box& box = boxes[b];
        if (box.Size() == 0) continue;
        for (int rp = box.lo[0]; rp <= box.hi[0]; ++rp)
            for (int he3 = box.lo[1]; he3 <= box.hi[1]; ++he3) slices.push_back(Lattice_point{b, {rp, he3, 0, 0}});
    }
    // Declared outside the loop, so that rounds are counted over the whole search and not anew in
    // each group.
    unsigned rounds = 0;
    // 150 slices, for example, run as groups of 64, 64 and 22; a group ends before the next
    // begins.
    for (std::size_t from = 0; from < slices.size(); from += Slices_at_once) {
        const std::size_t n = std::min(Slices_at_once, slices.size() - from);
        Slice_group group(n, evaluate, rounds, other == 0);
        // Each thread writes its own element, so this needs no lock, unlike `failure`, which they
        // share.
        std::vector<std::uint64_t> evaluated(n, 0);
        std::exception_ptr failure;
        std::mutex failure_mutex;
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < n; ++i)
            threads.emplace_back([&, i] {
                const Lattice_point& at = slices[from + i];
                Lattice_box slice = boxes[at.box];
                // Equal bounds pin the first two coordinates, which leaves the search the plane of
                // the other two.
                slice.lo[0] = slice.hi[0] = at.x[0];
                slice.lo[1] = slice.hi[1] = at.x[1];
                try {
                    const Lattice_search_result found = Lattice_search(
                        {slice}, [&](const std::vector<Lattice_point>& points, std::vector<Lattice_score>& scores,
                                     unsigned, Lattice_lookahead* look) {
                            std::vector<Lattice_point> in_box = points;
                            // The search numbers its single box 0; the evaluation needs the number
                            // in `boxes`.
                            for (Lattice_point& p : in_box) p.box = at.box;
                            std::vector<Front_score> got(points.size());
                            group.Round(i, in_box, got, look);
                            // `up` is already turned so that greater is better, which suits a
                            // search that maximises.
                            for (std::size_t k = 0; k < points.size(); ++k)
                                scores[k] = Lattice_score{got[k].counts, got[k].up[other]};
                        });
                    evaluated[i] = found.evaluated;
                } catch (...) {
                    std::lock_guard lock(failure_mutex);
                    // An exception leaving a thread's function would end the program, so the first
                    // one is kept and rethrown after the join.
                    if (!failure) failure = std::current_exception();
                }
                // Placed after the catch so that a failed search also leaves the group and does
                // not block the others.
                group.Done(i);
            });
        // The threads use this iteration's locals by reference, so all are joined before anything
        // is rethrown or destroyed.
        for (std::thread& t : threads) t.join();
        if (failure) std::rethrow_exception(failure);
        result.searches += n;
        for (std::uint64_t e : evaluated) result.evaluated += e;
    }
    return result;
}

std::optional<int> Slice_objective(const Optimize_problem& problem) {
    auto of_slice = [](const std::string& name) {
        const Result_quantity* q = Find_result_quantity(name);
        return q && q->geometry;
    };
    // The second objective is tried first: if both depend on the slice alone, the search then
    // scores objective 0, the one whose values the lookahead can pass on. The problem must have a
    // second objective.
    if (of_slice(problem.second->name)) return 1;
    if (of_slice(problem.objective.name)) return 0;
    return std::nullopt;
}

Front_evaluate Front_evaluate_of(const Lattice_evaluate& evaluate, const Front_collect& collect) {
    // Both arguments are captured by reference, so they must outlive the function returned.
    return [&evaluate, &collect](const std::vector<Lattice_point>& points, std::vector<Front_score>& scores,
                                 unsigned round, Lattice_lookahead* lookahead) {
        std::vector<Lattice_score> first(points.size());
        // Has to come before the lookup below, because this call is what adds the round's counting
        // points to `collect`.
        evaluate(points, first, round, lookahead);
        const Front_directions up = Directions(collect.problem);
        for (std::size_t k = 0; k < points.size(); ++k) {
            scores[k] = Front_score{};
            if (!first[k].counts) continue;
            // `at` throws if a point that counts was never offered to `collect`.
            const std::array<double, 2>& v = collect.candidates[collect.where.at(points[k])].values;
            // A minimised value of 30 becomes -30, so that the lesser value scores higher.
            scores[k] = Front_score{true, {up[0] ? v[0] : -v[0], up[1] ? v[1] : -v[1]}};
        }
    };
}

void Search_front(const Optimize_problem& problem, bool exhaustive, const std::vector<Lattice_box>& boxes,
                  const Lattice_evaluate& evaluate, const Front_collect& collect) {
    const std::optional<int> slice = Slice_objective(problem);
    // Either way the outcome is left in `collect`, and the counts returned by the searches are
    // dropped.
    if (exhaustive || !slice) Evaluate_every_point(boxes, evaluate);
    else Slice_front_search(boxes, Front_evaluate_of(evaluate, collect), *slice);
}

Front_directions Directions(const Optimize_problem& problem) {
    return {problem.objective.maximize, problem.second->maximize};
}

std::optional<std::array<double, 2>> Front_values(const Optimize_problem& problem, const Combination_result& result,
                                                  const Lattice_score& score) {
    if (!score.counts) return std::nullopt;
    // Both quantities are dereferenced unchecked: a point that counts must have them.
    return std::array<double, 2>{*Report_quantity(result, problem.objective.name),
                                 *Report_quantity(result, problem.second->name)};
}

std::vector<Front_candidate> Front_of(const Optimize_problem& problem, const std::vector<Front_candidate>& candidates) {
    std::vector<std::array<double, 2>> values;
    values.reserve(candidates.size());
    for (const Front_candidate& c : candidates) values.push_back(c.values);
    std::vector<Front_candidate> front;
    // `values` is built in the candidates' order, so an index into it is also an index into
    // `candidates`.
    for (std::size_t k : Front_of(values, Directions(problem))) front.push_back(candidates[k]);
    return front;
}

std::string Quantity_heading(std::string_view name) {
    // The name must be that of a known quantity, as the result is not checked for null.
    const std::string_view unit = Find_result_quantity(name)->unit;
    return std::string(name) + (unit == "ratio" ? "" : " (" + std::string(unit) + ")");
}

std::vector<std::string> Front_lines(const Optimize_problem& problem, const Optimize_domain& domain,
                                     const std::vector<Front_candidate>& front, std::uint64_t evaluated,
                                     std::uint64_t size) {
    std::vector<std::string> lines{"Front: " + std::to_string(front.size()) + (front.size() == 1 ? " point" : " points") +
                                   ", of " + std::to_string(evaluated) + " evaluated of " + std::to_string(size) +
                                   " in the domain"};
    // The columns: the objectives, the varied settings, the pair's steps.
    std::vector<std::vector<std::string>> table(1 + front.size());
    // Adds one cell to the heading and to each point's row, so all rows keep the same length,
    // which the width loop relies on.
    auto column = [&](std::string heading, auto text_of) {
        table[0].push_back(std::move(heading));
        for (std::size_t k = 0; k < front.size(); ++k) table[1 + k].push_back(text_of(front[k]));
    };
    column(Quantity_heading(problem.objective.name), [](const Front_candidate& c) { return Format_real(c.values[0]); });
    column(Quantity_heading(problem.second->name), [](const Front_candidate& c) { return Format_real(c.values[1]); });
    if (!problem.configurations.empty())
        column("configuration", [&](const Front_candidate& c) { return *domain.combinations[c.p.box].configuration; });
    if (!problem.scalings.empty())
        column("scaling", [&](const Front_candidate& c) { return *domain.combinations[c.p.box].scaling; });
    // The last coordinates, from index 2, are always shown; the first two only when the problem
    // gives them a range.
    for (std::size_t d = 0; d < Coordinates.size(); ++d)
        if (d >= 2 || problem.ranges[d])
            column(std::string(Coordinates[d].name), [d](const Front_candidate& c) { return std::to_string(c.p.x[d]); });
    for (std::size_t a = 0; a < problem.parameter_axes.size(); ++a)
        column(std::string(problem.parameter_axes[a].option->name), [&, a](const Front_candidate& c) {
            // The combination holds an index for each axis, and the text shown is that axis's
            // value at the index.
            return problem.parameter_axes[a].values[domain.combinations[c.p.box].parameters[a]];
        });
    std::vector<std::size_t> width(table[0].size(), 0);
    for (const auto& row : table)
        for (std::size_t k = 0; k < row.size(); ++k) width[k] = std::max(width[k], row[k].size());
    for (const auto& row : table) {
        std::string line;
        for (std::size_t k = 0; k < row.size(); ++k) {
            line += row[k];
            // A cell of 3 characters in a column 5 wide is followed by 5 - 3 + 2 = 4 spaces; the
            // last cell gets none, so no line ends in padding.
            if (k + 1 < row.size()) line += std::string(width[k] - row[k].size() + 2, ' ');
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace zantroc
