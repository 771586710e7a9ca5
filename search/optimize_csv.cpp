// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/optimize_csv.h"

#include "scan/report.h"
#include "scan/scan_record.h"
#include "study/sweep_csv.h"

namespace zantroc {

namespace {

// The varied settings, in the order of the columns: the categorical ones,
// then the coordinates.
bool Config_varied(const Optimize_problem& p) { return !p.configurations.empty(); }
bool Scaling_varied(const Optimize_problem& p) { return !p.scalings.empty(); }

}  // namespace

// Row writes its fields in this same order and under the same conditions. A column added, moved or
// left out here needs the same change there, or values land under the wrong names.
std::vector<std::string> Optimize_csv::Columns(const Optimize_problem& problem) {
    std::vector<std::string> c{"round"};
    if (Config_varied(problem)) c.emplace_back("configuration");
    if (Scaling_varied(problem)) c.emplace_back("scaling");
    // Only the first two coordinates get columns of their own. The other two are the steps of the
    // pair, which the Pair_fields columns carry.
    for (std::size_t d = 0; d < 2; ++d)
        if (problem.ranges[d]) c.emplace_back(Coordinates[d].name);
    for (const Parameter_axis& a : problem.parameter_axes) c.emplace_back(a.option->name);
    for (const Pair_field& f : Pair_fields) c.emplace_back(f.name);
    c.emplace_back("outcome");
    c.emplace_back("error");
    c.emplace_back(Q_column.name);
    for (const Operating_point_field& f : Operating_point_fields) c.emplace_back(f.name);
    for (const Plant_sizing_field& f : Plant_sizing_fields) c.emplace_back(f.name);
    for (const Combination_count_field& f : Combination_count_fields)
        if (std::string_view(f.name) != "pairs") c.emplace_back(f.name);
    c.emplace_back("counted");
    if (problem.second) c.emplace_back("front");
    return c;
}

Optimize_csv::Optimize_csv(const Optimize_problem& problem, const Optimize_domain& domain, Csv_writer& out)
    : problem_(problem), domain_(domain), out_(out) {
    // An open held_ is also the switch Row looks at: with it rows are held back, without it they
    // go straight out. The file tmpfile makes is deleted when it is closed.
    if (problem.second) {
        held_.reset(std::tmpfile());
        if (!held_) throw Csv_write_error{"cannot hold the CSV's rows till the front is known: no temporary file"};
    }
    std::string header;
    for (const std::string& c : Columns(problem)) (header += header.empty() ? "" : ",") += Csv_field(c);
    // The header goes out at once even for a front, as it does not depend on which points are on
    // it.
    out_.Put(header + "\r\n");
}

void Optimize_csv::Row(unsigned round, const Lattice_point& p, const Combination_result& r, const Lattice_score& score) {
    std::string s = std::to_string(round);
    const Optimize_domain::Combination& c = domain_.combinations[p.box];
    // When the setting is varied, Make_domain fills it from the list of words, so the optional
    // holds a value here and on the next line.
    if (Config_varied(problem_)) (s += ',') += *c.configuration;
    if (Scaling_varied(problem_)) (s += ',') += *c.scaling;
    for (std::size_t d = 0; d < 2; ++d)
        if (problem_.ranges[d]) (s += ',') += std::to_string(p.x[d]);
    for (std::size_t k = 0; k < c.parameters.size(); ++k) (s += ',') += Csv_field(problem_.parameter_axes[k].values[c.parameters[k]]);
    // Point_values sets both ends of the nd and einj windows to the point's own steps, so pair 0
    // is the point's pair.
    const Scan_pair pair = Scan_grid(Build_run_settings(Point_values(problem_, domain_, p))).Pair(0);
    for (const Pair_field& f : Pair_fields) (s += ',') += Pair_field_text(f, pair);
    (s += ',') += Combination_outcome_name(r.outcome);
    s += ',';
    if (r.outcome == Combination_outcome::Error) s += Csv_field(r.error);
    // Without a solution the columns of the point stay empty.
    const bool solved = r.outcome == Combination_outcome::Solution;
    // The comma is written even without a number, so a row has the same number of fields whatever
    // its outcome.
    auto real = [&](double v) {
        s += ',';
        if (solved) s += Format_real(v);
    };
    real(r.best.Q);
    for (const Operating_point_field& f : Operating_point_fields) real(r.best.point.*f.member);
    for (const Plant_sizing_field& f : Plant_sizing_fields) real(r.sizing.*f.member);
    for (const Combination_count_field& f : Combination_count_fields)
        if (std::string_view(f.name) != "pairs") (s += ',') += std::to_string(r.*f.member);
    s += score.counts ? ",1" : ",0";
    if (!held_) {
        out_.Put(s + "\r\n");
        return;
    }
    // Each row held with its length: an error's text may hold a line end.
    const std::uint64_t n = s.size();
    if (std::fwrite(&n, sizeof n, 1, held_.get()) != 1 || std::fwrite(s.data(), 1, n, held_.get()) != n)
        throw Csv_write_error{"cannot hold the CSV's rows till the front is known: the temporary file is full"};
}

void Optimize_csv::Finish_front(const std::vector<bool>& on_front) {
    std::FILE* f = held_.get();
    // A stream must be repositioned between writing and reading. The flush comes first so that a
    // failed write of buffered rows is noticed here.
    if (std::fflush(f) != 0 || std::fseek(f, 0, SEEK_SET) != 0)
        throw Csv_write_error{"cannot read back the CSV's rows held till the front was known"};
    std::string s;
    for (std::size_t k = 0; k < on_front.size(); ++k) {
        std::uint64_t n = 0;
        if (std::fread(&n, sizeof n, 1, f) != 1) break;
        s.resize(n);
        if (std::fread(s.data(), 1, n, f) != n)
            throw Csv_write_error{"cannot read back the CSV's rows held till the front was known"};
        // Row held the text without a line end, so the front column can still be appended. The
        // k-th flag belongs to the k-th call of Row.
        out_.Put(s + (on_front[k] ? ",1\r\n" : ",0\r\n"));
    }
}

}  // namespace zantroc
