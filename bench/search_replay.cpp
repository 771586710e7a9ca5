// SPDX-License-Identifier: GPL-3.0-or-later
// The lattice search replayed on the recorded scores of every point of a
// domain (as scripts/bench_search.py replay writes them from an exhaustive
// run's CSV): the same search, without evaluating a point, so that a change
// to it can be judged on every generated domain at once against the
// domain's best. One file a domain, given as arguments:
//     BOXES
//     lo0 lo1 lo2 lo3 hi0 hi1 hi2 hi3        (one line a box)
//     box x0 x1 x2 x3 counts over_limit objective   (one line a point)
// Prints a line a domain: the file's name, its points, the points the search
// evaluated, their share in percent, found or MISSED (the search's best
// against the best of every point, ties to the first in the lattice's
// order), full when the search evaluated every point, and opt or none
// (whether any point counts).
//
// With --threads T [--lanes L] [--cost one|spread] [--seed S], the search's
// rounds are also evaluated on a simulated machine of T threads, twice: the
// threads that a round leaves idle solving what the search's lookahead
// offers, and not. A thread solves up to L points at once (1 unless given),
// each at its own pace, as the farm's threads do in their lanes, where a
// point alone takes many times its share of a full thread's time. A point
// takes one unit of time, or (spread) a cost drawn for it from a lognormal
// distribution of median 1 (sigma 0.75, seeded by S and the point: the same
// cost in both runs). A thread with a free lane takes the round's points
// first (in a seeded random order, the least busy thread first), and when
// none is left, the offered points in the order offered, as the farm
// queues them; a point solved ahead is reported as it ends, and at once
// when a later round asks it; a point in flight when its round ends goes on
// into the next. The line then adds: the rounds; the points of the rounds and
// those found solved ahead when their round began (the hits), of all
// rounds and of the rounds under 500 points; the points solved ahead that
// no round asked (the waste); the time with the lookahead and without;
// the efficiency of each against a sweep of the same points on the same
// threads (their total cost over T x L); the mean and largest time of a call
// of Scored, in microseconds; and the share of the threads' time left idle,
// with the lookahead and without.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "search/lattice_search.h"

using namespace zantroc;

namespace {

struct Machine {
    int threads = 0;  // 0: no simulation
    int lanes = 1;    // points a thread solves at once, each at its own pace
    bool spread = false;
    std::uint64_t seed = 1;
};

// A round's points and those solved ahead on a simulated machine (see above).
class Simulation {
public:
    Simulation(const Machine& m, const std::map<Lattice_point, Lattice_score>& scores, bool ahead)
        : m_(m), scores_(scores), ahead_(ahead), order_(m.seed) {}

    void Round(const std::vector<Lattice_point>& points, std::vector<Lattice_score>& out, Lattice_lookahead* look) {
        ++rounds_;
        const double began = now_;
        std::vector<Lattice_point> likely;
        std::vector<Lattice_point> offered;  // in the order offered
        std::size_t offered_head = 0;
        auto report = [&](const Lattice_point& p, const Lattice_score& s) {
            if (!ahead_ || !look) return;
            likely.clear();
            const auto t0 = std::chrono::steady_clock::now();
            look->Scored(p, s, likely);
            const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
            scored_us_ += us, scored_max_us_ = std::max(scored_max_us_, us), ++scored_calls_;
            offered.insert(offered.end(), likely.begin(), likely.end());
        };
        std::set<Lattice_point> mine;  // the round's points not scored yet
        std::vector<Lattice_point> queue;
        std::size_t hits = 0;
        for (std::size_t k = 0; k < points.size(); ++k) {
            out[k] = Score(points[k]);
            asked_.insert(points[k]);
            if (solved_.erase(points[k])) ++hits;
            else mine.insert(points[k]);
        }
        for (const Lattice_point& p : points)
            if (!mine.count(p)) report(p, Score(p));
        for (const Lattice_point& p : points)
            if (mine.count(p) && !flight_points_.count(p)) queue.push_back(p);
        std::shuffle(queue.begin(), queue.end(), order_);
        std::reverse(queue.begin(), queue.end());  // taken from the back
        hits_ += hits, points_ += points.size();
        if (points.size() < 500) small_hits_ += hits, small_points_ += points.size();
        while (!mine.empty()) {
            // Every thread with a free lane takes a round's point (the least
            // busy first), else the earliest offered.
            for (;;) {
                int t = -1;
                for (int u = 0; u < m_.threads; ++u)
                    if (load_[u] < m_.lanes && (t < 0 || load_[u] < load_[t])) t = u;
                if (t < 0) break;
                Lattice_point p;
                if (!queue.empty()) {
                    p = queue.back();
                    queue.pop_back();
                } else {
                    bool found = false;
                    while (offered_head < offered.size() && !found) {
                        p = offered[offered_head++];
                        found = !asked_.count(p) && !solved_.count(p) && !flight_points_.count(p) && scores_.count(p);
                    }
                    if (!found) break;
                    ++solved_ahead_;
                }
                Start(t, p);
            }
            const Event e = flight_.top();
            idle_ += (e.t - now_) * (m_.threads * m_.lanes - static_cast<double>(flight_.size())) / m_.lanes;
            flight_.pop();
            flight_points_.erase(e.p);
            --load_[e.thread];
            now_ = e.t;
            if (mine.erase(e.p) == 0) solved_.insert(e.p);
            report(e.p, Score(e.p));
        }
        (void)began;
    }

