// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/scan_grid.h"

#include "model/errors.h"
#include "model/fp_env.h"
#include "model/xprec.h"

namespace zantroc {

namespace {

// The steps from lo to hi, both included; none when lo is above hi.
std::uint64_t Steps(int lo, int hi) { return hi >= lo ? static_cast<std::uint64_t>(hi - lo) + 1 : 0u; }

}  // namespace

Scan_grid::Scan_grid(const Run_settings& s)
    : Configuration(s.Configuration),
      Scaling(s.Scaling),
      Rp(s.Rp),
      He3_ratio(s.He3_ratio),
      min_nD(s.min_nD),
      max_nD(s.max_nD),
      min_E_inj(s.min_E_inj),
      max_E_inj(s.max_E_inj),
      model(s.model) {}

unsigned Scan_grid::Densities() const { return static_cast<unsigned>(Steps(min_nD, max_nD)); }
std::uint64_t Scan_grid::Energies() const { return Steps(min_E_inj, max_E_inj); }

double Scan_grid::nD_of(int n) { return Store(static_cast<ext>(n) * 1e19L); }

Scan_pair Scan_grid::Pair(std::uint64_t i) const {
    Scan_pair p;
    // With an empty energy range Energies() is 0 and both calls would divide by zero, so i must be
    // below Count().
    p.n = n_of(i);
    p.e = e_of(i);
    p.nD = nD_of(p.n);
    p.E_inj = static_cast<double>(Checked_mul(p.e, 1000));
    return p;
}

std::optional<std::uint64_t> Scan_grid::Index(int n, int e) const {
    // Besides refusing steps outside the grid, this keeps the differences below from being
    // negative, which the unsigned casts would wrap.
    if (n < min_nD || n > max_nD || e < min_E_inj || e > max_E_inj) return std::nullopt;
    // Inverse of n_of and e_of: with densities from 10 and energies 15 to 70, Energies() is 56, so
    // steps 11 and 20 give 1 x 56 + 5 = 61.
    return static_cast<std::uint64_t>(n - min_nD) * Energies() + static_cast<std::uint64_t>(e - min_E_inj);
}

}  // namespace zantroc
