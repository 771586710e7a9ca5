// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/sweep_csv.h"

#include <algorithm>
#include <utility>

#include "scan/scan_record.h"

namespace zantroc {

// Turns the results of a study's combinations into CSV text, and checks an earlier file's text to
// find how much of it can be kept. One table of result quantities gives the result columns their
// names, units and order; the header is written from it, while the row writer walks the same field
// tables itself and must keep the same order. On the reading side, Kept_rows takes the file in
// pieces, matches the header byte for byte, splits each finished line and compares its leading
// fields with the values that its combination should have.
std::string_view Combination_outcome_name(Combination_outcome o) {
    switch (o) {
        case Combination_outcome::Solution: return "solution";
        case Combination_outcome::No_solution: return "no_solution";
        case Combination_outcome::Error: break;
    }
    // Error gets here through its break, as would a value outside the enumeration, so every path
    // returns a name.
    return "error";
}

// The order of the blocks below is the column order that Sweep_csv_row writes by hand: pair, Q,
// point, plant, counts. Changing one without the other puts values under the wrong names.
const std::vector<Result_quantity>& Result_quantities() {
    // Each field's value is reached through its table; the lambdas index the
    // tables by position, so they are made from templates.
    static const std::vector<Result_quantity> table = [] {
        std::vector<Result_quantity> t;
        [&]<std::size_t... k>(std::index_sequence<k...>) {
            (t.push_back({Pair_fields[k].name, Pair_fields[k].unit,
                          [](const Combination_result& r) { return Pair_fields[k].value(r.pair); }}), ...);
        }(std::make_index_sequence<Pair_field_count>{});
        t.push_back({Q_column.name, Q_column.unit, [](const Combination_result& r) { return r.best.Q; }});
        [&]<std::size_t... k>(std::index_sequence<k...>) {
            (t.push_back({Operating_point_fields[k].name, Operating_point_fields[k].unit,
                          [](const Combination_result& r) { return r.best.point.*Operating_point_fields[k].member; }}),
             ...);
        }(std::make_index_sequence<Operating_point_field_count>{});
        // Only this block sets the geometry flag, for positions from Plant_geometry_begin up to
        // but not including Plant_geometry_end; the other blocks leave it at its default, false.
        [&]<std::size_t... k>(std::index_sequence<k...>) {
            (t.push_back({Plant_sizing_fields[k].name, Plant_sizing_fields[k].unit,
                          [](const Combination_result& r) { return r.sizing.*Plant_sizing_fields[k].member; },
                          Plant_geometry_begin <= static_cast<int>(k) && static_cast<int>(k) < Plant_geometry_end}),
             ...);
        }(std::make_index_sequence<Plant_sizing_field_count>{});
        [&]<std::size_t... k>(std::index_sequence<k...>) {
            (t.push_back({Combination_count_fields[k].name, Combination_count_unit,
                          [](const Combination_result& r) {
                              return static_cast<double>(r.*Combination_count_fields[k].member);
                          }}),
             ...);
        }(std::make_index_sequence<Combination_count_field_count>{});
        return t;
    }();
    return table;
}

// The pointer goes into the static table, so it stays valid and must not be freed.
const Result_quantity* Find_result_quantity(std::string_view name) {
    for (const Result_quantity& q : Result_quantities())
        if (q.name == name) return &q;
    return nullptr;
}

const std::vector<Column>& Sweep_result_column_table() {
    static const std::vector<Column> columns = [] {
        std::vector<Column> c{{"outcome", ""}, {"edge", ""}, {"error", ""}};
        for (const Result_quantity& q : Result_quantities()) c.push_back({q.name, q.unit});
        return c;
    }();
    return columns;
}

const std::vector<std::string_view>& Sweep_result_columns() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> c;
        for (const Column& column : Sweep_result_column_table()) c.push_back(column.name);
        return c;
    }();
    return names;
}

std::string Sweep_csv_header(const std::vector<Sweep_axis>& axes) {
    std::string s;
    // Each axis name brings its own trailing comma, so the first result column is written without
    // one, even when there are no axes.
    for (const Sweep_axis& a : axes) (s += Csv_field(a.name)) += ',';
    bool first = true;
    for (std::string_view c : Sweep_result_columns()) {
        if (!first) s += ',';
        first = false;
        s += c;
    }
    s += "\r\n";
    return s;
}

