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
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "search/lattice_search.h"

using namespace zantroc;

int main(int argc, char** argv) {
    int status = 0;
    for (int a = 1; a < argc; ++a) {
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
        std::printf("%s\t%llu\t%llu\t%.2f\t%s\t%s\t%s\n", name.c_str(), static_cast<unsigned long long>(r.size),
                    static_cast<unsigned long long>(r.evaluated), 100.0 * static_cast<double>(r.evaluated) / static_cast<double>(r.size),
                    found ? "found" : "MISSED", r.exhaustive ? "full" : "-", best ? "opt" : "none");
    }
    return status;
}
