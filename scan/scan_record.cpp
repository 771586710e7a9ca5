// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/scan_record.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

#include "model/fp_env.h"
#include "model/constants.h"
#include "model/xprec.h"

namespace zantroc {

namespace {

// Q of a point that the scan itself does not rank (one over a limit). The scan
// raises no error for such a point, so neither does this: a quotient that
// would fault (Pinput 0, an overflow) gives no Q and leaves no fault flag.
std::optional<double> Quiet_Q(const Operating_point& p) {
    // Every store checks the fault flags, so none is pending here; should one
    // be, it is left alone for the next check to raise, and no Q is made.
    if (Fp_flags() & Fp_fault_flags) return std::nullopt;
    const ext q = static_cast<ext>(p.Pfusion) / static_cast<ext>(p.Pinput);
    double d = To_double(q);
    asm volatile("" : "+m"(d));  // the rounding happens before the flags are read
    if (Fp_flags() & Fp_fault_flags) {
        Fp_clear();
        return std::nullopt;
    }
    if (!std::isfinite(d)) return std::nullopt;  // a NaN operand raises nothing
    return d;
}

}  // namespace

Record_keeper::Record_keeper(Scan_record& record, const Scan_grid& grid) : record_(record) {
    record.entries.clear();
    record.best.reset();
    record.finished = false;
    record.grid = grid;
}

Scan_entry Entry_of(const Scan_pair& pair, const Solver_result& r, const Pair_verdict& v) {
    Scan_entry entry;
    entry.n = pair.n;
    entry.e = pair.e;
    entry.nD = pair.nD;
    entry.E_inj = pair.E_inj;
    entry.solver_outcome = r.outcome;
    if (!v.solved) {
        entry.outcome = Unsolved_outcome(r.outcome);
    } else if (!v.Admitted()) {
        entry.outcome = Pair_outcome::Over_limit;
        entry.limit = v.limit;
        entry.point = r.point;
        if (const auto q = Quiet_Q(r.point)) {
            entry.has_Q = true;
            entry.Q = *q;
        }
    } else {
        entry.outcome = Pair_outcome::Admitted;
        entry.point = r.point;
        entry.has_Q = true;
        entry.Q = v.Q;
    }
    return entry;
}

void Record_keeper::Pair_handled(const Scan_pair& pair, const Solver_result& r, const Pair_verdict& v) {
    if (v.Admitted() && v.improved) record_.best = record_.entries.size();
    record_.entries.push_back(Entry_of(pair, r, v));
}

std::string_view Outcome_name(Pair_outcome o) {
    switch (o) {
        case Pair_outcome::Admitted: return "admitted";
        case Pair_outcome::Over_limit: return "over_limit";
        case Pair_outcome::Slowing_down: return "slowing_down";
        case Pair_outcome::Pfusion_bis: return "pfusion_bis";
        case Pair_outcome::Not_converged: return "not_converged";
        case Pair_outcome::Failed: break;
    }
    return "failed";
}

std::string_view Limit_name(Broken_limit l) {
    switch (l) {
        case Broken_limit::SHP: return "SHP";
        case Broken_limit::SNP: return "SNP";
        case Broken_limit::Beta: return "Beta";
        case Broken_limit::None: break;
    }
    return "";
}

Pair_outcome Unsolved_outcome(Solver_outcome o) {
    if (Is_slowing_failure(o)) return Pair_outcome::Slowing_down;
    switch (o) {
        case Solver_outcome::Pfusion_bis: return Pair_outcome::Pfusion_bis;
        case Solver_outcome::Not_converged: return Pair_outcome::Not_converged;
        default: return Pair_outcome::Failed;
    }
}

std::string Outcome_detail(const Scan_entry& entry) {
    switch (entry.outcome) {
        case Pair_outcome::Over_limit: return std::string(Limit_name(entry.limit));
        case Pair_outcome::Slowing_down:
            if (!Is_slowing_failure(entry.solver_outcome)) return {};
            return Fusion_product_table[Failing_product(entry.solver_outcome)].name;
        default: return {};
    }
}

std::string Format_real(double x) {
    // Shortest is not asked for: every real carries 17 significant digits,
    // as %.17g writes them, so that any reader gets back the same double.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 17);
    return std::string(buf, r.ptr);
}

std::string Csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string s = "\"";
    for (char c : text) {
        if (c == '"') s += '"';
        s += c;
    }
    s += '"';
    return s;
}

std::string Pair_field_text(const Pair_field& field, const Scan_pair& pair) {
    const double v = field.value(pair);
    return field.integral ? std::to_string(static_cast<long long>(v)) : Format_real(v);
}

const std::vector<Column>& Scan_csv_columns() {
    static const std::vector<Column> columns = [] {
        std::vector<Column> c;
        for (const Pair_field& f : Pair_fields) c.push_back({f.name, f.unit});
        c.push_back({"outcome", ""});
        c.push_back({"detail", ""});
        c.push_back(Q_column);
        for (const Operating_point_field& f : Operating_point_fields) c.push_back({f.name, f.unit});
        return c;
    }();
    return columns;
}

const std::vector<std::string_view>& Csv_columns() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> c;
        for (const Column& column : Scan_csv_columns()) c.push_back(column.name);
        return c;
    }();
    return names;
}

std::string Csv_header_line() {
    std::string s;
    for (std::string_view c : Csv_columns()) {
        if (!s.empty()) s += ',';
        s += c;
    }
    s += "\r\n";
    return s;
}

std::string Csv_row(const Scan_entry& x) {
    std::string s;
    s.reserve(400);
    const Scan_pair pair = x.Pair();
    for (const Pair_field& f : Pair_fields) (s += Pair_field_text(f, pair)) += ',';
    s += Outcome_name(x.outcome);
    s += ',';
    s += Csv_field(Outcome_detail(x));
    s += ',';
    if (x.has_Q) s += Format_real(x.Q);
    for (const Operating_point_field& f : Operating_point_fields) {
        s += ',';
        if (x.Solved()) s += Format_real(x.point.*f.member);
    }
    s += "\r\n";
    return s;
}

}  // namespace zantroc
