/*
 * Turns each evaluated point of a search into one CSV line and sends the lines to a file
 * descriptor in large pieces. The constructor queues the header built by Columns, and Row then
 * appends one line per call, in call order. Both go through Put, which holds text in buffer_ until
 * Flush writes it out. Columns and Row walk the same field tables under the same conditions, so a
 * column changed in one must change in the other.
 */
#include "optimize/optimize_csv.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "scan/report.h"
#include "scan/scan_record.h"
#include "study/sweep_csv.h"

namespace zantroc {

namespace {

constexpr std::size_t Chunk = 65536;

// The varied settings, in the order of the columns: the categorical ones,
// then the coordinates.
bool Config_varied(const Optimize_problem& p) { return !p.configurations.empty(); }
bool Scaling_varied(const Optimize_problem& p) { return !p.scalings.empty(); }

}  // namespace

std::vector<std::string> Optimize_csv::Columns(const Optimize_problem& problem) {
    std::vector<std::string> c{"round"};
    if (Config_varied(problem)) c.emplace_back("configuration");
    if (Scaling_varied(problem)) c.emplace_back("scaling");
    // Only the first two coordinates get columns here; the pair's own steps come from Pair_fields,
    // varied or not.
    for (std::size_t d = 0; d < 2; ++d)
        if (problem.ranges[d]) c.emplace_back(Coordinates[d].name);
    for (const Pair_field& f : Pair_fields) c.emplace_back(f.name);
    c.emplace_back("outcome");
    c.emplace_back("error");
    c.emplace_back(Q_column.name);
    for (const Operating_point_field& f : Operating_point_fields) c.emplace_back(f.name);
    for (const Plant_sizing_field& f : Plant_sizing_fields) c.emplace_back(f.name);
    // A row stands for a single pair, so its pair count would tell nothing; Row skips the same
    // field.
    for (const Combination_count_field& f : Combination_count_fields)
        if (std::string_view(f.name) != "pairs") c.emplace_back(f.name);
    c.emplace_back("counted");
    return c;
}

Optimize_csv::Optimize_csv(const Optimize_problem& problem, const Optimize_domain& domain, int fd, std::string what)
    : problem_(problem), domain_(domain), fd_(fd), what_(std::move(what)) {
    std::string header;
    for (const std::string& c : Columns(problem)) (header += header.empty() ? "" : ",") += Csv_field(c);
    Put(header + "\r\n");
}

void Optimize_csv::Row(unsigned round, const Lattice_point& p, const Combination_result& r, const Lattice_score& score) {
    std::string s = std::to_string(round);
    const Optimize_domain::Combination& c = domain_.combinations[p.box];
    if (Config_varied(problem_)) (s += ',') += *c.configuration;
    if (Scaling_varied(problem_)) (s += ',') += *c.scaling;
    for (std::size_t d = 0; d < 2; ++d)
        if (problem_.ranges[d]) (s += ',') += std::to_string(p.x[d]);
    // The pair is rebuilt from the point's settings, not read from the result, so its columns are
    // filled even without a solution.
    const Scan_pair pair = Scan_grid(Build_run_settings(Point_values(problem_, domain_, p))).Pair(0);
    for (const Pair_field& f : Pair_fields) (s += ',') += Pair_field_text(f, pair);
    (s += ',') += Combination_outcome_name(r.outcome);
    s += ',';
    if (r.outcome == Combination_outcome::Error) s += Csv_field(r.error);
    // Without a solution the columns of the point stay empty.
    const bool solved = r.outcome == Combination_outcome::Solution;
    // The comma is added even when the value is left out, which keeps later columns in place.
    auto real = [&](double v) {
        s += ',';
        if (solved) s += Format_real(v);
    };
    real(r.best.Q);
    for (const Operating_point_field& f : Operating_point_fields) real(r.best.point.*f.member);
    for (const Plant_sizing_field& f : Plant_sizing_fields) real(r.sizing.*f.member);
    for (const Combination_count_field& f : Combination_count_fields)
        if (std::string_view(f.name) != "pairs") (s += ',') += std::to_string(r.*f.member);
    s += score.counts ? ",1\r\n" : ",0\r\n";
    Put(s);
}

void Optimize_csv::Put(const std::string& line) {
    buffer_ += line;
    // The test follows the append, so lines are not split between flushes: 65500 bytes held plus a
    // 100-byte line go out as 65600.
    if (buffer_.size() >= Chunk) Flush();
}

void Optimize_csv::Flush() {
    std::size_t at = 0;
    while (at < buffer_.size()) {
        const ssize_t n = write(fd_, buffer_.data() + at, buffer_.size() - at);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 sets no errno, so it is reported as a full device instead of
        // looping forever.
        if (n <= 0) throw Csv_error{"cannot write " + what_ + ": " + std::strerror(n < 0 ? errno : ENOSPC)};
        at += static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

}  // namespace zantroc
