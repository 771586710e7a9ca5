// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/lattice_search.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "search/lattice_cache.h"

namespace zantroc {

namespace {

constexpr int D = Lattice_dimensions;
// Starts of the pattern search: the best few of the points evaluated before
// it (and the best of each box, when it is not among them), the first few
// of them always, the others when their value is close to the best.
constexpr std::size_t Starts = 12;
constexpr std::size_t Starts_kept = 4;

// The evaluated points and the scores of those that count; the new points
// of each round in the order they were asked for, at most
// Lattice_round_points a round. While a round is evaluated, its
// evaluation is told the points of the round after it, when that round is
// already known (a level of a huge domain in several rounds, the points
// left), and what the phase's lookahead (if any) suggests.
class Cache {
public:
    Cache(const std::vector<Lattice_box>& boxes, const Lattice_evaluate& evaluate) : kept_(boxes), evaluate_(evaluate) {}

    // Evaluates those of the points that `next` gives that were not
    // evaluated yet, in as few rounds as the rounds' size allows.
    template <typename Next>
    void Evaluate_all(Next&& next, Lattice_lookahead* phase = nullptr) {
        std::vector<Lattice_point> fresh, following;
        Lattice_point p;
        bool more = true;
        auto fill = [&](std::vector<Lattice_point>& round) {
            round.clear();
            while (more && round.size() < Lattice_round_points && (more = next(p)))
                if (kept_.Insert(p)) round.push_back(p);
        };
        fill(fresh);
        while (!fresh.empty()) {
            // The next round is made before this one is evaluated, so that
            // its points can be offered ahead; they are the same points in
            // the same order as if made after it (making them reads nothing
            // this round's scores write).
            fill(following);
            Known_round_lookahead ahead(following, phase);
            std::vector<Lattice_score> s(fresh.size());
            evaluate_(fresh, s, ++rounds_, &ahead);
            for (std::size_t k = 0; k < fresh.size(); ++k) kept_.Keep(fresh[k], s[k]);
            fresh.swap(following);
        }
    }
    void Evaluate(const std::vector<Lattice_point>& points, Lattice_lookahead* phase = nullptr) {
        std::size_t k = 0;
        Evaluate_all([&](Lattice_point& p) { return k < points.size() && (p = points[k++], true); }, phase);
    }
    std::optional<Lattice_score> Find(const Lattice_point& p) const { return kept_.Find(p); }
    std::vector<std::pair<Lattice_point, Lattice_score>> Counted() const { return kept_.Counted(); }
    std::uint64_t Evaluated() const { return kept_.Evaluated(); }
    unsigned Rounds() const { return rounds_; }

private:
    Lattice_cache kept_;
    const Lattice_evaluate& evaluate_;
    unsigned rounds_ = 0;
};

struct Point_hash {
    std::size_t operator()(const Lattice_point& p) const {
        std::uint64_t h = static_cast<std::uint64_t>(p.box) * 0x9E3779B97F4A7C15ULL;
        for (int v : p.x) h = (h ^ static_cast<std::uint32_t>(v)) * 0xBF58476D1CE4E5B9ULL;
        return static_cast<std::size_t>(h ^ (h >> 31));
    }
};

// Whether a phase's step may take q as evaluated: a point asked whose score
// it does not read (the roots past a column's top, say) need not hold it up.
template <typename Find>
bool Evaluated(const Find& find, const Lattice_point& q) {
    if constexpr (requires { find.Evaluated(q); }) return find.Evaluated(q);
    else return find(q).has_value();
}

// The steps a phase's owners (its cells, walks or starts) would take next,
// worked out while a round is evaluated. Each owner's state is copied as
// it asks its round's points, and the copy takes the owner's next steps
// as dry runs against the scores known (the cache's, and those reported
// since the round began, of the round's points and of points solved
// ahead), a point asked (by the round, or by a step ahead) counting as
// evaluated: each step's points go out as likely, and the copy steps on
// at once, until it reads the score of a point asked and not yet scored;
// it waits for that one, up to Depth steps ahead. Where an owner decides
// by whether a point counts alone (`Guess`: the cells and the walks, not
// the starts, which compare objectives), a copy that waits also goes on
// as two guesses, the point counting and not, each asking what it would
// (at most Guesses in a row, and dropped once a score it guessed comes in
// otherwise): a walk's next points are then out while the one it stands
// on is still being solved. The copies are dry runs: the owners
// themselves step only on the real rounds, so nothing here changes a
// decision. `step(owner, find, wanted)` is an owner's step, reading scores
// through `find` (and whether a point is evaluated through Evaluated) and
// appending the points it needs that are not. Scored runs on the
// evaluation's thread between its results: a hash lookup, and the steps of
// the copies that waited for the point.
template <typename Owner, typename Step, bool Guess>
class Ahead final : public Lattice_lookahead {
public:
    Ahead(const Cache& cache, Step step) : cache_(cache), step_(std::move(step)) {}

    // A new round: the copies of the last are dropped, and the scores that
    // the cache now holds.
    void Begin() {
        copies_.clear();
        waiting_.clear();
        asked_.clear();
        offered_count_ = 0;
        if (known_.size() > Known_held) known_.clear();
        for (auto it = known_.begin(); it != known_.end();)
            it = cache_.Find(it->first) ? known_.erase(it) : std::next(it);
    }
    // Owner o asks `points` (some maybe evaluated, or asked by another) in
    // the real round: its copy waits for the first it has not scored.
    void Ask(const Owner& o, const Lattice_point* first, const Lattice_point* last) {
        std::optional<Lattice_point> wait;
        for (const Lattice_point* q = first; q != last; ++q)
            if (!cache_.Find(*q)) {
                asked_.insert(*q);
                if (!wait) wait = *q;
            }
        if (!wait) return;
        copies_.push_back(Copy{o, 0, {}});
        waiting_[*wait].push_back(copies_.size() - 1);
    }

