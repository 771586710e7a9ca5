// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/tables.h"

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <span>
#include <stdexcept>

#include "model/xprec.h"

namespace zantroc {

float Log10_bounded(float x) {
    // The clamping values are those of 1e-30 and 1e30 rounded to single
    // precision; the comparisons are against the extended-precision decimals.
    if (static_cast<ext>(x) < 1e-30L) x = static_cast<float>(1e-30L);
    if (static_cast<ext>(x) > 1e30L) x = static_cast<float>(1e30L);
    return To_float(std::log(static_cast<ext>(x)) / std::log(10.0L));
}

namespace {

// A point of a table. The points of a single-precision table are written as
// floats and held exactly.
struct Point { double x, y; };

// D-D cross-section, m^2 (double-precision points).
constexpr Point Sigma_DD_points[] = {
    {5000, 1.78413e-33},   {10000, 5.5768e-32},   {15000, 2.3493e-31},   {20000, 5.3293e-31},
    {25000, 9.1292e-31},   {30000, 1.34131e-30},  {35000, 1.79417e-30},  {40000, 2.2559e-30},
    {45000, 2.7164e-30},   {50000, 3.1702e-30},   {75000, 5.2555e-30},   {100000, 7.0157e-30},
    {125000, 8.5032e-30},  {150000, 9.773e-30},   {175000, 1.08666e-29}, {200000, 1.18141e-29},
    {225000, 1.26387e-29}, {250000, 1.33587e-29}, {275000, 1.39886e-29}, {300000, 1.45407e-29},
    {325000, 1.5025e-29},  {350000, 1.54503e-29}, {375000, 1.58237e-29}, {400000, 1.61519e-29},
    {425000, 1.644e-29},   {450000, 1.66932e-29}, {500000, 1.71102e-29}, {600000, 1.7698e-29},
    {750000, 1.83386e-29}, {1000000, 1.90433e-29},
};

// D-D reactivity, m^3/s (single-precision points).
constexpr Point Sigmav_DD_points[] = {
    {4500, 3.14e-26f},   {6000, 8.72e-26f},   {7500, 1.787e-25f},  {9000, 3.08e-25f},
    {10500, 4.74e-25f},  {12000, 6.75e-25f},  {13500, 9.104e-25f}, {15000, 1.175e-24f},
    {30000, 5.06e-24f},  {45000, 1.02e-23f},  {75000, 2.164e-23f}, {105000, 3.31e-23f},
    {120000, 3.86e-23f}, {150000, 4.95e-23f}, {300000, 9.61e-23f}, {450000, 1.333e-22f},
    {600000, 1.641e-22f}, {750000, 1.9e-22f}, {900000, 2.125e-22f}, {1050000, 2.31e-22f},
};

// D-T reactivity, m^3/s.
constexpr Point Sigmav_DT_points[] = {
    {4500, 1.81e-24f},   {6000, 5.86e-24f},   {7500, 1.35e-23f},   {9000, 2.53e-23f},
    {10500, 4.14e-23f},  {12000, 6.174e-23f}, {13500, 8.574e-23f}, {15000, 1.13e-22f},
    {30000, 4.31e-22f},  {45000, 6.65e-22f},  {75000, 8.54e-22f},  {90000, 8.76e-22f},
    {120000, 8.64e-22f}, {150000, 8.24e-22f}, {300000, 6.16e-22f}, {450000, 4.9e-22f},
    {600000, 4.13e-22f}, {750000, 3.63e-22f}, {900000, 3.28e-22f}, {1050000, 3.02e-22f},
};

// D-He3 reactivity, m^3/s.
constexpr Point Sigmav_DHe3_points[] = {
    {1500, 1.4384e-26f},  {15000, 1.4445e-25f},  {45000, 3.5652e-24f},  {75000, 1.9371e-23f},
    {105000, 4.9306e-23f}, {150000, 1.0576e-22f}, {300000, 2.2947e-22f}, {600000, 2.3118e-22f},
    {750000, 2.0642e-22f}, {1050000, 1.6129e-22f}, {1200000, 1.4326e-22f}, {1500000, 1.1503e-22f},
};

// The four tables, in the order of Table_id. A double-precision table keeps
// its points and the slopes' quotients in double and gives double values; a
// single-precision one gives values rounded to single.
struct Reaction_table {
    std::span<const Point> points;
    bool double_precision;
};
constexpr Reaction_table Reaction_tables[] = {
    {Sigma_DD_points, true},
    {Sigmav_DD_points, false},
    {Sigmav_DT_points, false},
    {Sigmav_DHe3_points, false},
};
constexpr std::size_t Max_points = 30;
static_assert(std::size(Sigma_DD_points) <= Max_points);

struct Loglog_table {
    std::array<Loglog_segment, Max_points - 1> seg{};
    std::once_flag once;
    std::atomic<bool> Built{false};
};
Loglog_table Built_tables[std::size(Reaction_tables)];

const Reaction_table& Description(Table_id id) { return Reaction_tables[static_cast<std::size_t>(id)]; }
int Table_points_of(Table_id id) { return static_cast<int>(Description(id).points.size()); }

// Builds the segments from the points. A ratio of two points is divided in
// extended precision and rounded to single before its logarithm; the slope is
// the quotient of the two logarithms, rounded to single (to double first when
// the points are double precision).
void Build(Loglog_table& t, const Reaction_table& d) {
    const std::span<const Point> pts = d.points;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        float qy = To_float(static_cast<ext>(pts[i + 1].y) / static_cast<ext>(pts[i].y));
        float ly = Log10_bounded(qy);
        float qx = To_float(static_cast<ext>(pts[i + 1].x) / static_cast<ext>(pts[i].x));
        float lx = Log10_bounded(qx);
        ext q = static_cast<ext>(ly) / static_cast<ext>(lx);
        float slope;
        if (d.double_precision)
            slope = To_float(static_cast<ext>(To_double(q)));
        else
            slope = To_float(q);
        t.seg[i] = Loglog_segment{To_float(static_cast<ext>(pts[i].y)),
                                  To_float(static_cast<ext>(pts[i].x)), slope};
    }
    t.Built.store(true, std::memory_order_release);
}

Loglog_table& Ensure_built(Table_id id) {
    Loglog_table& t = Built_tables[static_cast<std::size_t>(id)];
    if (!t.Built.load(std::memory_order_acquire))
        std::call_once(t.once, [&] { Build(t, Description(id)); });
    return t;
}

// y0 * (E / x0)^slope on the segment that serves E, in extended precision.
ext Evaluate(Table_id id, double E) {
    const Loglog_table& t = Ensure_built(id);
    const std::size_t n = Description(id).points.size();
    const Loglog_segment* s = &t.seg[n - 2];
    for (std::size_t i = 0; i + 2 < n; ++i) {
        if (static_cast<ext>(E) < static_cast<ext>(t.seg[i + 1].x0)) {
            s = &t.seg[i];
            break;
        }
    }
    ext base = static_cast<ext>(E) / static_cast<ext>(s->x0);
    return static_cast<ext>(s->y0) * Power(base, static_cast<ext>(s->slope));
}

// Index of the 1-based point i, checked.
std::size_t Index(Table_id id, int i) {
    if (i < 1 || i > Table_points_of(id)) throw std::out_of_range("table point");
    return static_cast<std::size_t>(i - 1);
}

// A single-precision table's value.
double Single(ext v) { return static_cast<double>(To_float(v)); }

}  // namespace

double Sigma_DD(double E) { return To_double(Evaluate(Table_id::Sigma_DD, E)); }
double Sigmav_DD(double E) { return Single(Evaluate(Table_id::Sigmav_DD, E)); }
double Sigmav_DT(double E) { return Single(Evaluate(Table_id::Sigmav_DT, E)); }
double Sigmav_DHe3(double E) { return Single(Evaluate(Table_id::Sigmav_DHe3, E)); }

bool Table_built(Table_id id) { return Built_tables[static_cast<std::size_t>(id)].Built.load(); }

int Table_points(Table_id id) { return static_cast<int>(Description(id).points.size()); }

double Table_point_x(Table_id id, int i) { return Description(id).points[Index(id, i)].x; }

double Table_point_y(Table_id id, int i) { return Description(id).points[Index(id, i)].y; }

Loglog_segment Table_segment(Table_id id, int i) {
    const Loglog_table& t = Ensure_built(id);
    if (i < 1 || i >= Table_points(id)) throw std::out_of_range("Table_segment");
    return t.seg[static_cast<std::size_t>(i - 1)];
}

}  // namespace zantroc
