// SPDX-License-Identifier: GPL-3.0-or-later
// The record of a whole scan: every (nD, E_inj) pair a run visited, in scan
// order (density, then energy), with what became of it. The Calculation fills
// it when asked to; the headless program writes it as CSV and as a Q map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/solver.h"
#include "scan/best_point_search.h"
#include "scan/run_settings.h"
#include "scan/scan_grid.h"

namespace zantroc {

// What became of one pair.
enum class Pair_outcome : std::uint8_t {
    Admitted,       // solved, within the limits (or straight pipes: no limit test)
    Over_limit,     // solved, but it broke a limit (the first one tested)
    Slowing_down,   // a fusion product did not slow down within the step cap
    Pfusion_bis,    // the two fusion-power sums disagree
    Not_converged,  // the energy iteration did not converge
    Failed          // not solved, though the solver named no failure
};

struct Scan_entry {
    int n = 0;          // density step, 1e19 m^-3
    int e = 0;          // energy step, 10 keV
    double nD = 0;      // m^-3, as passed to the solver (n x 1e19)
    double E_inj = 0;   // the solver's argument, e x 1000 (10 eV)
    Pair_outcome outcome = Pair_outcome::Failed;
    Broken_limit limit = Broken_limit::None;  // Over_limit only
    bool has_Q = false;
    double Q = 0;       // Pfusion / Pinput, when has_Q
    // What the solver said of the pair.
    Solver_outcome solver_outcome = Solver_outcome::Closed;
    // Admitted and Over_limit: E_equi .. PfnDTm3 exactly as the solver
    // returned them. Otherwise all zero.
    Operating_point point;

    bool Solved() const { return outcome == Pair_outcome::Admitted || outcome == Pair_outcome::Over_limit; }
    Scan_pair Pair() const { return Scan_pair{n, e, nD, E_inj}; }
};

struct Scan_record {
    // The grid of the run: what it read of the settings at its start.
    Scan_grid grid;

    std::vector<Scan_entry> entries;  // in scan order
    // Index in entries of the best point (the one of the final report), if any.
    std::optional<std::size_t> best;
    // True once the run has ended normally (its report written). A run ended
    // by an error or a cancel leaves it false and holds the pairs handled
    // before.
    bool finished = false;
};

// The entry of one pair handled by the scan.
Scan_entry Entry_of(const Scan_pair& pair, const Solver_result& result, const Pair_verdict& verdict);

// Keeps the record of a run while the scan goes: started afresh with the
// run's grid, one entry per pair handled, finished when the report has been
// written.
class Record_keeper : public Scan_observer {
public:
    Record_keeper(Scan_record& record, const Scan_grid& grid);
    void Pair_handled(const Scan_pair& pair, const Solver_result& result, const Pair_verdict& verdict) override;
    void Finish() { record_.finished = true; }

private:
    Scan_record& record_;
};

// The token of an outcome, as the CSV writes it: "admitted", "over_limit",
// "slowing_down", "pfusion_bis", "not_converged", "failed".
std::string_view Outcome_name(Pair_outcome o);

// "SHP", "SNP", "Beta", or "" for None.
std::string_view Limit_name(Broken_limit l);

// The outcome of a pair that the solver did not solve (Failed for Closed).
Pair_outcome Unsolved_outcome(Solver_outcome o);

// The detail of an entry: the broken limit for Over_limit, the product for
// Slowing_down (as the product table names it, e.g. "Mp/Ef_DHe3_p_eV"), ""
// otherwise.
std::string Outcome_detail(const Scan_entry& entry);

// A real with 17 significant digits (reads back to the same double), in the
// C locale whatever the process's locale.
std::string Format_real(double x);

// The CSV of a record (RFC 4180: CR LF line ends, fields quoted when they need
// it): the header row, then one row per entry in scan order. Each line ends
// with CR LF.
std::string Csv_header_line();
std::string Csv_row(const Scan_entry& entry);
// Field as RFC 4180 wants it: quoted (inner quotes doubled) when it holds a
// comma, a quote, a CR or an LF; unchanged otherwise.
std::string Csv_field(std::string_view text);

// A pair's column as a record writes it: a whole number, or a real as
// Format_real writes it.
std::string Pair_field_text(const Pair_field& field, const Scan_pair& pair);

// The CSV's columns with their units, in column order: the pair's, the
// outcome and its detail, Q, the point's fields.
const std::vector<Column>& Scan_csv_columns();
// The CSV header's field names, in column order.
const std::vector<std::string_view>& Csv_columns();

}  // namespace zantroc