    std::uint64_t rounds_ = 0, points_ = 0, hits_ = 0, small_points_ = 0, small_hits_ = 0, solved_ahead_ = 0;
    double now_ = 0, busy_ = 0, idle_ = 0, scored_us_ = 0, scored_max_us_ = 0;
    std::uint64_t scored_calls_ = 0;
    double Cost(const Lattice_point& p) const {
        if (!m_.spread) return 1;
        std::uint64_t h = m_.seed * 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(p.box);
        for (int v : p.x) h = (h ^ static_cast<std::uint32_t>(v)) * 0xBF58476D1CE4E5B9ULL;
        std::mt19937_64 g(h ^ (h >> 29));
        return std::lognormal_distribution<double>(0, 0.75)(g);
    }
    // Points solved ahead that no round asked (the waste), those in flight at the end too.
    std::uint64_t Waste() const { return solved_.size() + flight_points_.size(); }

private:
    Lattice_score Score(const Lattice_point& p) const {
        const auto it = scores_.find(p);
        return it == scores_.end() ? Lattice_score{} : it->second;
    }
    const Machine& m_;
    const std::map<Lattice_point, Lattice_score>& scores_;
    const bool ahead_;
    std::mt19937_64 order_;
    void Start(int t, const Lattice_point& p) {
        flight_.push(Event{now_ + Cost(p), p, t});
        flight_points_.insert(p);
        busy_ += Cost(p);
        ++load_[t];
    }
    std::set<Lattice_point> asked_, solved_, flight_points_;
    struct Event {
        double t;
        Lattice_point p;
        int thread;
        bool operator>(const Event& o) const { return std::tie(t, p) > std::tie(o.t, o.p); }
    };
    std::vector<int> load_ = std::vector<int>(static_cast<std::size_t>(m_.threads));  // points in flight
    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> flight_;
};

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    Machine machine;
    int a = 1;
    for (; a + 1 < argc && std::strncmp(argv[a], "--", 2) == 0; a += 2) {
        const std::string option = argv[a], value = argv[a + 1];
        if (option == "--threads") machine.threads = std::atoi(value.c_str());
        else if (option == "--lanes") machine.lanes = std::max(1, std::atoi(value.c_str()));
        else if (option == "--cost" && (value == "one" || value == "spread")) machine.spread = value == "spread";
        else if (option == "--seed") machine.seed = std::strtoull(value.c_str(), nullptr, 10);
        else {
            std::fprintf(stderr, "search_replay: %s %s: not an option (--threads T, --lanes L, --cost one|spread, --seed S)\n",
                         option.c_str(), value.c_str());
            return 1;
        }
    }
    for (; a < argc; ++a) {
        std::ifstream in(argv[a]);
        int box_count = 0;
        if (!(in >> box_count) || box_count < 0) {
            std::fprintf(stderr, "search_replay: %s: not a replay file\n", argv[a]);
            return 1;
        }
        std::vector<Lattice_box> boxes(static_cast<std::size_t>(box_count));
        for (Lattice_box& b : boxes) {
            for (int& v : b.lo) in >> v;
            for (int& v : b.hi) in >> v;
        }
        std::map<Lattice_point, Lattice_score> scores;
        std::optional<Lattice_point> best;
        Lattice_score best_score;
        Lattice_point p;
        int counts = 0, over = 0;
        double objective = 0;
        while (in >> p.box >> p.x[0] >> p.x[1] >> p.x[2] >> p.x[3] >> counts >> over >> objective) {
            const Lattice_score s{counts != 0, objective, over != 0};
            scores[p] = s;
            if (s.counts && (!best || Better(p, s, *best, best_score))) best = p, best_score = s;
        }
        std::uint64_t unknown = 0;
        const Lattice_search_result r = Lattice_search(
            boxes, [&](const std::vector<Lattice_point>& points, std::vector<Lattice_score>& out, unsigned, Lattice_lookahead*) {
                for (std::size_t k = 0; k < points.size(); ++k) {
                    const auto it = scores.find(points[k]);
                    if (it == scores.end()) ++unknown, out[k] = Lattice_score{};
                    else out[k] = it->second;
                }
            });
        if (unknown > 0 || r.size != scores.size()) {
            std::fprintf(stderr, "search_replay: %s: the file does not hold every point of its boxes\n", argv[a]);
            status = 1;
            continue;
        }
        const bool found = best ? r.best && *r.best == *best : !r.best;
        std::string name = argv[a];
        name = name.substr(name.find_last_of('/') + 1);
        std::printf("%s\t%llu\t%llu\t%.2f\t%s\t%s\t%s", name.c_str(), static_cast<unsigned long long>(r.size),
                    static_cast<unsigned long long>(r.evaluated), 100.0 * static_cast<double>(r.evaluated) / static_cast<double>(r.size),
                    found ? "found" : "MISSED", r.exhaustive ? "full" : "-", best ? "opt" : "none");
        if (machine.threads > 0) {
            Simulation with(machine, scores, true), without(machine, scores, false);
            std::vector<std::vector<Lattice_point>> rounds_with, rounds_without;
            auto run = [&](Simulation& sim, std::vector<std::vector<Lattice_point>>& rounds) {
                return Lattice_search(boxes, [&](const std::vector<Lattice_point>& points, std::vector<Lattice_score>& out,
                                                 unsigned, Lattice_lookahead* look) {
                    rounds.push_back(points);
                    sim.Round(points, out, look);
                });
            };
            const Lattice_search_result rw = run(with, rounds_with), ro = run(without, rounds_without);
            if (rounds_with != rounds_without || rw.best != ro.best) {
                std::fprintf(stderr, "search_replay: %s: the rounds differ with the lookahead\n", argv[a]);
                status = 1;
            }
            // A sweep of the same points on the same threads: their cost spread evenly.
            double cost = 0;
            for (const auto& round : rounds_with)
                for (const Lattice_point& p : round) cost += with.Cost(p);
            const double sweep = cost / (machine.threads * machine.lanes);
            std::printf("\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu\t%.1f\t%.1f\t%.3f\t%.3f\t%.2f\t%.1f\t%.3f\t%.3f",
                        static_cast<unsigned long long>(with.rounds_), static_cast<unsigned long long>(with.points_),
                        static_cast<unsigned long long>(with.hits_), static_cast<unsigned long long>(with.small_points_),
                        static_cast<unsigned long long>(with.small_hits_), static_cast<unsigned long long>(with.Waste()),
                        with.now_, without.now_, sweep / with.now_, sweep / without.now_,
                        with.scored_calls_ ? with.scored_us_ / static_cast<double>(with.scored_calls_) : 0.0,
                        with.scored_max_us_, with.idle_ / (with.now_ * machine.threads),
                        without.idle_ / (without.now_ * machine.threads));
        }
        std::printf("\n");
    }
    return status;
}