// Every column gets its comma whatever the outcome, so a row has the same number of fields with or
// without a solution; Take_line rejects a row with any other number. The caller gives one value
// per axis, in axis order.
std::string Sweep_csv_row(const std::vector<std::string>& values, const Combination_result& r) {
    std::string s;
    s.reserve(600);
    for (const std::string& v : values) (s += Csv_field(v)) += ',';
    s += Combination_outcome_name(r.outcome);
    s += ',';
    // The best pair's edges of the window, "" when it is interior (or there is none).
    (s += Edges_text(r.edges)) += ',';
    if (r.outcome == Combination_outcome::Error) s += Csv_field(r.error);
    // Without a solution the columns of the best point stay empty.
    const bool solved = r.outcome == Combination_outcome::Solution;
    for (const Pair_field& f : Pair_fields) {
        s += ',';
        if (solved) s += Pair_field_text(f, r.pair);
    }
    auto real = [&](double v) {
        s += ',';
        if (solved) s += Format_real(v);
    };
    real(r.best.Q);
    for (const Operating_point_field& f : Operating_point_fields) real(r.best.point.*f.member);
    for (const Plant_sizing_field& f : Plant_sizing_fields) real(r.sizing.*f.member);
    // The counts are written for every outcome: pairs were handled even where no solution came of
    // them.
    for (const Combination_count_field& f : Combination_count_fields) (s += ',') += std::to_string(r.*f.member);
    s += "\r\n";
    return s;
}

// An empty line gives one empty field, and a trailing comma gives an empty last one: "a," splits
// into "a" and "". A quoted field such as "x""y" comes out as x"y.
std::optional<std::vector<std::string>> Split_csv_line(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    for (;;) {
        std::string f;
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                // The line ended inside the quotes.
                if (i >= line.size()) return std::nullopt;
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        f += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                f += line[i++];
            }
            // After a closing quote only a comma or the end of the line may follow.
            if (i < line.size() && line[i] != ',') return std::nullopt;
        } else {
            while (i < line.size() && line[i] != ',') {
                if (line[i] == '"' || line[i] == '\r' || line[i] == '\n') return std::nullopt;
                f += line[i++];
            }
        }
        fields.push_back(std::move(f));
        if (i >= line.size()) return fields;
        ++i;  // the comma
    }
}

// The axes are held by reference and read again for each row, so they must outlive this object.
Kept_rows::Kept_rows(const std::vector<Sweep_axis>& axes, std::uint64_t combinations)
    : axes_(axes), combinations_(combinations), header_(Sweep_csv_header(axes)),
      columns_(axes.size() + Sweep_result_columns().size()) {}

// Pieces may be cut anywhere: line_ carries the unfinished header or row from one call to the
// next. With a header of 100 bytes and pieces of 60, the second call matches the last 40 and
// leaves 20 for the rows.
Expected<> Kept_rows::Take(std::string_view bytes) {
    if (!header_done_) {
        // A file cut inside its header holds nothing to keep.
        const std::size_t n = std::min(bytes.size(), header_.size() - line_.size());
        if (bytes.substr(0, n) != std::string_view(header_).substr(line_.size(), n))
            return Fail("its header is not this sweep's");
        line_.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
        if (line_.size() < header_.size()) return {};
        header_done_ = true;
        bytes_ = header_.size();
        line_.clear();
    }
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        // Without an LF, lf is npos and the whole rest is appended, to be continued by the next
        // piece. A CR that ends one piece is thus still at the back of line_ when the next begins
        // with the LF.
        line_.append(bytes.substr(0, lf));
        if (lf == std::string_view::npos) break;
        bytes.remove_prefix(lf + 1);
        if (line_.empty() || line_.back() != '\r') {
            line_ += '\n';  // inside a quoted field: the row goes on
            continue;
        }
        line_.pop_back();
        if (auto row = Take_line(line_); !row) return row;
        // Counted only once the row is accepted; the 2 is its CR LF, no longer in line_. After a
        // header of 100 bytes, the row "1,2" brings bytes_ to 105.
        bytes_ += line_.size() + 2;
        line_.clear();
    }
    // What is left in line_ is an unfinished row; the limit keeps input that never ends a row from
    // growing it without bound.
    if (line_.size() > Longest_row) return Fail("row " + std::to_string(rows_ + 1) + " is not a row of this sweep");
    return {};
}

// rows_ is both the number of rows accepted and the index of the combination expected next, so
// rows must come in combination order with no gaps. The result fields are counted but their
// contents are not compared.
Expected<> Kept_rows::Take_line(std::string_view line) {
    if (rows_ >= combinations_) return Fail("it holds more rows than this sweep has combinations");
    const auto fields = Split_csv_line(line);
    if (!fields || fields->size() != columns_) return Fail("row " + std::to_string(rows_ + 1) + " is not a row of this sweep");
    const std::vector<std::string> values = Combination_values(axes_, rows_);
    for (std::size_t k = 0; k < values.size(); ++k)
        if ((*fields)[k] != values[k])
            return Fail("row " + std::to_string(rows_ + 1) + " is not this sweep's combination " + std::to_string(rows_ + 1));
    ++rows_;
    return {};
}

// bytes() can be less than the content's length, as a torn last row is left out; content that ends
// inside the header gives 0 rows and 0 bytes, not a failure.
Expected<Kept_part> Kept_part_of(std::string_view content, const std::vector<Sweep_axis>& axes,
                                 std::uint64_t combinations) {
    Kept_rows kept(axes, combinations);
    if (auto taken = kept.Take(content); !taken) return Failure{taken.error()};
    return Kept_part{kept.rows(), kept.bytes()};
}

}  // namespace zantroc
