#include "model/tables.h"

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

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

struct Point_d { double x, y; };
struct Point_f { float x, y; };

// D-D cross-section, m^2 (double-precision points).
constexpr std::array<Point_d, 30> Sigma_DD_points{{
    {5000, 1.78413e-33},   {10000, 5.5768e-32},   {15000, 2.3493e-31},   {20000, 5.3293e-31},
    {25000, 9.1292e-31},   {30000, 1.34131e-30},  {35000, 1.79417e-30},  {40000, 2.2559e-30},
    {45000, 2.7164e-30},   {50000, 3.1702e-30},   {75000, 5.2555e-30},   {100000, 7.0157e-30},
    {125000, 8.5032e-30},  {150000, 9.773e-30},   {175000, 1.08666e-29}, {200000, 1.18141e-29},
    {225000, 1.26387e-29}, {250000, 1.33587e-29}, {275000, 1.39886e-29}, {300000, 1.45407e-29},
    {325000, 1.5025e-29},  {350000, 1.54503e-29}, {375000, 1.58237e-29}, {400000, 1.61519e-29},
    {425000, 1.644e-29},   {450000, 1.66932e-29}, {500000, 1.71102e-29}, {600000, 1.7698e-29},
    {750000, 1.83386e-29}, {1000000, 1.90433e-29},
}};

// D-D reactivity, m^3/s (single-precision points).
constexpr std::array<Point_f, 20> Sigmav_DD_points{{
    {4500, 3.14e-26f},   {6000, 8.72e-26f},   {7500, 1.787e-25f},  {9000, 3.08e-25f},
    {10500, 4.74e-25f},  {12000, 6.75e-25f},  {13500, 9.104e-25f}, {15000, 1.175e-24f},
    {30000, 5.06e-24f},  {45000, 1.02e-23f},  {75000, 2.164e-23f}, {105000, 3.31e-23f},
    {120000, 3.86e-23f}, {150000, 4.95e-23f}, {300000, 9.61e-23f}, {450000, 1.333e-22f},
    {600000, 1.641e-22f}, {750000, 1.9e-22f}, {900000, 2.125e-22f}, {1050000, 2.31e-22f},
}};

// D-T reactivity, m^3/s.
constexpr std::array<Point_f, 20> Sigmav_DT_points{{
    {4500, 1.81e-24f},   {6000, 5.86e-24f},   {7500, 1.35e-23f},   {9000, 2.53e-23f},
    {10500, 4.14e-23f},  {12000, 6.174e-23f}, {13500, 8.574e-23f}, {15000, 1.13e-22f},
    {30000, 4.31e-22f},  {45000, 6.65e-22f},  {75000, 8.54e-22f},  {90000, 8.76e-22f},
    {120000, 8.64e-22f}, {150000, 8.24e-22f}, {300000, 6.16e-22f}, {450000, 4.9e-22f},
    {600000, 4.13e-22f}, {750000, 3.63e-22f}, {900000, 3.28e-22f}, {1050000, 3.02e-22f},
}};

// D-He3 reactivity, m^3/s.
constexpr std::array<Point_f, 12> Sigmav_DHe3_points{{
    {1500, 1.4384e-26f},  {15000, 1.4445e-25f},  {45000, 3.5652e-24f},  {75000, 1.9371e-23f},
    {105000, 4.9306e-23f}, {150000, 1.0576e-22f}, {300000, 2.2947e-22f}, {600000, 2.3118e-22f},
    {750000, 2.0642e-22f}, {1050000, 1.6129e-22f}, {1200000, 1.4326e-22f}, {1500000, 1.1503e-22f},
}};

template <std::size_t N>
struct Loglog_table {
    std::array<Loglog_segment, N - 1> seg{};
    std::once_flag once;
    std::atomic<bool> Built{false};
};

Loglog_table<30> t_Sigma_DD;
Loglog_table<20> t_Sigmav_DD;
Loglog_table<20> t_Sigmav_DT;
Loglog_table<12> t_Sigmav_DHe3;