    void Scored(const Lattice_point& p, const Lattice_score& s, std::vector<Lattice_point>& likely) override {
        known_.insert_or_assign(p, s);
        if (const auto it = waiting_.find(p); it != waiting_.end()) {
            const std::vector<std::size_t> ids = std::move(it->second);
            waiting_.erase(it);
            for (std::size_t id : ids) Advance(id, likely);
        }
    }

private:
    // Steps ahead a copy goes; guesses in a row; points offered and copies
    // made a round.
    static constexpr int Depth = 16, Guesses = 1;
    static constexpr std::size_t Offered_a_round = 4096, Copies_a_round = 1 << 15, Known_held = 1 << 16;
    struct Copy {
        Owner o;
        int depth;  // steps ahead of the round
        // The scores it guessed (whether each point counts), at most Guesses.
        std::vector<std::pair<Lattice_point, bool>> guessed;
    };
    // A dry step read the score of a point asked and not yet scored.
    struct Unscored {
        Lattice_point p;
    };
    // The scores as a dry step of copy c sees them.
    struct Dry_find {
        const Ahead& a;
        const Copy& c;
        std::optional<Lattice_score> operator()(const Lattice_point& p) const {
            if (const auto it = a.known_.find(p); it != a.known_.end()) return it->second;
            for (const auto& [q, counts] : c.guessed)
                if (q == p) return Lattice_score{counts, 0, false};
            // A point asked and not scored yet (the cache already holds one
            // of the round's as evaluated, without its score): the step
            // waits for it.
            if (a.asked_.count(p)) throw Unscored{p};
            return a.cache_.Find(p);
        }
        bool Evaluated(const Lattice_point& p) const {
            return a.known_.count(p) || a.asked_.count(p) || a.cache_.Find(p);
        }
    };

    // A guess that a score now known contradicts.
    bool Wrong(const Copy& c) const {
        for (const auto& [q, counts] : c.guessed)
            if (const auto it = known_.find(q); it != known_.end() && it->second.counts != counts) return true;
        return false;
    }

    // Copy id's next steps, each on a copy of its state, until one reads a
    // score still to come (the copy then waits for that point, and its
    // guesses go on) or the owner asks nothing more.
    void Advance(std::size_t first, std::vector<Lattice_point>& likely) {
        todo_.assign(1, first);
        while (!todo_.empty()) {
            const std::size_t id = todo_.back();
            todo_.pop_back();
            if (Wrong(copies_[id])) continue;
            while (copies_[id].depth < Depth && offered_count_ < Offered_a_round) {
                Owner next = copies_[id].o;
                wanted_.clear();
                try {
                    step_(next, Dry_find{*this, copies_[id]}, wanted_);
                } catch (const Unscored& u) {
                    waiting_[u.p].push_back(id);
                    if (Guess && copies_[id].guessed.size() < Guesses && copies_.size() + 2 <= Copies_a_round)
                        for (const bool counts : {true, false}) {
                            Copy g = copies_[id];
                            g.guessed.emplace_back(u.p, counts);
                            copies_.push_back(std::move(g));
                            todo_.push_back(copies_.size() - 1);
                        }
                    break;
                }
                if (wanted_.empty()) break;
                copies_[id].o = std::move(next);
                ++copies_[id].depth;
                for (const Lattice_point& q : wanted_) {
                    if (offered_count_ >= Offered_a_round) break;
                    if (asked_.insert(q).second) {
                        likely.push_back(q);
                        ++offered_count_;
                    }
                }
            }
        }
    }

    const Cache& cache_;
    Step step_;
    std::vector<Copy> copies_;
    // By point: the copies waiting for its score.
    std::unordered_map<Lattice_point, std::vector<std::size_t>, Point_hash> waiting_;
    std::unordered_map<Lattice_point, Lattice_score, Point_hash> known_;
    // The points of the round and those offered since it began.
    std::unordered_set<Lattice_point, Point_hash> asked_;
    std::size_t offered_count_ = 0;
    std::vector<Lattice_point> wanted_;
    std::vector<std::size_t> todo_;
};

template <typename Owner, bool Guess = false, typename Step>
Ahead<Owner, Step, Guess> Make_ahead(const Cache& cache, Step step) {
    return Ahead<Owner, Step, Guess>(cache, std::move(step));
}

int Length(const Lattice_box& b, int d) { return b.hi[d] - b.lo[d] + 1; }

// The strata of each coordinate at coarse level `level`: a first count for
// about `target` points in the box, doubled at each level, at most the
// coordinate's length.
std::array<int, D> Strata(const Lattice_box& b, double target, int level) {
    double volume = 1;
    int free = 0;
    for (int d = 0; d < D; ++d)
        if (Length(b, d) > 1) volume *= Length(b, d), ++free;
    std::array<int, D> m{};
    const double f = free ? std::pow(std::min(1.0, target / volume), 1.0 / free) : 1;
    for (int d = 0; d < D; ++d) {
        const int L = Length(b, d);
        long long k = std::max(1LL, std::llround(L * f));
        for (int l = 0; l < level && k < L; ++l) k *= 2;
        m[d] = static_cast<int>(std::min<long long>(k, L));
    }
    return m;
}

// The points of a box's first coarse sampling: a share of them, at least a
// few dozen, so that a small domain is not judged by a handful, and at most
// Lattice_coarse_points, so that a huge one starts with a round of bounded
// size.
double Coarse_target(const Lattice_box& b, double share) {
    return std::max(64.0, std::min(share * static_cast<double>(b.Size()), Lattice_coarse_points));
}

// The centre of stratum j of m over the coordinate's range.
int Centre(const Lattice_box& b, int d, int j, int m) {
    const long long L = Length(b, d);
    return b.lo[d] + static_cast<int>(((2LL * j + 1) * L) / (2LL * m));
}

// The points of the coarse sampling at `level`, box by box, made one at a
// time (a level of a huge domain may hold more points than are worth
// holding at once).
class Coarse_points {
public:
    Coarse_points(const std::vector<Lattice_box>& boxes, double share, int level)
        : boxes_(boxes), share_(share), level_(level) {
        Enter(0);
    }
    bool operator()(Lattice_point& p) {
        if (c_ == static_cast<int>(boxes_.size())) return false;
        const Lattice_box& b = boxes_[c_];
        p.box = c_;
        for (int d = 0; d < D; ++d) p.x[d] = Centre(b, d, j_[d], m_[d]);
        int d = D - 1;
        while (d >= 0 && ++j_[d] == m_[d]) j_[d--] = 0;
        if (d < 0) Enter(c_ + 1);
        return true;
    }

private:
    // The first box from c on that holds a point.
    void Enter(int c) {
        for (c_ = c; c_ < static_cast<int>(boxes_.size()) && boxes_[c_].Size() == 0;) ++c_;
        if (c_ == static_cast<int>(boxes_.size())) return;
        m_ = Strata(boxes_[c_], Coarse_target(boxes_[c_], share_), level_);
        j_.fill(0);
    }

