// SPDX-License-Identifier: GPL-3.0-or-later
// The operating-point solver: relaxes the fast-deuteron energy until the power
// balance of the plasma closes.
#pragma once

#include "model/configuration.h"
#include "model/field_table.h"
#include "model/outcome.h"

namespace zantroc {

struct Operating_point {
    bool Solved = false;
    double E_equi = 0;   // eV
    double Beta = 0;
    double Pfusion = 0;  // W/m^3
    double Pinput = 0;   // W/m^3
    double SHP = 0;      // W/m^2
    double SNP = 0;      // W/m^2
    double ne = 0, nT = 0, nHe3 = 0;  // m^-3
    double TDexpsp = 0, Tct = 0, TDexp = 0;  // s
    double PfnDDm3 = 0, PfnDTm3 = 0;  // W/m^3
};

// The 14 numbers of a point, in the order the records write them.
using Operating_point_field = Field<Operating_point>;
inline constexpr int Operating_point_field_count = 14;
inline constexpr Operating_point_field Operating_point_fields[Operating_point_field_count] = {
    {"E_equi", &Operating_point::E_equi, "eV"},       {"Beta", &Operating_point::Beta, "ratio"},
    {"Pfusion", &Operating_point::Pfusion, "W/m^3"},  {"Pinput", &Operating_point::Pinput, "W/m^3"},
    {"SHP", &Operating_point::SHP, "W/m^2"},          {"SNP", &Operating_point::SNP, "W/m^2"},
    {"ne", &Operating_point::ne, "m^-3"},             {"nT", &Operating_point::nT, "m^-3"},
    {"nHe3", &Operating_point::nHe3, "m^-3"},         {"TDexpsp", &Operating_point::TDexpsp, "s"},
    {"Tct", &Operating_point::Tct, "s"},              {"TDexp", &Operating_point::TDexp, "s"},
    {"PfnDDm3", &Operating_point::PfnDDm3, "W/m^3"},  {"PfnDTm3", &Operating_point::PfnDTm3, "W/m^3"},
};

struct Solver_result {
    Operating_point point;
    // Closed when the point is solved; otherwise why not. The caller writes
    // the outcome's line (Outcome_line) for a point that failed.
    Solver_outcome outcome = Solver_outcome::Closed;
    unsigned evaluations = 0;    // evaluations of the power balance
    unsigned long long slowing_steps = 0;  // slowing-down steps over all evaluations
};

// Solves one point. E_inj is in units of 10 eV (the scan passes e x 1000).
// The model writes nothing: the outcome comes back in the result.
// A floating-point fault raises its Run_error.
Solver_result Reactor_operating_point(Plasma_configuration Configuration, Scaling_law Scaling, double nD,
                                      double E_inj, double Rp, double B, double He3_ratio);

}  // namespace zantroc
