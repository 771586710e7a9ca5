#include "optimize/lattice_search.h"

#include <algorithm>
#include <cmath>

#include "optimize/lattice_cache.h"

namespace zantroc {

namespace {

constexpr int D = Lattice_dimensions;
// Starts of the pattern search: the best few of the coarse sampling (and the
// best of each box, when it is not among them).
constexpr std::size_t Starts = 12;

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

// The points around p that a start looks at, by how far it has got: along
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
std::vector<Lattice_point> Neighbours(const std::vector<Lattice_box>& boxes, const Lattice_point& p,
                                      const std::array<int, D>& step, bool wide, bool far) {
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
    for (int d = 0; d < D; ++d)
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

struct Start {
    Lattice_point at;
    std::array<int, D> step{};
    bool far = false;  // the widest neighbourhood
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

    // The starts, each with the coarse spacing of its box at this level, halved.
    std::vector<Start> starts;
    auto add_start = [&](const Lattice_point& p) {
        for (const Start& s : starts)
            if (s.at == p) return;
        Start s;
        s.at = p;
        const Lattice_box& b = boxes[p.box];
        const std::array<int, D> m = Strata(b, Coarse_target(b, Share), level);
        for (int d = 0; d < D; ++d) s.step[d] = std::max(1, (Length(b, d) + m[d] - 1) / m[d] / 2);
        starts.push_back(s);
    };
    for (std::size_t k = 0; k < ranked.size() && k < Starts; ++k) add_start(ranked[k].first);
    for (int c = 0; c < static_cast<int>(boxes.size()); ++c) {
        const auto in_box = best_of([c](const Lattice_point& p) { return p.box == c; });
        if (!in_box.empty()) add_start(in_box.front().first);
    }
    result.starts = static_cast<unsigned>(starts.size());

    // The pattern search, every start moving in the same rounds.
    for (;;) {
        std::vector<Lattice_point> wanted;
        for (const Start& s : starts) {
            if (s.done) continue;
            const bool unit = std::all_of(s.step.begin(), s.step.end(), [](int v) { return v == 1; });
            for (const Lattice_point& q : Neighbours(boxes, s.at, s.step, unit, s.far)) wanted.push_back(q);
        }
        if (wanted.empty()) break;
        cache.Evaluate(wanted);
        for (Start& s : starts) {
            if (s.done) continue;
            const bool unit = std::all_of(s.step.begin(), s.step.end(), [](int v) { return v == 1; });
            Lattice_point best = s.at;
            std::optional<Lattice_score> best_score = cache.Find(s.at);
            for (const Lattice_point& q : Neighbours(boxes, s.at, s.step, unit, s.far)) {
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
        // A start that has reached another's place and step follows it.
        for (std::size_t i = 0; i < starts.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (!starts[i].done && !starts[j].done && starts[i].at == starts[j].at &&
                    starts[i].step == starts[j].step && starts[i].far == starts[j].far)
                    starts[i].done = true;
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
