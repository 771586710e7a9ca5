#include "optimize/lattice_search.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "optimize/lattice_cache.h"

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
// Lattice_round_points a round.
class Cache {
public:
    Cache(const std::vector<Lattice_box>& boxes, const Lattice_evaluate& evaluate) : kept_(boxes), evaluate_(evaluate) {}

    // Evaluates those of the points that `next` gives that were not
    // evaluated yet, in as few rounds as the rounds' size allows.
    template <typename Next>
    void Evaluate_all(Next&& next) {
        std::vector<Lattice_point> fresh;
        Lattice_point p;
        for (bool more = true; more;) {
            fresh.clear();
            while (fresh.size() < Lattice_round_points && (more = next(p)))
                if (kept_.Insert(p)) fresh.push_back(p);
            if (fresh.empty()) return;
            std::vector<Lattice_score> s(fresh.size());
            evaluate_(fresh, s, ++rounds_);
            for (std::size_t k = 0; k < fresh.size(); ++k) kept_.Keep(fresh[k], s[k]);
        }
    }
    void Evaluate(const std::vector<Lattice_point>& points) {
        std::size_t k = 0;
        Evaluate_all([&](Lattice_point& p) { return k < points.size() && (p = points[k++], true); });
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
        for (;;) {
            std::vector<Lattice_point> wanted;
            for (Cell& c : cells_) Step(c, wanted);
            if (wanted.empty()) break;
            cache_.Evaluate(wanted);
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

    bool Counts(const Lattice_point& p) const {
        const auto s = cache_.Find(p);
        return s && s->counts;
    }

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

    // One round of a cell: the point it needs next, if any.
    void Step(Cell& c, std::vector<Lattice_point>& wanted) {
        if (c.done) return;
        const Lattice_box& b = boxes_[c.at.box];
        auto at = [&](int k) {
            Lattice_point q = c.at;
            q.x[c.column] += k * c.side;
            return q;
        };
        auto need = [&](const Lattice_point& q) {
            if (!b.Holds(q.x) || cache_.Find(q)) return false;
            wanted.push_back(q);
            return true;
        };
        // A few steps at most: a cell whose start is far from the edge gives
        // up rather than walk the column.
        const int walk_limit = std::max(2, Length(b, c.column) / 4);
        for (;;) {
            if (need(c.at)) return;
            const bool inward = !Counts(c.at);
            if (!inward) {
                if (need(at(1))) return;
                if (!b.Holds(at(1).x) || !Counts(at(1))) {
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
        cache.Evaluate_all(Coarse_points(boxes, Share, level));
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
    ranked = best_of([](const Lattice_point&) { return true; });

    auto island = [&](const Lattice_point& p) {
        std::size_t counting = 0, all = 0;
        for (const Lattice_point& q : Lattice_neighbours(boxes, p))
            if (const auto sq = cache.Find(q)) ++all, counting += sq->counts;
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
        if (island(p)) s.step.fill(1), s.far = s.island = true;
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
    for (;;) {
        std::vector<Lattice_point> wanted;
        const double best_now = best_of([](const Lattice_point&) { return true; }).front().second.objective;
        for (Start& s : starts) {
            if (s.done) continue;
            const bool unit = std::all_of(s.step.begin(), s.step.end(), [](int v) { return v == 1; });
            // An island's start keeps its neighbourhood as it moves: the
            // point it moves to is one too, its neighbours not yet seen.
            s.island = s.far && (s.island || island(s.at));
            // An island's climb goes on only while it stays close to the
            // best point found: islands are many, and each step costs a
            // wide neighbourhood.
            if (s.island && !Close(cache.Find(s.at)->objective, best_now, typical)) {
                s.done = true;
                continue;
            }
            for (const Lattice_point& q : Neighbours(boxes, s.at, s.step, unit, s.far, s.island)) wanted.push_back(q);
        }
        if (wanted.empty()) break;
        cache.Evaluate(wanted);
        for (Start& s : starts) {
            if (s.done) continue;
            const bool unit = std::all_of(s.step.begin(), s.step.end(), [](int v) { return v == 1; });
            Lattice_point best = s.at;
            std::optional<Lattice_score> best_score = cache.Find(s.at);
            for (const Lattice_point& q : Neighbours(boxes, s.at, s.step, unit, s.far, s.island)) {
                const std::optional<Lattice_score> sq = cache.Find(q);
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
        }
        // A start that has reached a place where another stands or stood,
        // with the same step and neighbourhood, would follow its path: it
        // ends there.
        for (Start& s : starts)
            if (!s.done && !been.emplace(s.at, s.step, s.far, s.island).second) s.done = true;
    }

    const auto all = best_of([](const Lattice_point&) { return true; });
    result.best = all.front().first;
    result.best_score = all.front().second;
    result.local_maximum = true;
    for (const Lattice_point& q : Lattice_neighbours(boxes, *result.best)) {
        const std::optional<Lattice_score> sq = cache.Find(q);
        if (!sq || Better(q, *sq, *result.best, result.best_score)) result.local_maximum = false;
    }
    result.evaluated = cache.Evaluated();
    result.rounds = cache.Rounds();
    return result;
}

}  // namespace zantroc
