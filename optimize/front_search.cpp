/*
 * Walks each lattice point of the boxes and hands the points to the caller's evaluate function in
 * bounded rounds, then turns the points that count into a two-objective front and its printed
 * table. A result passes through Front_values to become a pair of values, the candidates holding
 * such pairs go through Front_of, and Front_lines formats what is left. The functions share no
 * state, but those that read the second objective dereference it unchecked, so the problem must
 * have one.
 */
#include "optimize/front_search.h"

#include <algorithm>

#include "scan/scan_record.h"

namespace zantroc {

std::uint64_t Evaluate_every_point(const std::vector<Lattice_box>& boxes, const Lattice_evaluate& evaluate) {
    std::vector<Lattice_point> round;
    std::vector<Lattice_score> scores;
    std::uint64_t count = 0;
    unsigned rounds = 0;
    // Sends the pending round and empties it. The scores are reset to one default entry per point
    // first, so none carries over from the round before; rounds are numbered from 1.
    auto flush = [&] {
        if (round.empty()) return;
        scores.assign(round.size(), Lattice_score{});
        evaluate(round, scores, ++rounds);
        count += round.size();
        round.clear();
    };
    for (int b = 0; b < static_cast<int>(boxes.size()); ++b) {
        const Lattice_box& x = boxes[b];
        // An empty box must be skipped here, since the loop below pushes its lower corner before
        // testing any bound.
        if (x.Size() == 0) continue;
        Lattice_point p{b, x.lo};
        // The coordinates counted like the digits of a number, the last fastest.
        for (;;) {
            round.push_back(p);
            if (round.size() == Lattice_round_points) flush();
            // With the last two coordinates both running 0 to 1, (0, 1) resets the last to 0 and
            // carries, giving (1, 0); a carry past the first coordinate ends the box.
            int d = Lattice_dimensions - 1;
            while (d >= 0 && p.x[d] == x.hi[d]) p.x[d] = x.lo[d], --d;
            if (d < 0) break;
            ++p.x[d];
        }
    }
    // The last round is usually partly filled and would otherwise be lost.
    flush();
    return count;
}

Front_directions Directions(const Optimize_problem& problem) {
    return {problem.objective.maximize, problem.second->maximize};
}

std::optional<std::array<double, 2>> Front_values(const Optimize_problem& problem, const Combination_result& result,
                                                  const Lattice_score& score) {
    // Tested before the result is read, as the lookups below are dereferenced unchecked.
    if (!score.counts) return std::nullopt;
    return std::array<double, 2>{*Report_quantity(result, problem.objective.name),
                                 *Report_quantity(result, problem.second->name)};
}

std::vector<Front_candidate> Front_of(const Optimize_problem& problem, const std::vector<Front_candidate>& candidates) {
    std::vector<std::array<double, 2>> values;
    values.reserve(candidates.size());
    for (const Front_candidate& c : candidates) values.push_back(c.values);
    std::vector<Front_candidate> front;
    // The indices refer to values, which was filled in the candidates' order, so they select the
    // matching candidates.
    for (std::size_t k : Front_of(values, Directions(problem))) front.push_back(candidates[k]);
    return front;
}

std::string Quantity_heading(std::string_view name) {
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
    // Adds one cell to every row, heading included, so all rows keep equal length, which the width
    // loop relies on.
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
    for (std::size_t d = 0; d < Coordinates.size(); ++d)
        if (d >= 2 || problem.ranges[d])
            column(std::string(Coordinates[d].name), [d](const Front_candidate& c) { return std::to_string(c.p.x[d]); });
    for (std::size_t a = 0; a < problem.parameter_axes.size(); ++a)
        column(std::string(problem.parameter_axes[a].option->name), [&, a](const Front_candidate& c) {
            // The combination stores an index into the axis's values, not the text itself.
            return problem.parameter_axes[a].values[domain.combinations[c.p.box].parameters[a]];
        });
    std::vector<std::size_t> width(table[0].size(), 0);
    for (const auto& row : table)
        for (std::size_t k = 0; k < row.size(); ++k) width[k] = std::max(width[k], row[k].size());
    for (const auto& row : table) {
        std::string line;
        for (std::size_t k = 0; k < row.size(); ++k) {
            line += row[k];
            // Pads to the column's width plus two: a 1-character cell in a 5-wide column gets 6
            // spaces. The last column gets none.
            if (k + 1 < row.size()) line += std::string(width[k] - row[k].size() + 2, ' ');
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace zantroc