    const std::vector<Lattice_box>& boxes_;
    const double share_;
    const int level_;
    int c_ = 0;
    std::array<int, D> m_{}, j_{};
};

// While a level of the coarse sampling is evaluated and none of its scores
// counts, the next level (which the search then samples) is offered, a few
// points not yet evaluated at each score, at most Offered in all: a
// domain where little counts is sampled level after level, each a round
// that a dry step cannot foresee.
class Next_level_lookahead final : public Lattice_lookahead {
public:
    Next_level_lookahead(const std::vector<Lattice_box>& boxes, const Cache& cache, double share, int level)
        : cache_(cache), next_(boxes, share, level) {}
    void Scored(const Lattice_point&, const Lattice_score& s, std::vector<Lattice_point>& likely) override {
        counted_ = counted_ || s.counts;
        Lattice_point p;
        for (std::size_t k = 0; !counted_ && !done_ && k < Offered_at_once && given_ < Offered;) {
            if (!next_(p)) {
                done_ = true;
            } else if (!cache_.Find(p)) {
                likely.push_back(p);
                ++given_, ++k;
            }
        }
    }

private:
    static constexpr std::size_t Offered_at_once = 16, Offered = 4096;
    const Cache& cache_;
    Coarse_points next_;
    bool counted_ = false, done_ = false;
    std::size_t given_ = 0;
};

// The points around p that a start looks at, by how far it has got (an
// island's widest neighbourhood is its own, below, without the diagonals): along
// each coordinate by its step; at a step of 1 also along the diagonals of
// each pair of coordinates and in the other boxes; and last, where a limit
// or a requirement cuts the lattice in steps, one step along a coordinate
// with a few steps either way along another, and two steps along one. How
// many along the other follows the two lengths: a limit crossing a short
// coordinate and a long one falls by several steps of the long one for each
// of the short one.
int Reach(const Lattice_box& b, int along, int other) {
    const double r = std::ceil(1.5 * Length(b, other) / Length(b, along));
    return static_cast<int>(std::clamp(r, 3.0, 12.0));
}
// An island, a point that counts with fewer than half of its evaluated
// lattice neighbours counting, is where an iteration settles only here and
// there (the straight pipes beyond the edge of the region that counts): its
// better fellows lie a few steps away along the pair's longer coordinate,
// in its own plane (up to 7 steps either way: the straight pipes' islands
// lie in runs of a dozen or two energy steps, a few steps apart) or one step
// over in the radius or He3 (half as far: enough to carry a climb from plane
// to plane), and that is all its widest neighbourhood looks at.
int Longer_pair_coordinate(const Lattice_box& b) { return Length(b, 2) > Length(b, 3) ? 2 : 3; }
constexpr int Island_reach = 7;
std::vector<Lattice_point> Island_neighbours(const Lattice_box& b, const Lattice_point& p) {
    std::vector<Lattice_point> out;
    const int w = Longer_pair_coordinate(b), reach = Island_reach;
    // d: -1 for the point's own plane, else the radius (0) or He3 (1).
    for (int d = -1; d < 2; ++d) {
        if (d >= 0 && Length(b, d) <= 1) continue;
        for (int sd : {-1, 1}) {
            if (d < 0 && sd > 0) continue;
            const int r = d < 0 ? reach : (reach + 1) / 2;
            for (int sw = -r; sw <= r; ++sw) {
                Lattice_point q = p;
                if (d >= 0) q.x[d] += sd;
                else if (sw >= -1 && sw <= 1) continue;  // the point and its unit neighbours
                q.x[w] += sw;
                if (b.Holds(q.x)) out.push_back(q);
            }
        }
    }
    return out;
}

std::vector<Lattice_point> Neighbours(const std::vector<Lattice_box>& boxes, const Lattice_point& p,
                                      const std::array<int, D>& step, bool wide, bool far, bool island) {
    std::vector<Lattice_point> out;
    const Lattice_box& b = boxes[p.box];
    for (int d = 0; d < D; ++d) {
        if (Length(b, d) <= 1) continue;
        for (int sign : {-1, 1}) {
            Lattice_point q = p;
            q.x[d] = std::clamp(p.x[d] + sign * step[d], b.lo[d], b.hi[d]);
            if (q.x[d] != p.x[d]) out.push_back(q);
        }
    }
    if (!wide) return out;
    for (int d = 0; d < D && !(far && island); ++d)
        for (int g = d + 1; g < D; ++g)
            for (int sd : {-1, 1})
                for (int sg : {-1, 1}) {
                    Lattice_point q = p;
                    q.x[d] += sd;
                    q.x[g] += sg;
                    if (b.Holds(q.x)) out.push_back(q);
                }
    for (int c = 0; c < static_cast<int>(boxes.size()); ++c)
        if (c != p.box && boxes[c].Holds(p.x)) out.push_back(Lattice_point{c, p.x});
    if (!far) return out;
    if (island) {
        for (const Lattice_point& q : Island_neighbours(b, p)) out.push_back(q);
        return out;
    }
    for (int d = 0; d < D; ++d) {
        if (Length(b, d) <= 1) continue;
        for (int sd : {-2, -1, 1, 2})
            for (int g = 0; g < D; ++g) {
                if (g == d && (sd == -1 || sd == 1)) continue;
                const int reach = g == d ? 0 : Reach(b, d, g);
                for (int sg = -reach; sg <= reach; ++sg) {
                    if (g != d && (sd == -2 || sd == 2 || sg == 0 || sg == -1 || sg == 1)) continue;
                    Lattice_point q = p;
                    q.x[d] += sd;
                    q.x[g] += sg;
                    if (b.Holds(q.x)) out.push_back(q);
                }
            }
    }
    return out;
}

// The lattice neighbours of the local-maximum test: one step along one
// coordinate, or another box.
std::vector<Lattice_point> Lattice_neighbours(const std::vector<Lattice_box>& boxes, const Lattice_point& p) {
    std::vector<Lattice_point> out;
    const Lattice_box& b = boxes[p.box];
    for (int d = 0; d < D; ++d)
        for (int sign : {-1, 1}) {
            Lattice_point q = p;
            q.x[d] += sign;
            if (b.Holds(q.x)) out.push_back(q);
        }
    for (int c = 0; c < static_cast<int>(boxes.size()); ++c)
        if (c != p.box && boxes[c].Holds(p.x)) out.push_back(Lattice_point{c, p.x});
    return out;
}

// The shell beyond the edge of the region that counts. Where points fail to
// count because an iteration does not settle (as it does not over much of
// the straight pipes' plane), the few beyond the edge that settle all the
// same can be far better than the region inside it, and they lie close to
// the edge, a step or two past it along the density. No sampling of the
// whole box meets them, and no climb inside the region leads there. So the
// edge is traced in columns along the shorter of the pair's coordinates, at
// cells spread along the longer one, on planes spread over the other
// coordinates, on both sides of the region, and the point two steps past it
// is evaluated too (the one step past it is how the edge is found). A cell
// starts from the nearest point that counts and walks in or out a step a
// round until it stands on the last point that counts.
class Edge_shell {
public:
    Edge_shell(const std::vector<Lattice_box>& boxes, Cache& cache) : boxes_(boxes), cache_(cache) {}

