#include "scan/run_points.h"

#include "model/errors.h"
#include "model/fp_env.h"
#include "model/xprec.h"

namespace zantroc {

Run_points::Run_points(const Run_settings& s)
    : Configuration_(Configuration_of(s)),
      Scaling_(Scaling_of(s)),
      Rp_(s.Rp),
      He3_ratio_(s.He3_ratio),
      min_nD_(s.min_nD),
      min_E_inj_(s.min_E_inj),
      densities_(s.max_nD >= s.min_nD ? static_cast<unsigned>(s.max_nD - s.min_nD + 1) : 0u),
      energies_(s.max_E_inj >= s.min_E_inj ? static_cast<std::uint64_t>(s.max_E_inj - s.min_E_inj + 1) : 0u) {}

double Run_points::nD_of(int n) { return Store(static_cast<ext>(n) * 1e19L); }

Scan_pair Run_points::Pair(std::uint64_t i) const {
    Scan_pair p;
    p.n = min_nD_ + static_cast<int>(i / energies_);
    p.e = min_E_inj_ + static_cast<int>(i % energies_);
    p.nD = nD_of(p.n);
    p.E_inj = static_cast<double>(Checked_mul(p.e, 1000));
    return p;
}

void Run_points::Request(std::uint64_t i, Point_request& r) const {
    const Scan_pair p = Pair(i);
    r = Point_request{Configuration_, Scaling_, p.nD, p.E_inj, Rp_, Field_B, He3_ratio_};
}

}  // namespace zantroc
