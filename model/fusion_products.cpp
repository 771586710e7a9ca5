// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/fusion_products.h"

#include <cmath>

#include "model/fp_env.h"
#include "model/slowing_down.h"
#include "model/tables.h"

namespace zantroc {

// Slows the six charged products down at E and nD, turns each slowing time into the fraction that
// stays confined, and builds reaction rates, densities and power densities from those fractions.
// Fusion_products chains both steps; a caller that already holds the outcomes enters at
// Fusion_products_from_slowing. The indices of s and f follow Fusion_slowing_products throughout.
void Slow_fusion_products(double E, double nD, Slowing_outcome* s) {
    // Stepped together; should a fault arise, they are redone one after the
    // other, which reports it as that order meets it.
    if (Slowing_down_interleaved(Fusion_slowing_products, Product_count, E, nD, s)) return;
    for (int k = 0; k < Product_count; ++k) {
        const Slowing_product& p = Fusion_slowing_products[k];
        s[k].T_ion_slowing = 0.0;
        Slowing_down(p.Z, p.M, p.Ef_eV, E, nD, s[k].T_ion_slowing, s[k].Ok, &s[k].steps);
        // Nothing after the first failure is computed here, so a reader of s must stop at the
        // first entry whose Ok is false.
        if (!s[k].Ok) break;
    }
}

Fusion_result Fusion_products(Plasma_configuration Configuration, double E, double nD, double He3_ratio,
                              double TDexp) {
    Slowing_outcome s[Product_count];
    Slow_fusion_products(E, nD, s);
    return Fusion_products_from_slowing(Configuration, E, nD, He3_ratio, TDexp, s);
}

template <Fp_checking C>
Fusion_result Fusion_products_from_slowing(Plasma_configuration Configuration, double E, double nD,
                                           double He3_ratio, double TDexp, const Slowing_outcome* s) {
    Fusion_result r{};
    r.outcome = Solver_outcome::Closed;

    // Fraction of each product that stays in the plasma while it slows down.
    double f[Product_count];
    for (int k = 0; k < Product_count; ++k) {
        // Counted as the products one after the other would have taken them.
        r.slowing_steps += s[k].steps;
        // The failing product's steps are already counted; the rates, densities and powers in r
        // keep their initial zeros.
        if (!s[k].Ok) {
            r.outcome = Slowing_failure(k);
            return r;
        }
        const ext ZZ = static_cast<ext>(Fusion_slowing_products[k].Z) * Fusion_slowing_products[k].Z;
        // Losses go Z squared times faster. With a slowing time of a tenth of TDexp, a product of
        // charge 1 keeps exp(-0.1) = 0.905 and helium exp(-0.4) = 0.670.
        f[k] = Stored<C>(std::exp(-ZZ * s[k].T_ion_slowing / TDexp));
    }

    const double vD = Stored<C>(std::sqrt(2.0L * qe * E / MD));

    // The square of nD counts each pair of deuterons twice, hence the division by 2. Sigma_DD
    // needs a speed as a factor; Sigmav_DD already includes it.
    if (Configuration == Plasma_configuration::Straight_pipes)
        r.RDD = Stored<C>(static_cast<ext>(nD) * nD * Profile_factor / 2.0L * Sigma_DD(E) * 1.3326L * vD);
    else
        r.RDD = Stored<C>(static_cast<ext>(nD) * nD * Profile_factor / 2.0L * Sigmav_DD(E));
    // Burn-up rates per triton and per He3 nucleus, in s^-1, which compete with escape in the
    // densities below.
    const double kDT = Stored<C>(static_cast<ext>(nD) * Sigmav_DT(E));
    const double kDHe3 = Stored<C>(static_cast<ext>(nD) * Sigmav_DHe3(E));

    // Both D-D branches are taken as equally likely, so T, He3 and the D-D proton each have half
    // of RDD as source.
    const ext RDD_2 = r.RDD / 2.0L;
    // The part of each product's source that stays, and the part that is lost.
    const double stay_T = Stored<C>(f[0] * RDD_2);
    const double stay_He3 = Stored<C>(f[1] * RDD_2);
    const double stay_pDD = Stored<C>(f[2] * RDD_2);

    // Steady state: source over escape plus burn-up. With TDexp = 2 s and kDT = 0.5 s^-1, the
    // total loss rate is 1 s^-1.
    r.nT = Stored<C>(stay_T / (1.0L / TDexp + kDT));
    // The He3_ratio part is a density fixed by nD, which burn-up does not reduce; only the bred
    // part goes through the balance.
    r.nHe3 = Stored<C>(static_cast<ext>(nD) * He3_ratio + stay_He3 / (4.0L / TDexp + kDHe3));
    r.RDT = Stored<C>(static_cast<ext>(r.nT) * kDT);
    r.RDHe3 = Stored<C>(static_cast<ext>(r.nHe3) * kDHe3);

    // These sources need RDT and RDHe3, which in turn need nT and nHe3, so the order of the blocks
    // matters.
    const double stay_pDHe3 = Stored<C>(static_cast<ext>(f[3]) * r.RDHe3);
    const double stay_He4DT = Stored<C>(static_cast<ext>(f[4]) * r.RDT);
    const double stay_He4DHe3 = Stored<C>(static_cast<ext>(f[5]) * r.RDHe3);

    const double src_p = Stored<C>(static_cast<ext>(stay_pDD) + stay_pDHe3);
    // Protons and He4 have escape as their sole loss, with no burn-up term.
    r.np = Stored<C>(src_p / (1.0L / TDexp));
    const double src_He4 = Stored<C>(static_cast<ext>(stay_He4DT) + stay_He4DHe3);
    r.nHe4 = Stored<C>(src_He4 / (4.0L / TDexp));

    // Stay and lost must add up to the whole source of each product, or the two fusion power sums
    // at the end drift apart.
    const double lost_T = Stored<C>((1.0L - f[0]) * RDD_2);
    const double lost_He3 = Stored<C>((1.0L - f[1]) * RDD_2);
    const double lost_pDD = Stored<C>((1.0L - f[2]) * RDD_2);
    const double lost_pDHe3 = Stored<C>((1.0L - f[3]) * r.RDHe3);
    const double lost_He4DT = Stored<C>((1.0L - f[4]) * r.RDT);
    const double lost_He4DHe3 = Stored<C>((1.0L - f[5]) * r.RDHe3);

    // A product lost while slowing down is charged its full birth energy.
    const double Pfast_loss =
        Stored<C>(qe * (static_cast<ext>(lost_T) * Ef_DD_T_eV + static_cast<ext>(lost_He3) * Ef_DD_He3_eV +
                        static_cast<ext>(lost_pDD) * Ef_DD_p_eV + static_cast<ext>(lost_pDHe3) * Ef_DHe3_p_eV +
                        static_cast<ext>(lost_He4DT) * Ef_DD_He4_eV +
                        static_cast<ext>(lost_He4DHe3) * Ef_DHe3_He4_eV));

    const double th_p = Stored<C>(r.np / static_cast<ext>(TDexp));
    const double th_T = Stored<C>(r.nT / static_cast<ext>(TDexp));
    // The nHe3 here includes the He3_ratio part, so that helium also carries energy E out.
    const double th_He3 = Stored<C>(4.0L * r.nHe3 / TDexp);
    const double th_He4 = Stored<C>(4.0L * r.nHe4 / TDexp);
    const double Pthermal_loss =
        Stored<C>(static_cast<ext>(qe) * E * (static_cast<ext>(th_p) + th_T + th_He3 + th_He4));

    r.Pproducts_loss = Stored<C>(static_cast<ext>(Pfast_loss) + Pthermal_loss);
    r.Pproducts_heat =
        Stored<C>(qe * (static_cast<ext>(stay_T) * Ef_DD_T_eV + static_cast<ext>(stay_He3) * Ef_DD_He3_eV +
                        static_cast<ext>(stay_pDD) * Ef_DD_p_eV + static_cast<ext>(stay_pDHe3) * Ef_DHe3_p_eV +
                        static_cast<ext>(stay_He4DT) * Ef_DD_He4_eV +
                        static_cast<ext>(stay_He4DHe3) * Ef_DHe3_He4_eV));

    // Ef_DD_n_eV is a mean over both branches, half of 2.45 MeV, because RDD counts both and one
    // makes the neutron.
    r.PfnDDm3 = Stored<C>(static_cast<ext>(qe) * r.RDD * Ef_DD_n_eV);
    r.PfnDTm3 = Stored<C>(static_cast<ext>(qe) * r.RDT * Ef_DT_n_eV);
    r.Pneutrons = Stored<C>(static_cast<ext>(r.PfnDDm3) + r.PfnDTm3);
    r.Pfusion = Stored<C>(static_cast<ext>(r.Pproducts_loss) + r.Pproducts_heat + r.Pneutrons);

    // The fusion power summed a second way, reaction by reaction.
    const double P_DD = Stored<C>(static_cast<ext>(qe) * r.RDD * (static_cast<ext>(Ef_DD_charged_eV) + Ef_DD_n_eV));
    const double P_DT = Stored<C>(static_cast<ext>(qe) * r.RDT * (static_cast<ext>(Ef_DT_charged_eV) + Ef_DT_n_eV));
    const double P_DHe3 = Stored<C>(static_cast<ext>(qe) * r.RDHe3 * Ef_DHe3_eV);
    const double P_reactions = Stored<C>(static_cast<ext>(P_DD) + P_DT + P_DHe3);
    // Pfusion holds Pthermal_loss through Pproducts_loss, so this sum needs it too. The D-D
    // charged mean matches the birth energies: (1.01 + 3.03 + 0.82) / 2 = 2.43 MeV.
    const double Pfusion_bis = Stored<C>(static_cast<ext>(P_reactions) + Pthermal_loss);

    const ext rel = (static_cast<ext>(r.Pfusion) - Pfusion_bis) / r.Pfusion;
    // The quotient goes through no Stored, so its faults are looked for here. A zero Pfusion could
    // give a NaN, which would pass the comparison below as agreement.
    Checkpoint<C>();
    if (std::fabs(rel) > 1e-9L) r.outcome = Solver_outcome::Pfusion_bis;
    return r;
}

template Fusion_result Fusion_products_from_slowing<Fp_checking::Checked>(Plasma_configuration, double, double,
                                                                         double, double, const Slowing_outcome*);
template Fusion_result Fusion_products_from_slowing<Fp_checking::Unchecked>(Plasma_configuration, double, double,
                                                                           double, double, const Slowing_outcome*);

}  // namespace zantroc