    void Trace() {
        Make_cells();
        auto ahead = Make_ahead<Cell, true>(cache_, [this](Cell& c, const auto& find, std::vector<Lattice_point>& wanted) {
            Step(c, wanted, find);
        });
        const auto find = [this](const Lattice_point& q) { return cache_.Find(q); };
        for (;;) {
            std::vector<Lattice_point> wanted;
            ahead.Begin();
            for (Cell& c : cells_) {
                const std::size_t from = wanted.size();
                Step(c, wanted, find);
                if (wanted.size() > from) ahead.Ask(c, wanted.data() + from, wanted.data() + wanted.size());
            }
            if (wanted.empty()) break;
            cache_.Evaluate(wanted, &ahead);
        }
    }

private:
    struct Cell {
        Lattice_point at;  // the point of the column the cell stands on
        int column = 2;    // the coordinate along the column
        int side = 1;      // +1: the edge towards higher values of the column's coordinate
        int walked = 0;    // steps walked in or out
        bool done = false;
    };

    // Cells along the walk, and the planes: one in so many values of each
    // other coordinate.
    static constexpr int Cells = 8, Plane_stride = 3;


    void Make_cells() {
        for (int c = 0; c < static_cast<int>(boxes_.size()); ++c) {
            const Lattice_box& b = boxes_[c];
            const int walk = Longer_pair_coordinate(b), column = 5 - walk;
            if (b.Size() == 0 || Length(b, column) < 4 || Length(b, walk) < 2) continue;
            std::array<int, D> m{};
            for (int d = 0; d < D; ++d)
                m[d] = d == column ? 1 : d == walk ? std::min(Cells, Length(b, walk)) : (Length(b, d) + Plane_stride - 1) / Plane_stride;
            std::array<int, D> j{};
            for (;;) {
                Lattice_point p{c, {}};
                for (int d = 0; d < D; ++d) p.x[d] = Centre(b, d, j[d], m[d]);
                for (int side : {1, -1}) {
                    Cell cell;
                    cell.at = p;
                    cell.column = column;
                    cell.side = side;
                    if (const auto from = Nearest_counting(p, column, walk, side)) cell.at.x[column] = *from;
                    else cell.done = true;
                    cells_.push_back(cell);
                }
                int d = D - 1;
                while (d >= 0 && ++j[d] >= m[d]) j[d--] = 0;
                if (d < 0) break;
            }
        }
    }

    // Where in its column a cell at p starts: at the evaluated point that
    // counts nearest p (nearest over the other coordinates first, then along
    // the walk), the furthest towards `side` among equals; none when no
    // point of the box counts.
    std::optional<int> Nearest_counting(const Lattice_point& p, int column, int walk, int side) const {
        std::optional<int> best;
        std::pair<long long, long long> best_distance{};
        for (const auto& [q, s] : counted_) {
            if (q.box != p.box) continue;
            long long across = 0;
            for (int d = 0; d < D; ++d)
                if (d != column && d != walk) across += std::abs(static_cast<long long>(q.x[d]) - p.x[d]);
            const std::pair<long long, long long> distance{across, std::abs(static_cast<long long>(q.x[walk]) - p.x[walk])};
            if (!best || distance < best_distance || (distance == best_distance && side * (q.x[column] - *best) > 0))
                best = q.x[column], best_distance = distance;
        }
        return best;
    }

    // One round of a cell: the point it needs next, if any, by the scores
    // that `find` gives.
    template <typename Find>
    void Step(Cell& c, std::vector<Lattice_point>& wanted, const Find& find) const {
        auto counts = [&](const Lattice_point& p) {
            const auto s = find(p);
            return s && s->counts;
        };
        if (c.done) return;
        const Lattice_box& b = boxes_[c.at.box];
        auto at = [&](int k) {
            Lattice_point q = c.at;
            q.x[c.column] += k * c.side;
            return q;
        };
        auto need = [&](const Lattice_point& q) {
            if (!b.Holds(q.x) || Evaluated(find, q)) return false;
            wanted.push_back(q);
            return true;
        };
        // A few steps at most: a cell whose start is far from the edge gives
        // up rather than walk the column.
        const int walk_limit = std::max(2, Length(b, c.column) / 4);
        for (;;) {
            if (need(c.at)) return;
            const bool inward = !counts(c.at);
            if (!inward) {
                if (need(at(1))) return;
                if (!b.Holds(at(1).x) || !counts(at(1))) {
                    // On the edge: the point two steps past it.
                    need(at(2));
                    c.done = true;
                    return;
                }
            }
            c.at = at(inward ? -1 : 1);
            if (++c.walked > walk_limit || !b.Holds(c.at.x)) {
                c.done = true;
                return;
            }
        }
    }

    const std::vector<Lattice_box>& boxes_;
    Cache& cache_;
    const std::vector<std::pair<Lattice_point, Lattice_score>> counted_ = cache_.Counted();
    std::vector<Cell> cells_;
};

// Whether p, evaluated and counting, stands alone along the density: its
// two neighbours one density step away both evaluated, neither counting nor
// over a limit (the roots that settle here and there where the iteration
// mostly does not, alone or in short runs along the energy).
bool Alone(const std::vector<Lattice_box>& boxes, const Cache& cache, const Lattice_point& p) {
    const Lattice_box& b = boxes[p.box];
    for (int sign : {-1, 1}) {
        Lattice_point q = p;
        q.x[2] += sign;
        const std::optional<Lattice_score> sq = b.Holds(q.x) ? cache.Find(q) : std::nullopt;
        if (!sq || sq->counts || sq->over_limit) return false;
    }
    return true;
}

// Whether a round's points make a root alone: one of them, or a density
// neighbour of one, that counts and stands alone.
bool Alone_root_among(const std::vector<Lattice_box>& boxes, const Cache& cache, const std::vector<Lattice_point>& round) {
    for (const Lattice_point& p : round)
        for (int k = -1; k <= 1; ++k) {
            Lattice_point q = p;
            q.x[2] += k;
            if (!boxes[q.box].Holds(q.x)) continue;
            const std::optional<Lattice_score> sq = cache.Find(q);
            if (sq && sq->counts && Alone(boxes, cache, q)) return true;
        }
    return false;
}

// The top of the region that counts, column by column, in every plane. A
// plane is one box's points of one radius and one He3 value; a column, its
// points of one energy step, along the density. The best point of a plane
// lies at the top of a column's run of points that count: where the wall's
// loads or beta pass their limits one density step up (the whole reactor),
// or where the iteration stops settling (the straight pipes), with the few
// roots that still settle one to three steps past it. So every column of
// every plane is walked to that top, from the top of the column beside it
// (the tops move a few steps from one energy to the next), and the two
// points past the top are evaluated too unless the point past it is over a
// limit (the loads grow with the density: nothing further up counts). Each
// plane is walked both ways along the energy from its best point evaluated
// so far (or from the best of the nearest plane that has one), and a walk
// ends at the window's edge or after two columns with no point that counts.
class Column_trace {
public:
    Column_trace(const std::vector<Lattice_box>& boxes, Cache& cache) : boxes_(boxes), cache_(cache) {}

