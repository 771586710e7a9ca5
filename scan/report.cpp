// The final report and the sizing of the plant.
#include "scan/report.h"

#include <cmath>

#include "model/fp_env.h"
#include "model/xprec.h"

namespace zantroc {

namespace {

// Decimal constants of the sizing, held in extended precision. The efficiency
// factors 0.39 and 0.9 are doubles; their product is formed in extended.
constexpr ext Recirculated_share = 0.2L;
constexpr ext Net_share = 0.8L;
constexpr ext Thirty_pi = 30.0L * Pi;  // the extended value nearest 30 x Pi
constexpr double Thermal_efficiency = 0.39;
constexpr double Conversion_efficiency = 0.9;

}  // namespace

std::int64_t Round_to_integer(long double x) {
    // llrint of a long double (llrintl) rounds in the current mode (to nearest, ties to even) and flags
    // an invalid operation when the value does not fit.
    const long long n = std::llrint(static_cast<long double>(x));
    Fp_check();
    return static_cast<std::int64_t>(n);
}

Plant_sizing Size_plant(const Best_solution& best, double Rp) {
    const Operating_point& p = best.point;
    Plant_sizing s;
    s.Poutput = Store(static_cast<ext>(p.Pfusion) + static_cast<ext>(p.Pinput));
    s.Pe_gross = Store((static_cast<ext>(Thermal_efficiency) * static_cast<ext>(Conversion_efficiency)) *
                       static_cast<ext>(s.Poutput));
    s.Pe_injection = Store(1.25L * static_cast<ext>(p.Pinput));
    s.Pe_recirculated = Store(Recirculated_share * static_cast<ext>(s.Pe_gross) + static_cast<ext>(s.Pe_injection));
    s.Ye = Store((Net_share * static_cast<ext>(s.Pe_gross) - static_cast<ext>(s.Pe_injection)) /
                 static_cast<ext>(s.Poutput));
    s.Gpa = Store(static_cast<ext>(s.Pe_gross) / static_cast<ext>(s.Pe_recirculated));
    s.r = Store(3.0L * static_cast<ext>(Rp));
    s.W = Store(2.0L * static_cast<ext>(s.r));
    s.L = Store(Thirty_pi * static_cast<ext>(Rp));
    s.H = Store(static_cast<ext>(s.L) + static_cast<ext>(s.W));
    const ext Rp3 = (static_cast<ext>(Rp) * static_cast<ext>(Rp)) * static_cast<ext>(Rp);
    s.Vreactor = Store(((Pi * Pi) * 66.0L) * Rp3);
    s.Pe_plant = Store((static_cast<ext>(s.Vreactor) * static_cast<ext>(s.Poutput)) * static_cast<ext>(s.Ye));
    return s;
}

void Write_improvement_line(Text_writer& out, const Best_solution& best) {
    out.WriteText("Current best solution: nD=");
    out.WriteScientific(best.nD, 11);
    out.WriteText("  E_inj(keV)=");
    out.WriteInteger(Round_to_integer(static_cast<ext>(best.E_inj) / 100.0L));
    out.WriteText("  E_equi(keV)=");
    out.WriteInteger(Round_to_integer(static_cast<ext>(best.point.E_equi) / 1000.0L));
    out.WriteText("  Q=");
    out.WriteFixed(best.Q, 5, 2);
    out.EndLine();
}

void Write_final_report(Text_writer& out, const Best_solution& best, double Rp) {
    if (!(best.Q > 0.0)) {
        out.WriteText("End without any solution");
        out.EndLine();
        return;
    }
    const Operating_point& p = best.point;
    const Plant_sizing s = Size_plant(best, Rp);

    out.EndLine();
    out.WriteText("*********************Final best solution*********************");
    out.EndLine();

    out.WriteText("nD=");
    out.WriteScientific(best.nD, 11);
    out.WriteText("  ne=");
    out.WriteScientific(p.ne, 11);
    out.WriteText("  E_inj(keV)=");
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
    const ext Pe_plant_MW = static_cast<ext>(s.Pe_plant) / 1e6L;
    Fp_check();
    out.WriteFixed(Pe_plant_MW, 6, 0);
    out.EndLine();

    out.WriteText("PfnDDm3/Pfusion(%)=");
    const ext DD_share = (static_cast<ext>(p.PfnDDm3) / static_cast<ext>(p.Pfusion)) * 100.0L;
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