// Builds the segments from the points. A ratio of two points is divided in
// extended precision and rounded to single before its logarithm; the slope is
// the quotient of the two logarithms, rounded to single (to double first when
// the points are double precision).
template <std::size_t N, class P>
void Build(Loglog_table<N>& t, const std::array<P, N>& pts) {
    constexpr bool double_points = std::is_same_v<P, Point_d>;
    for (std::size_t i = 0; i + 1 < N; ++i) {
        float qy = To_float(static_cast<ext>(pts[i + 1].y) / static_cast<ext>(pts[i].y));
        float ly = Log10_bounded(qy);
        float qx = To_float(static_cast<ext>(pts[i + 1].x) / static_cast<ext>(pts[i].x));
        float lx = Log10_bounded(qx);
        ext q = static_cast<ext>(ly) / static_cast<ext>(lx);
        float slope;
        if constexpr (double_points)
            slope = To_float(static_cast<ext>(To_double(q)));
        else
            slope = To_float(q);
        t.seg[i] = Loglog_segment{To_float(static_cast<ext>(pts[i].y)),
                                  To_float(static_cast<ext>(pts[i].x)), slope};
    }
    t.Built.store(true, std::memory_order_release);
}

template <std::size_t N, class P>
void Ensure_built(Loglog_table<N>& t, const std::array<P, N>& pts) {
    if (!t.Built.load(std::memory_order_acquire))
        std::call_once(t.once, [&] { Build(t, pts); });
}

// y0 * (E / x0)^slope on the segment that serves E, in extended precision.
template <std::size_t N>
ext Evaluate(const Loglog_table<N>& t, double E) {
    const Loglog_segment* s = &t.seg[N - 2];
    for (std::size_t i = 0; i + 2 < N; ++i) {
        if (static_cast<ext>(E) < static_cast<ext>(t.seg[i + 1].x0)) {
            s = &t.seg[i];
            break;
        }
    }
    ext base = static_cast<ext>(E) / static_cast<ext>(s->x0);
    return static_cast<ext>(s->y0) * Power(base, static_cast<ext>(s->slope));
}

}  // namespace

double Sigma_DD(double E) {
    Ensure_built(t_Sigma_DD, Sigma_DD_points);
    return To_double(Evaluate(t_Sigma_DD, E));
}

double Sigmav_DD(double E) {
    Ensure_built(t_Sigmav_DD, Sigmav_DD_points);
    return static_cast<double>(To_float(Evaluate(t_Sigmav_DD, E)));
}

double Sigmav_DT(double E) {
    Ensure_built(t_Sigmav_DT, Sigmav_DT_points);
    return static_cast<double>(To_float(Evaluate(t_Sigmav_DT, E)));
}

double Sigmav_DHe3(double E) {
    Ensure_built(t_Sigmav_DHe3, Sigmav_DHe3_points);
    return static_cast<double>(To_float(Evaluate(t_Sigmav_DHe3, E)));
}

bool Table_built(Table_id id) {
    switch (id) {
    case Table_id::Sigma_DD: return t_Sigma_DD.Built.load();
    case Table_id::Sigmav_DD: return t_Sigmav_DD.Built.load();
    case Table_id::Sigmav_DT: return t_Sigmav_DT.Built.load();
    default: return t_Sigmav_DHe3.Built.load();
    }
}

int Table_points(Table_id id) {
    switch (id) {
    case Table_id::Sigma_DD: return 30;
    case Table_id::Sigmav_DD: return 20;
    case Table_id::Sigmav_DT: return 20;
    default: return 12;
    }
}

double Table_point_x(Table_id id, int i) {
    switch (id) {
    case Table_id::Sigma_DD: return Sigma_DD_points.at(i - 1).x;
    case Table_id::Sigmav_DD: return Sigmav_DD_points.at(i - 1).x;
    case Table_id::Sigmav_DT: return Sigmav_DT_points.at(i - 1).x;
    default: return Sigmav_DHe3_points.at(i - 1).x;
    }
}

double Table_point_y(Table_id id, int i) {
    switch (id) {
    case Table_id::Sigma_DD: return Sigma_DD_points.at(i - 1).y;
    case Table_id::Sigmav_DD: return Sigmav_DD_points.at(i - 1).y;
    case Table_id::Sigmav_DT: return Sigmav_DT_points.at(i - 1).y;
    default: return Sigmav_DHe3_points.at(i - 1).y;
    }
}

Loglog_segment Table_segment(Table_id id, int i) {
    switch (id) {
    case Table_id::Sigma_DD: Ensure_built(t_Sigma_DD, Sigma_DD_points); return t_Sigma_DD.seg.at(i - 1);
    case Table_id::Sigmav_DD: Ensure_built(t_Sigmav_DD, Sigmav_DD_points); return t_Sigmav_DD.seg.at(i - 1);
    case Table_id::Sigmav_DT: Ensure_built(t_Sigmav_DT, Sigmav_DT_points); return t_Sigmav_DT.seg.at(i - 1);
    default: Ensure_built(t_Sigmav_DHe3, Sigmav_DHe3_points); return t_Sigmav_DHe3.seg.at(i - 1);
    }
}

}  // namespace zantroc