    // Walks every column; stops at the first round that makes a root alone
    // (the search then evaluates every point: no walk is worth its rounds)
    // and says whether one did.
    bool Trace() {
        Make_walks();
        ahead_ = walks_.size() >= Many_walks ? 1 : Walk_ahead;
        auto ahead = Make_ahead<Walk, true>(cache_, [this](Walk& w, const auto& find, std::vector<Lattice_point>& wanted) {
            Step(w, wanted, find);
        });
        const auto find = [this](const Lattice_point& q) { return cache_.Find(q); };
        for (;;) {
            std::vector<Lattice_point> wanted;
            ahead.Begin();
            for (Walk& w : walks_) {
                const std::size_t from = wanted.size();
                Step(w, wanted, find);
                if (wanted.size() > from) ahead.Ask(w, wanted.data() + from, wanted.data() + wanted.size());
            }
            if (wanted.empty()) return false;
            cache_.Evaluate(wanted, &ahead);
            if (Alone_root_among(boxes_, cache_, wanted)) return true;
            Note(wanted);
        }
    }

private:
    static constexpr int N = 2, E = 3;  // the coordinates of the density and the energy
    // Points asked at once along a column when the walks are fewer than
    // Many_walks, else one; columns a walk covers.
    static constexpr int Walk_ahead = 3, Stretch = 12;
    static constexpr std::size_t Many_walks = 64;
    enum class Phase { Start, Climb, Find, Find_up, Done };
    struct Walk {
        Lattice_point at;  // the point the walk stands on (its column: at.x[E])
        int direction = 1;  // along the energy
        int side = 1;       // +1: the top of a run (up the density), -1: its foot
        int end = 0;        // the last column of its stretch
        int column_start = 0;  // where the walk of this column started
        int start_n = 0;    // where a column starts without a top beside it
        std::optional<int> last_top;
        int empty = 0;  // columns in a row with no point that counts
        Phase phase = Phase::Start;
    };

    void Make_walks() {
        // The best point evaluated of each plane.
        std::map<std::tuple<int, int, int>, std::pair<Lattice_point, Lattice_score>> seeds;
        std::map<std::tuple<int, int, int>, std::vector<Lattice_point>> counted_by_plane;
        for (const auto& [p, sc] : cache_.Counted()) {
            const auto key = std::make_tuple(p.box, p.x[0], p.x[1]);
            counted_by_plane[key].push_back(p);
            Note(p);
            auto it = seeds.find(key);
            if (it == seeds.end()) seeds.emplace(key, std::make_pair(p, sc));
            else if (Better(p, sc, it->second.first, it->second.second)) it->second = {p, sc};
        }
        for (int c = 0; c < static_cast<int>(boxes_.size()); ++c) {
            const Lattice_box& b = boxes_[c];
            if (b.Size() == 0) continue;
            for (int r = b.lo[0]; r <= b.hi[0]; ++r)
                for (int h = b.lo[1]; h <= b.hi[1]; ++h) {
                    // The seed: this plane's best, else the nearest plane's.
                    std::optional<Lattice_point> seed;
                    if (auto it = seeds.find({c, r, h}); it != seeds.end()) {
                        seed = it->second.first;
                    } else {
                        long long nearest = 0;
                        for (const auto& [key, v] : seeds) {
                            if (std::get<0>(key) != c) continue;
                            const long long d = std::abs(std::get<1>(key) - r) + std::abs(std::get<2>(key) - h);
                            if (!seed || d < nearest) seed = v.first, nearest = d;
                        }
                    }
                    // The plane's points that count, for the starts of its stretches.
                    std::vector<Lattice_point> here;
                    if (auto it = counted_by_plane.find({c, r, h}); it != counted_by_plane.end()) here = it->second;
                    for (int e0 = b.lo[E]; e0 <= b.hi[E]; e0 += Stretch) {
                        Walk w;
                        w.at = Lattice_point{c, {r, h, b.hi[N], e0}};
                        w.end = std::min(b.hi[E], e0 + Stretch - 1);
                        w.start_n = seed ? seed->x[N] : b.hi[N];
                        // The point that counts nearest the stretch's first column.
                        int nearest = -1;
                        for (const Lattice_point& q : here)
                            if (nearest < 0 || std::abs(q.x[E] - e0) < nearest) nearest = std::abs(q.x[E] - e0), w.start_n = q.x[N];
                        walks_.push_back(w);
                        // And the foot of the runs, from the lowest density that counts.
                        w.side = -1;
                        w.start_n = seed ? seed->x[N] : b.lo[N];
                        nearest = -1;
                        for (const Lattice_point& q : here)
                            if (nearest < 0 || std::abs(q.x[E] - e0) < nearest) nearest = std::abs(q.x[E] - e0), w.start_n = q.x[N];
                        walks_.push_back(w);
                    }
                }
        }
    }

    // Where a column without a top beside it starts: at the density of the
    // plane's point that counts nearest in energy (the lower among equals),
    // as far as the walks have found them, else at the walk's start.
    int Nearest_n(const Walk& w) const {
        const auto& counted = w.side > 0 ? counted_ : counted_low_;
        const auto it = counted.find({w.at.box, w.at.x[0], w.at.x[1]});
        if (it == counted.end() || it->second.empty()) return w.start_n;
        const std::map<int, int>& by_e = it->second;
        auto after = by_e.lower_bound(w.at.x[E]);
        if (after == by_e.begin()) return after->second;
        auto before = std::prev(after);
        if (after == by_e.end() || w.at.x[E] - before->first <= after->first - w.at.x[E]) return before->second;
        return after->second;
    }
    // One density for each energy: the highest that counts, and the lowest.
    void Note(const Lattice_point& p) {
        const auto key = std::make_tuple(p.box, p.x[0], p.x[1]);
        auto [high, fresh] = counted_[key].emplace(p.x[E], p.x[N]);
        if (!fresh) high->second = std::max(high->second, p.x[N]);
        auto [low, fresh_low] = counted_low_[key].emplace(p.x[E], p.x[N]);
        if (!fresh_low) low->second = std::min(low->second, p.x[N]);
    }
    void Note(const std::vector<Lattice_point>& points) {
        for (const Lattice_point& p : points)
            if (cache_.Find(p)->counts) {
                Note(p);
            }
    }

