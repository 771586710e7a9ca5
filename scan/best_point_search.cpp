// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/best_point_search.h"

#include <exception>

#include "model/fp_env.h"
#include "model/xprec.h"

namespace zantroc {

namespace {

}  // namespace

// Judges a scan's pairs one at a time and keeps the point of greatest gain. Take prints the
// solver's line if there is one, tests a solved point against the limits unless pipes are
// straight, and compares an admitted point's gain with best_. Pairs must come in scan order, since
// both the printed lines and the choice among equal gains depend on it.
Broken_limit First_broken_limit(const Operating_point& p, const Model_parameters& m) {
    if (p.SHP > m.heat_load_max) return Broken_limit::SHP;
    if (p.SNP > m.neutron_load_max) return Broken_limit::SNP;
    if (p.Beta > m.beta_max) return Broken_limit::Beta;
    return Broken_limit::None;
}

void Best_point_search::Density(double nD) {
    out_.WriteText("nD=");
    out_.WriteScientific(nD, 11);
    out_.EndLine();
}

void Best_point_search::Take(const Scan_pair& pair, Point_outcome&& o) {
    // Comes before any printing or change to best_, so a failed pair leaves no trace.
    if (o.error) std::rethrow_exception(o.error);
    const Solver_result& r = o.result;
    if (const char* line = Outcome_line(r.outcome)) {
        out_.WriteText(line);
        out_.EndLine();
    }
    Pair_verdict v;
    v.solved = r.point.Solved;
    if (v.solved) {
        if (!straight_pipes_) v.limit = First_broken_limit(r.point, model_);
        if (v.limit == Broken_limit::None) {
            v.Q = Store(static_cast<ext>(r.point.Pfusion) / static_cast<ext>(r.point.Pinput));
            // Strictly greater: among equal gains the first in scan order stays.
            if (v.Q > best_.Q) {
                v.improved = true;
                best_.Q = v.Q;
                best_.nD = pair.nD;
                best_.E_inj = pair.E_inj;
                best_.point = r.point;
                best_pair_ = pair;
                Write_improvement_line(out_, best_);
            }
        }
    }
    // Told last, once best_ and the output already reflect this pair.
    if (observer_) observer_->Pair_handled(pair, r, v);
}

}  // namespace zantroc
