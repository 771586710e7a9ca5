// SPDX-License-Identifier: GPL-3.0-or-later
// The final report and the sizing of the plant.
#include "scan/report.h"

#include <cmath>

#include "model/fp_env.h"
#include "model/xprec.h"

namespace zantroc {

std::int64_t Round_to_integer(long double x) {
    // llrint of a long double (llrintl) rounds in the current mode (to nearest, ties to even) and flags
    // an invalid operation when the value does not fit.
    const long long n = std::llrint(static_cast<long double>(x));
    // Comes straight after the conversion, so that a value that did not fit is dealt with before n
    // is returned.
    Fp_check();
    return static_cast<std::int64_t>(n);
}

// Each field is read back as the rounded double by the later formulas, so the order of the
// statements and the grouping of the products affect the last bits. With the default parameters,
// Poutput = 100 and Pinput = 10 give Pe_gross = 35.1, Pe_injection = 12.5 and Pe_recirculated =
// 7.02 + 12.5 = 19.52.
Plant_sizing Size_plant(const Best_solution& best, double Rp, const Model_parameters& m) {
    const Operating_point& p = best.point;
    // The net share is formed in extended: at the default share of 0.2 it is
    // the extended 0.8 exactly. The straight sections' length is formed as the
    // extended nearest to length_ratio x pi, as 30 pi is at the default.
    const ext Net_share = 1.0L - m.recirculated_share;
    Plant_sizing s;
    s.Poutput = Store(static_cast<ext>(p.Pfusion) + static_cast<ext>(p.Pinput));
    s.Pe_gross = Store((static_cast<ext>(m.thermal_efficiency) * static_cast<ext>(m.conversion_efficiency)) *
                       static_cast<ext>(s.Poutput));
    s.Pe_injection = Store(m.injection_factor * static_cast<ext>(p.Pinput));
    s.Pe_recirculated = Store(m.recirculated_share * static_cast<ext>(s.Pe_gross) + static_cast<ext>(s.Pe_injection));
    // The net electric share of the output: for the powers above, (0.8 x 35.1 - 12.5) / 100 =
    // 0.1558. It turns negative when the injection needs more than the net share of the gross
    // power.
    s.Ye = Store((Net_share * static_cast<ext>(s.Pe_gross) - static_cast<ext>(s.Pe_injection)) /
                 static_cast<ext>(s.Poutput));
    // Gross power over all the power fed back, injection included: 35.1 / 19.52, about 1.8.
    s.Gpa = Store(static_cast<ext>(s.Pe_gross) / static_cast<ext>(s.Pe_recirculated));
    // For Rp = 4.5 at the default ratios, r is 13.5, W 27, L about 424.1 and H about 451.1.
    s.r = Store(m.bend_ratio * static_cast<ext>(Rp));
    s.W = Store(2.0L * static_cast<ext>(s.r));
    const ext Length_factor = m.length_ratio * Pi;
    s.L = Store(Length_factor * static_cast<ext>(Rp));
    s.H = Store(static_cast<ext>(s.L) + static_cast<ext>(s.W));
    const ext Rp3 = (static_cast<ext>(Rp) * static_cast<ext>(Rp)) * static_cast<ext>(Rp);
    // The loop's volume: two straight pipes of length L and two half-turn
    // bends of radius r, 2 pi Rp^2 L + 2 pi^2 r Rp^2 = pi^2 (2 length_ratio +
    // 2 bend_ratio) Rp^3; 66 pi^2 Rp^3 at the defaults.
    const ext Volume_factor = 2.0L * m.length_ratio + 2.0L * m.bend_ratio;
    s.Vreactor = Store(((Pi * Pi) * Volume_factor) * Rp3);
    // Poutput is per unit volume, so the volume makes it a total and Ye leaves the net electric
    // part of it. It has the sign of Ye.
    s.Pe_plant = Store((static_cast<ext>(s.Vreactor) * static_cast<ext>(s.Poutput)) * static_cast<ext>(s.Ye));
    return s;
}

void Write_improvement_line(Text_writer& out, const Best_solution& best) {
    out.WriteText("Current best solution: nD=");
    out.WriteScientific(best.nD, 11);
    out.WriteText("  E_inj(keV)=");
    // E_inj counts units of 10 eV, so 100 of them make a keV: 15000 prints as 150. E_equi is
    // divided by 1000 instead, being in eV.
    out.WriteInteger(Round_to_integer(static_cast<ext>(best.E_inj) / 100.0L));
    out.WriteText("  E_equi(keV)=");
    out.WriteInteger(Round_to_integer(static_cast<ext>(best.point.E_equi) / 1000.0L));
    out.WriteText("  Q=");
    out.WriteFixed(best.Q, 5, 2);
    out.EndLine();
}

void Write_final_report(Text_writer& out, const Best_solution& best, double Rp, const Model_parameters& model) {
    // A best solution still at its initial Q of 0 ends here, as does a NaN. The sizing and the
    // shares below divide by quantities of the point, so they are formed only when there is a
    // solution.
    if (!(best.Q > 0.0)) {
        out.WriteText("End without any solution");
        out.EndLine();
        return;
    }
    const Operating_point& p = best.point;
    const Plant_sizing s = Size_plant(best, Rp, model);

    out.EndLine();
    out.WriteText("*********************Final best solution*********************");
    out.EndLine();

    out.WriteText("nD=");
    out.WriteScientific(best.nD, 11);
    out.WriteText("  ne=");
    out.WriteScientific(p.ne, 11);
    out.WriteText("  E_inj(keV)=");
    // Goes through eV to reach the same keV as the improvement line: 15000 x 10 / 1000 = 150.
    out.WriteInteger(Round_to_integer((static_cast<ext>(best.E_inj) * 10.0L) / 1000.0L));
    out.WriteText("  E_equi(keV)=");
    out.WriteInteger(Round_to_integer(static_cast<ext>(p.E_equi) / 1000.0L));
    out.WriteText(" Q=");
    out.WriteFixed(best.Q, 6, 2);
    out.EndLine();

    out.WriteText("Beta=");
    out.WriteFixed(p.Beta, 5, 3);
    out.WriteText(" Pfusion=");
    out.WriteScientific(p.Pfusion, 12);
    out.WriteText(" Pinput=");
    out.WriteScientific(p.Pinput, 12);
    out.WriteText("  Poutput=");
    out.WriteScientific(s.Poutput, 12);
    out.EndLine();

    out.WriteText("Ye=");
    out.WriteFixed(s.Ye, 6, 3);
    out.WriteText("  Gpa=");
    out.WriteFixed(s.Gpa, 5, 3);
    out.EndLine();

    out.WriteText("nT/nD(%)=");
    // Percentages are formed in extended and passed on without rounding to double first; each is
    // followed by its own Fp_check before it is written.
    const ext nT_share = (100.0L * static_cast<ext>(p.nT)) / static_cast<ext>(best.nD);
    Fp_check();
    out.WriteFixed(nT_share, 5, 3);
    out.WriteText("  nHe3/nD(%)=");
    const ext nHe3_share = (100.0L * static_cast<ext>(p.nHe3)) / static_cast<ext>(best.nD);
    Fp_check();
    out.WriteFixed(nHe3_share, 5, 3);
    out.WriteText("  SHP=");
    out.WriteScientific(p.SHP, 11);
    out.WriteText("  SNP=");
    out.WriteScientific(p.SNP, 11);
    out.EndLine();

    out.WriteText("TDexpsp=");
    out.WriteFixed(p.TDexpsp, 6, 3);
    out.WriteText("  Tct=");
    out.WriteFixed(p.Tct, 6, 3);
    out.WriteText("  TDexp=");
    out.WriteFixed(p.TDexp, 6, 3);
    out.EndLine();

    out.WriteText("Rp=");
    out.WriteFixed(Rp, 4, 2);
    out.WriteText(" r=");
    out.WriteFixed(s.r, 4, 2);
    out.WriteText(" W=");
    out.WriteFixed(s.W, 2, 0);
    out.WriteText(" L=");
    out.WriteFixed(s.L, 5, 1);
    out.WriteText(" H=");
    out.WriteFixed(s.H, 5, 1);
    out.WriteText(" Vreactor=");
    out.WriteFixed(s.Vreactor, 7, 1);
    out.WriteText(" Pe_plant(MW)=");
    // Scaled from W to MW for the print only; the sizing keeps W.
    const ext Pe_plant_MW = static_cast<ext>(s.Pe_plant) / 1e6L;
    Fp_check();
    out.WriteFixed(Pe_plant_MW, 6, 0);
    out.EndLine();

    out.WriteText("PfnDDm3/Pfusion(%)=");
    const ext DD_share = (static_cast<ext>(p.PfnDDm3) / static_cast<ext>(p.Pfusion)) * 100.0L;
    // Divides before multiplying by 100, the reverse of the nT and nHe3 shares. The two orders can
    // round differently, so they are not interchangeable to the last bit.
    Fp_check();
    out.WriteFixed(DD_share, 5, 2);
    out.WriteChar(' ');
    out.WriteText("PfnDTm3/Pfusion(%)=");
    const ext DT_share = (static_cast<ext>(p.PfnDTm3) / static_cast<ext>(p.Pfusion)) * 100.0L;
    Fp_check();
    out.WriteFixed(DT_share, 5, 2);
    out.EndLine();

    out.WriteText("*******************************End***************************");
    out.EndLine();
}

}  // namespace zantroc