    // One round of a walk: the points it needs next, if any, by the scores
    // that `find` gives.
    template <typename Find_score>
    void Step(Walk& w, std::vector<Lattice_point>& wanted, const Find_score& find) const {
        const Lattice_box& b = boxes_[w.at.box];
        auto Find = [&](const Lattice_point& q) { return find(q); };
        auto need = [&](const Lattice_point& q) {
            if (Evaluated(find, q)) return false;
            wanted.push_back(q);
            return true;
        };
        auto at_n = [&](int n) {
            Lattice_point q = w.at;
            q.x[N] = n;
            return q;
        };
        // The next point of a walk along the column, and, when the walks
        // are too few to fill a round, a few beyond it in the same round (a
        // round of a few points would leave the cores idle). Points asked
        // ahead only save rounds: where the walk goes depends on the points
        // it stands on.
        auto ahead = [&](const Lattice_point& q, int sign) {
            if (Evaluated(find, q)) return false;
            for (int k = 0; k < ahead_; ++k) {
                Lattice_point r = q;
                r.x[N] += sign * k;
                if (r.x[N] < b.lo[N] || r.x[N] > b.hi[N]) break;
                need(r);
            }
            return true;
        };
        // The edge of the window the walk climbs towards, and the other.
        const int far_edge = w.side > 0 ? b.hi[N] : b.lo[N], near_edge = w.side > 0 ? b.lo[N] : b.hi[N];
        for (;;) {
            std::optional<int> top;
            bool empty = false;
            switch (w.phase) {
            case Phase::Done:
                return;
            case Phase::Start: {
                w.column_start = w.last_top ? *w.last_top : Nearest_n(w);
                w.at.x[N] = std::clamp(w.column_start, b.lo[N], b.hi[N]);
                if (need(w.at)) return;
                w.phase = Find(w.at)->counts ? Phase::Climb : Phase::Find;
                continue;
            }
            case Phase::Climb: {
                if (w.at.x[N] == far_edge) {
                    top = w.at.x[N];
                    break;
                }
                const Lattice_point up = at_n(w.at.x[N] + w.side);
                if (ahead(up, w.side)) return;
                if (Find(up)->counts) {
                    w.at = up;
                    continue;
                }
                top = w.at.x[N];
                break;
            }
            case Phase::Find: {
                if (w.at.x[N] == near_edge) {
                    // Nothing below the start: the points above it, up to
                    // the first that counts (the foot of a run, climbed
                    // from there).
                    w.phase = Phase::Find_up;
                    w.at.x[N] = std::clamp(w.column_start, b.lo[N], b.hi[N]);
                    continue;
                }
                const Lattice_point down = at_n(w.at.x[N] - w.side);
                if (ahead(down, -w.side)) return;
                w.at = down;
                if (!Find(down)->counts) continue;
                // Standing on the top, with the point past it evaluated:
                // a walk resumed here climbs no further.
                w.phase = Phase::Climb;
                top = down.x[N];
                break;
            }
            case Phase::Find_up: {
                if (w.at.x[N] == far_edge) {
                    empty = true;
                    break;
                }
                const Lattice_point up = at_n(w.at.x[N] + w.side);
                if (ahead(up, w.side)) return;
                w.at = up;
                if (Find(up)->counts) w.phase = Phase::Climb;
                continue;
            }
            }
            if (top) {
                // Past the top: the roots that still settle, unless the
                // point past it is over a limit.
                if (*top != far_edge && !Find(at_n(*top + w.side))->over_limit) {
                    bool asked = false;
                    for (int k = 2; k <= 3 && b.lo[N] <= *top + w.side * k && *top + w.side * k <= b.hi[N]; ++k)
                        asked = need(at_n(*top + w.side * k)) || asked;
                    if (asked) return;
                }
                w.last_top = *top;
                w.empty = 0;
            } else if (empty && ++w.empty >= 2) {
                w.phase = Phase::Done;
                return;
            }
            w.at.x[E] += w.direction;
            if (w.at.x[E] < b.lo[E] || w.at.x[E] > w.end) {
                w.phase = Phase::Done;
                return;
            }
            w.phase = Phase::Start;
        }
    }

