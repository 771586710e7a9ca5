// SPDX-License-Identifier: GPL-3.0-or-later
// Reaction data: log-log interpolated tables of the D-D cross-section and of
// the D-D, D-T and D-He3 reactivities, as functions of the fast-deuteron
// energy in eV. Each table builds its segments once, at its first evaluation
// (thread-safe), and keeps them for the life of the process.
#pragma once

namespace zantroc {

struct Loglog_segment {
    float y0;     // value at the lower point of the segment
    float x0;     // energy of the lower point, eV
    float slope;  // log-log slope from the lower to the upper point
};

// Decimal logarithm of x clamped to [-30, 30], in single precision.
float Log10_bounded(float x);

double Sigma_DD(double E);     // D-D cross-section, m^2
double Sigmav_DD(double E);    // D-D reactivity, m^3/s (a single-precision value)
double Sigmav_DT(double E);    // D-T reactivity, m^3/s (a single-precision value)
double Sigmav_DHe3(double E);  // D-He3 reactivity, m^3/s (a single-precision value)

// Inspection, for the tests.
enum class Table_id { Sigma_DD, Sigmav_DD, Sigmav_DT, Sigmav_DHe3 };
bool Table_built(Table_id id);
int Table_points(Table_id id);
double Table_point_x(Table_id id, int i);  // 1-based, as stored (double or float)
double Table_point_y(Table_id id, int i);
Loglog_segment Table_segment(Table_id id, int i);  // 1-based; builds the table first

}  // namespace zantroc
