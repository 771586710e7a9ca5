// SPDX-License-Identifier: GPL-3.0-or-later
// The best point of a run and the final report that ends every run.
#pragma once

#include <cstdint>
#include <string_view>

#include "io/console_writer.h"
#include "model/solver.h"
#include "scan/model_parameters.h"

namespace zantroc {

// The best admitted point of a run so far. A run has a solution exactly when
// Q > 0: a point replaces the held one only with a strictly greater Q.
struct Best_solution {
    double Q = 0.0;
    double nD = 0.0;     // m^-3
    double E_inj = 0.0;  // the solver's argument, e x 1000 (10 eV)
    Operating_point point;  // E_equi .. PfnDTm3 as the solver returned them
};

// The column of a point's gain Q = Pfusion / Pinput.
inline constexpr Column Q_column{"Q", "ratio"};

// An extended value rounded to the nearest 64-bit integer, an exact half to
// the even neighbour. A value beyond the integer range is an invalid operation.
std::int64_t Round_to_integer(long double x);

// The plant quantities derived from the best point, each rounded to double
// when it is formed, in this order. The powers but Pe_plant are per unit
// volume of plasma, as the point's are.
struct Plant_sizing {
    double Poutput = 0, Pe_gross = 0, Pe_injection = 0, Pe_recirculated = 0, Ye = 0, Gpa = 0;
    double r = 0, W = 0, L = 0, H = 0, Vreactor = 0, Pe_plant = 0;
};

// The 12 numbers of the sizing, in the order they are formed.
using Plant_sizing_field = Field<Plant_sizing>;
inline constexpr int Plant_sizing_field_count = 12;
inline constexpr Plant_sizing_field Plant_sizing_fields[Plant_sizing_field_count] = {
    {"Poutput", &Plant_sizing::Poutput, "W/m^3"},
    {"Pe_gross", &Plant_sizing::Pe_gross, "W/m^3"},
    {"Pe_injection", &Plant_sizing::Pe_injection, "W/m^3"},
    {"Pe_recirculated", &Plant_sizing::Pe_recirculated, "W/m^3"},
    {"Ye", &Plant_sizing::Ye, "ratio"},
    {"Gpa", &Plant_sizing::Gpa, "ratio"},
    {"r", &Plant_sizing::r, "m"},
    {"W", &Plant_sizing::W, "m"},
    {"L", &Plant_sizing::L, "m"},
    {"H", &Plant_sizing::H, "m"},
    {"Vreactor", &Plant_sizing::Vreactor, "m^3"},
    {"Pe_plant", &Plant_sizing::Pe_plant, "W"},
};
// Of those, the reactor's geometry (r, W, L, H, Vreactor) is formed from
// the radius and the model's parameters alone, never from the pair: the
// fields from Plant_geometry_begin up to Plant_geometry_end, excluded.
inline constexpr int Plant_geometry_begin = 6, Plant_geometry_end = 11;
static_assert(std::string_view(Plant_sizing_fields[Plant_geometry_begin].name) == "r" &&
              std::string_view(Plant_sizing_fields[Plant_geometry_end - 1].name) == "Vreactor");
// The efficiencies, shares and shape are the model's parameters.
Plant_sizing Size_plant(const Best_solution& best, double Rp, const Model_parameters& model = {});

// The improvement line printed when a point becomes the best.
void Write_improvement_line(Text_writer& out, const Best_solution& best);

// The final report: the no-solution line, or the full report of the best
// point with the sizing of the plant.
void Write_final_report(Text_writer& out, const Best_solution& best, double Rp, const Model_parameters& model = {});

}  // namespace zantroc