    const std::vector<Lattice_box>& boxes_;
    Cache& cache_;
    std::vector<Walk> walks_;
    int ahead_ = Walk_ahead;
    // By plane, the highest and the lowest density that counts of each energy.
    std::map<std::tuple<int, int, int>, std::map<int, int>> counted_, counted_low_;
};

// A value close to the best: above the typical value that counts (the
// median) by at least three quarters of the best's lead.
bool Close(double value, double best, double typical) {
    return value - typical >= (best - typical) * 0.75;
}

struct Start {
    Lattice_point at;
    std::array<int, D> step{};
    bool far = false;  // the widest neighbourhood
    bool island = false;  // an island's: its widest neighbourhood is the island's
    bool done = false;
};

// Is p, which counts, a local maximum among the points evaluated: every
// lattice neighbour evaluated and none better.
bool Local_maximum(const std::vector<Lattice_box>& boxes, const Cache& cache, const Lattice_point& p, const Lattice_score& s) {
    for (const Lattice_point& q : Lattice_neighbours(boxes, p)) {
        const std::optional<Lattice_score> sq = cache.Find(q);
        if (!sq || Better(q, *sq, p, s)) return false;
    }
    return true;
}

// Whether any evaluated point that counts stands alone along the density.
void Evaluate_the_rest(const std::vector<Lattice_box>& boxes, Cache& cache);

bool Isolated_root_met(const std::vector<Lattice_box>& boxes, const Cache& cache) {
    for (const auto& [p, s] : cache.Counted())
        if (Alone(boxes, cache, p)) return true;
    return false;
}

// The end of a search: the best point, whether it is a local maximum, and
// the local maxima met.
void Conclude(const std::vector<Lattice_box>& boxes, const Cache& cache, Lattice_search_result& result) {
    result.evaluated = cache.Evaluated();
    // A search that came to evaluate every point (a small domain, all in its first sampling) knows
    // the maximum as surely as the exhaustive one.
    if (result.evaluated == result.size) result.exhaustive = true;
    result.rounds = cache.Rounds();
    const auto counted = cache.Counted();
    for (const auto& [p, s] : counted)
        if (!result.best || Better(p, s, *result.best, result.best_score)) result.best = p, result.best_score = s;
    if (!result.best) return;
    for (const auto& [p, s] : counted) {
        if (s.objective == result.best_score.objective) ++result.ties;
        if (!Local_maximum(boxes, cache, p, s)) continue;
        ++result.local_maxima;
        if (p == *result.best) {
            result.local_maximum = true;
        } else if (!result.other_maximum || Better(p, s, *result.other_maximum, result.other_maximum_score)) {
            result.other_maximum = p, result.other_maximum_score = s;
        }
    }
}

}  // namespace

std::uint64_t Lattice_box::Size() const {
    std::uint64_t n = 1;
    for (int d = 0; d < D; ++d) n *= hi[d] >= lo[d] ? static_cast<std::uint64_t>(hi[d] - lo[d] + 1) : 0;
    return n;
}

bool Lattice_box::Holds(const std::array<int, D>& x) const {
    for (int d = 0; d < D; ++d)
        if (x[d] < lo[d] || x[d] > hi[d]) return false;
    return true;
}

bool Closer(const Lattice_point& a, const Lattice_miss& ma, const Lattice_point& b, const Lattice_miss& mb) {
    if (ma.admitted != mb.admitted) return ma.admitted;
    if (ma.admitted && ma.failed != mb.failed) return ma.failed < mb.failed;
    if (ma.admitted && ma.shortfall != mb.shortfall) return ma.shortfall < mb.shortfall;
    return a < b;
}

bool Better(const Lattice_point& a, const Lattice_score& sa, const Lattice_point& b, const Lattice_score& sb) {
    if (sa.counts != sb.counts) return sa.counts;
    if (sa.counts && sa.objective != sb.objective) return sa.objective > sb.objective;
    return a < b;
}

Lattice_search_result Lattice_search(const std::vector<Lattice_box>& boxes, const Lattice_evaluate& evaluate) {
    Lattice_search_result result;
    for (const Lattice_box& b : boxes) result.size += b.Size();
    Cache cache(boxes, evaluate);

    // The coarse sampling: about one point in 60 of each box (64 at
    // least), refined level by level until a point counts or every point
    // has been evaluated.
    constexpr double Share = 1.0 / 60;
    auto best_of = [&](auto&& keep) {
        std::vector<std::pair<Lattice_point, Lattice_score>> all;
        for (const auto& [p, s] : cache.Counted())
            if (keep(p)) all.emplace_back(p, s);
        std::sort(all.begin(), all.end(),
                  [](const auto& a, const auto& b) { return Better(a.first, a.second, b.first, b.second); });
        return all;
    };
    int level = 0;
    std::vector<std::pair<Lattice_point, Lattice_score>> ranked;
    for (;; ++level) {
        Next_level_lookahead next(boxes, cache, Share, level + 1);
        cache.Evaluate_all(Coarse_points(boxes, Share, level), &next);
        ranked = best_of([](const Lattice_point&) { return true; });
        if (!ranked.empty() || cache.Evaluated() >= result.size) break;
    }
    if (ranked.empty()) {
        result.evaluated = cache.Evaluated();
        result.rounds = cache.Rounds();
        return result;
    }
    // The shell beyond the edge of what counts, traced from the sampling.
    const std::vector<std::pair<Lattice_point, Lattice_score>> sampled = std::move(ranked);
    Edge_shell(boxes, cache).Trace();
    // The columns are walked where they are not too many to walk (a huge
    // domain is searched by its sampling and the climbs alone).
    std::uint64_t columns = 0;
    for (const Lattice_box& b : boxes)
        if (b.Size() > 0) columns += b.Size() / static_cast<std::uint64_t>(Length(b, 2));
    const bool walked = columns <= Lattice_walked_columns;
    result.columns_walked = walked;
    // A root alone met already: no walk is worth its rounds.
    if (walked && Isolated_root_met(boxes, cache)) {
        Evaluate_the_rest(boxes, cache);
        Conclude(boxes, cache, result);
        result.exhaustive = true;
        return result;
    }
    if (walked && Column_trace(boxes, cache).Trace()) {
        Evaluate_the_rest(boxes, cache);
        Conclude(boxes, cache, result);
        result.exhaustive = true;
        return result;
    }
    ranked = best_of([](const Lattice_point&) { return true; });

    auto island = [&](const Lattice_point& p, const auto& find) {
        std::size_t counting = 0, all = 0;
        for (const Lattice_point& q : Lattice_neighbours(boxes, p))
            if (const auto sq = find(q)) ++all, counting += sq->counts;
        return all > 0 && 2 * counting < all;
    };
    // The starts, each with the coarse spacing of its box at this level,
    // halved; an island at once with its widest neighbourhood (its coarse
    // steps and diagonals lead nowhere).
    std::vector<Start> starts;
    // With `apart`, a point within half a coarse spacing of a start of its
    // box along every coordinate is no new start: it would climb the same
    // hill (the edge's points lie close together).
    auto add_start = [&](const Lattice_point& p, bool apart) {
        Start s;
        s.at = p;
        const Lattice_box& b = boxes[p.box];
        const std::array<int, D> m = Strata(b, Coarse_target(b, Share), level);
        for (int d = 0; d < D; ++d) s.step[d] = std::max(1, (Length(b, d) + m[d] - 1) / m[d] / 2);
        for (const Start& t : starts) {
            bool near = t.at.box == p.box;
            for (int d = 0; d < D && near; ++d) near = std::abs(t.at.x[d] - p.x[d]) < (apart ? s.step[d] : 1);
            if (near) return;
        }
        if (island(p, [&](const Lattice_point& q) { return cache.Find(q); })) s.step.fill(1), s.far = s.island = true;
        starts.push_back(s);
    };
    // The best few, as long as they are close to the best: a point much
    // nearer the typical value that counts (the median) than the best one
    // is no start worth a climb.
    const double top = ranked.front().second.objective, typical = ranked[ranked.size() / 2].second.objective;
    for (std::size_t k = 0; k < ranked.size() && starts.size() < Starts; ++k) {
        if (starts.size() >= Starts_kept && !Close(ranked[k].second.objective, top, typical)) break;
        add_start(ranked[k].first, true);
    }
    // And the sampling's best few as well, when they are close to the best:
    // spread over the domain, where the edge's points lie together.
    for (std::size_t k = 0; k < sampled.size() && k < Starts; ++k) {
        if (!Close(sampled[k].second.objective, top, typical)) break;
        add_start(sampled[k].first, true);
    }
    for (int c = 0; c < static_cast<int>(boxes.size()); ++c) {
        const auto in_box = best_of([c](const Lattice_point& p) { return p.box == c; });
        if (!in_box.empty()) add_start(in_box.front().first, false);
    }
    result.starts = static_cast<unsigned>(starts.size());

    // The pattern search, every start moving in the same rounds.
    std::set<std::tuple<Lattice_point, std::array<int, D>, bool, bool>> been;
    for (Start& s : starts) been.emplace(s.at, s.step, s.far, s.island);
    auto is_unit = [](const Start& s) { return std::all_of(s.step.begin(), s.step.end(), [](int v) { return v == 1; }); };
    // A start's points for the next round, by the scores `find` gives.
    double best_now = 0;
    auto ask = [&](Start& s, const auto& find, std::vector<Lattice_point>& wanted) {
        if (s.done) return;
        // An island's start keeps its neighbourhood as it moves: the
        // point it moves to is one too, its neighbours not yet seen.
        s.island = s.far && (s.island || island(s.at, find));
        // An island's climb goes on only while it stays close to the
        // best point found: islands are many, and each step costs a
        // wide neighbourhood.
        if (s.island && !Close(find(s.at)->objective, best_now, typical)) {
            s.done = true;
            return;
        }
        for (const Lattice_point& q : Neighbours(boxes, s.at, s.step, is_unit(s), s.far, s.island)) wanted.push_back(q);
    };
    // A start's move once its neighbours are scored: to the best of them,
    // else a smaller step, a wider neighbourhood, or the end. False when
    // `find` does not know them all.
    auto move = [&](Start& s, const auto& find) {
        const bool unit = is_unit(s);
        Lattice_point best = s.at;
        std::optional<Lattice_score> best_score = find(s.at);
        if (!best_score) return false;
        for (const Lattice_point& q : Neighbours(boxes, s.at, s.step, unit, s.far, s.island)) {
            const std::optional<Lattice_score> sq = find(q);
            if (!sq) return false;
            if (Better(q, *sq, best, *best_score)) best = q, best_score = sq;
        }
        if (best != s.at) {
            // Into another box at a step of one: its coarse spacing is not this one's.
            if (best.box != s.at.box) s.step.fill(1);
            s.at = best;
        } else if (unit && s.far) {
            s.done = true;
        } else if (unit) {
            s.far = true;
        } else {
            for (int& v : s.step) v = std::max(1, v / 2);
        }
        return true;
    };
    // Ahead, a start moves and asks as it would at the next round (but
    // without knowing where the other starts have been).
    std::vector<Lattice_point> next_points;
    auto ahead = Make_ahead<Start>(cache, [&](Start& s, const auto& find, std::vector<Lattice_point>& wanted) {
        if (!move(s, find)) return;
        next_points.clear();
        ask(s, find, next_points);
        for (const Lattice_point& q : next_points)
            if (!Evaluated(find, q)) wanted.push_back(q);
    });
    const auto find = [&](const Lattice_point& q) { return cache.Find(q); };
    for (;;) {
        std::vector<Lattice_point> wanted;
        best_now = best_of([](const Lattice_point&) { return true; }).front().second.objective;
        ahead.Begin();
        for (Start& s : starts) {
            const std::size_t from = wanted.size();
            ask(s, find, wanted);
            if (wanted.size() > from) ahead.Ask(s, wanted.data() + from, wanted.data() + wanted.size());
        }
        if (wanted.empty()) break;
        cache.Evaluate(wanted, &ahead);
        // A root alone met: the climbs end, every point is evaluated below.
        if (walked && Alone_root_among(boxes, cache, wanted)) break;
        for (Start& s : starts)
            if (!s.done) move(s, find);
        // A start that has reached a place where another stands or stood,
        // with the same step and neighbourhood, would follow its path: it
        // ends there.
        for (Start& s : starts)
            if (!s.done && !been.emplace(s.at, s.step, s.far, s.island).second) s.done = true;
    }

    // A root that settles alone, among points of its plane that do not
    // count, says that the landscape holds roots nothing around them leads
    // to: no walk or climb finds them for certain, so the search evaluates
    // every point left.
    if (walked && Isolated_root_met(boxes, cache)) {
        Evaluate_the_rest(boxes, cache);
        result.exhaustive = true;
    }
    Conclude(boxes, cache, result);
    return result;
}

namespace {

// Every point of the boxes not evaluated yet, in the lattice's order: box
// by box, the last coordinate fastest.
void Evaluate_the_rest(const std::vector<Lattice_box>& boxes, Cache& cache) {
    cache.Evaluate_all(Lattice_order(boxes));
}

}  // namespace

void Known_round_lookahead::Scored(const Lattice_point& p, const Lattice_score& s, std::vector<Lattice_point>& likely) {
    if (first_) first_->Scored(p, s, likely);
    const std::size_t n = std::min(next_.size() - given_, Offered_at_once);
    likely.insert(likely.end(), next_.begin() + static_cast<std::ptrdiff_t>(given_),
                  next_.begin() + static_cast<std::ptrdiff_t>(given_ + n));
    given_ += n;
}

bool Lattice_order::operator()(Lattice_point& p) {
    for (;;) {
        if (box_ == static_cast<int>(boxes_.size())) return false;
        const Lattice_box& b = boxes_[box_];
        if (b.Size() == 0) {
            ++box_, started_ = false;
            continue;
        }
        if (!started_) {
            x_ = b.lo, started_ = true;
        } else {
            int d = D - 1;
            while (d >= 0 && x_[d] == b.hi[d]) x_[d] = b.lo[d], --d;
            if (d < 0) {
                ++box_, started_ = false;
                continue;
            }
            ++x_[d];
        }
        p = Lattice_point{box_, x_};
        return true;
    }
}

Lattice_search_result Lattice_exhaustive(const std::vector<Lattice_box>& boxes, const Lattice_evaluate& evaluate) {
    Lattice_search_result result;
    for (const Lattice_box& b : boxes) result.size += b.Size();
    Cache cache(boxes, evaluate);
    Evaluate_the_rest(boxes, cache);
    Conclude(boxes, cache, result);
    result.exhaustive = true;
    return result;
}

}  // namespace zantroc
