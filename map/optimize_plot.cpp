// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/optimize_plot.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "map/plot_file.h"
#include "map/plot_style.h"

namespace zantroc {

namespace {

// The colours of the points: this many steps of the gradient, one graph each.
constexpr int Colour_steps = 48;

const QColor Not_counted_colour(0xa0, 0xa0, 0xa0);

// A region that counts of at most this share of the area of the points
// evaluated is shown in the larger panel, and the whole plane beside it.
constexpr double Zoom_share = 0.5;

// Widens a range by 4 % of its span on each side: 10 to 20 becomes 9.6 to 20.4. A single value has
// no span, so 40 becomes 38 to 42, and 0 becomes -1 to 1. The negated test also catches NaN and
// the inverted infinities left when no value was seen; both give 0 to 1.
QCPRange Padded(double lo, double hi) {
    if (!(lo <= hi)) return QCPRange(0, 1);
    const double pad = hi > lo ? 0.04 * (hi - lo) : (hi != 0 ? 0.05 * std::abs(hi) : 1.0);
    return QCPRange(lo - pad, hi + pad);
}

// The smallest gap between two distinct values: the lattice's step along
// that axis (0 when all are one).
double Step_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    double step = 0;
    for (std::size_t k = 1; k < v.size(); ++k)
        if (v[k] > v[k - 1] && (step == 0 || v[k] - v[k - 1] < step)) step = v[k] - v[k - 1];
    return step;
}

void Include(Optimize_plot_region& r, const Optimize_plot_point& p) {
    r.nD_lo = std::min(r.nD_lo, p.nD), r.nD_hi = std::max(r.nD_hi, p.nD);
    r.E_lo = std::min(r.E_lo, p.E_inj_keV), r.E_hi = std::max(r.E_hi, p.E_inj_keV);
}

Optimize_plot_region Nothing() {
    const double inf = std::numeric_limits<double>::infinity();
    return {inf, -inf, inf, -inf};
}

// The points of the plane on `x` and `y`: those that do not count as grey
// crosses, the others as discs coloured by their value on `gradient` over
// [lo, hi], the optimum ringed.
void Draw_points(QCustomPlot& plot, const Optimize_plot& s, QCPAxis* x, QCPAxis* y, QCPColorGradient gradient,
                 double lo, double hi, double size) {
    auto* grey = plot.addGraph(x, y);
    grey->setLineStyle(QCPGraph::lsNone);
    grey->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, Not_counted_colour, size - 1));
    std::vector<QCPGraph*> steps;
    for (int k = 0; k < Colour_steps; ++k) {
        auto* g = plot.addGraph(x, y);
        g->setLineStyle(QCPGraph::lsNone);
        const QColor c = QColor::fromRgb(gradient.color((k + 0.5) / Colour_steps, QCPRange(0, 1)));
        g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, c, size));
        steps.push_back(g);
    }
    for (const Optimize_plot_point& p : s.points) {
        if (!p.counts) {
            grey->addData(p.nD, p.E_inj_keV);
            continue;
        }
        const int k = std::clamp(static_cast<int>((p.value - lo) / (hi - lo) * Colour_steps), 0, Colour_steps - 1);
        steps[static_cast<std::size_t>(k)]->addData(p.nD, p.E_inj_keV);
    }
    auto* ring = plot.addGraph(x, y);
    ring->setLineStyle(QCPGraph::lsNone);
    ring->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::black, 2.5), Qt::NoBrush, 2.5 * size));
    ring->addData(s.optimum.nD, s.optimum.E_inj_keV);
    for (int k = 0; k < plot.graphCount(); ++k) plot.graph(k)->removeFromLegend();
}

void Label_axes(QCPAxisRect* rect, const QString& x, const QString& y, const QString& top) {
    rect->axis(QCPAxis::atBottom)->setLabel(x);
    rect->axis(QCPAxis::atLeft)->setLabel(y);
    QCPAxis* t = rect->axis(QCPAxis::atTop);
    t->setVisible(true);
    t->setTickLabels(false);
    t->setTicks(false);
    t->setLabel(top);
    for (QCPAxis* a : {rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft), t}) {
        a->setLabelFont(Plot_font());
        a->setTickLabelFont(Plot_font());
    }
}

}  // namespace

bool Optimize_plot_region::Contains(double nD, double E_inj_keV) const {
    return nD_lo <= nD && nD <= nD_hi && E_lo <= E_inj_keV && E_inj_keV <= E_hi;
}

Optimize_plot_region Optimize_plot_extent(const Optimize_plot& s) {
    Optimize_plot_region r = Nothing();
    for (const Optimize_plot_point& p : s.points) Include(r, p);
    Include(r, s.optimum);
    return r;
}

Optimize_plot_region Optimize_plot_zoom(const Optimize_plot& s) {
    const Optimize_plot_region all = Optimize_plot_extent(s);
    Optimize_plot_region r = Nothing();
    std::vector<double> nD, E;
    for (const Optimize_plot_point& p : s.points) {
        nD.push_back(p.nD), E.push_back(p.E_inj_keV);
        if (p.counts) Include(r, p);
    }
    if (!(r.nD_lo <= r.nD_hi)) return all;  // none counts
    Include(r, s.optimum);
    // A step of the lattice around, so that the points next to those that
    // count show why they do not; within the points evaluated.
    const double dn = Step_of(std::move(nD)), de = Step_of(std::move(E));
    r.nD_lo = std::max(all.nD_lo, r.nD_lo - dn), r.nD_hi = std::min(all.nD_hi, r.nD_hi + dn);
    r.E_lo = std::max(all.E_lo, r.E_lo - de), r.E_hi = std::min(all.E_hi, r.E_hi + de);
    // Not worth a second panel unless it is markedly smaller (along an axis
    // of one value the share is 1).
    auto share = [](double part, double whole) { return whole > 0 ? part / whole : 1.0; };
    const double area = share(r.nD_hi - r.nD_lo, all.nD_hi - all.nD_lo) * share(r.E_hi - r.E_lo, all.E_hi - all.E_lo);
    return area <= Zoom_share ? r : all;
}

void Draw_optimize_plot(QCustomPlot& plot, const Optimize_plot& s) {
    const int first_row = Begin_plot(plot, "Points evaluated by the search, and its best value",
                                     QString::fromStdString(s.title), Optimize_plot_width);
    const Optimize_plot_region all = Optimize_plot_extent(s);
    const Optimize_plot_region zoom = Optimize_plot_zoom(s);
    const bool zoomed = !(zoom == all);
    const QString plane = QString::fromStdString(s.plane);

    // The body: on the left the points where they count (all of them when
    // they count over most of the plane), the colour bar under them; on the
    // right the whole plane when the left shows a part, over the best value
    // as the search went.
    auto* body = new QCPLayoutGrid;
    plot.plotLayout()->addElement(first_row, 0, body);
    auto* left = new QCPLayoutGrid;
    auto* right = new QCPLayoutGrid;
    body->addElement(0, 0, left);
    body->addElement(0, 1, right);
    body->setColumnStretchFactor(0, 1.3);
    body->setColumnStretchFactor(1, 1);
    auto* near = new QCPAxisRect(&plot);
    near->setObjectName("points");
    left->addElement(0, 0, near);
    QCPAxisRect* whole = nullptr;
    if (zoomed) {
        whole = new QCPAxisRect(&plot);
        whole->setObjectName("whole plane");
        right->addElement(0, 0, whole);
    }
    auto* history = new QCPAxisRect(&plot);
    history->setObjectName("history");
    right->addElement(zoomed ? 1 : 0, 0, history);

    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Optimize_plot_point& p : s.points)
        if (p.counts) lo = std::min(lo, p.value), hi = std::max(hi, p.value);
    if (!(lo <= hi)) lo = 0, hi = 1;
    const Colour_range colours = Colour_range_of(lo, hi);
    const QCPColorGradient& gradient = colours.gradient;
    lo = colours.range.lower, hi = colours.range.upper;
    QCPColorScale* bar = Add_colour_bar(plot, *left, 1, 0, *near, gradient,
                                        QString::fromStdString(s.objective) + " of the points that count");
    Set_colour_range(*bar, colours);

    // The points, where they count.
    QCPAxis* x = near->axis(QCPAxis::atBottom);
    QCPAxis* y = near->axis(QCPAxis::atLeft);
    Draw_points(plot, s, x, y, gradient, lo, hi, 6);
    x->setRange(Padded(zoom.nD_lo, zoom.nD_hi));
    y->setRange(Padded(zoom.E_lo, zoom.E_hi));
    Label_axes(near, "nD (m^-3)", "E_inj (keV)",
               (zoomed ? "where the points count, at the optimum's other settings: "
                       : "the points at the optimum's other settings: ") +
                   plane);
    x->setNumberFormat("gb");
    Add_point_label(plot, *near, s.optimum.nD, s.optimum.E_inj_keV,
                    "optimum " + Plot_number(s.optimum.value) +
                        (s.unit.empty() ? QString() : " " + QString::fromStdString(s.unit)) +
                        (s.note.empty() ? QString() : "\n" + QString::fromStdString(s.note)));

    // The whole plane, the part on the left boxed.
    if (whole) {
        QCPAxis* wx = whole->axis(QCPAxis::atBottom);
        QCPAxis* wy = whole->axis(QCPAxis::atLeft);
        Draw_points(plot, s, wx, wy, gradient, lo, hi, 4);
        wx->setRange(Padded(all.nD_lo, all.nD_hi));
        wy->setRange(Padded(all.E_lo, all.E_hi));
        wx->setNumberFormat("gb");
        Label_axes(whole, "nD (m^-3)", "E_inj (keV)", "every point evaluated at those settings");
        auto* box = new QCPItemRect(&plot);
        box->setObjectName("the left panel");
        box->setClipAxisRect(whole);
        box->topLeft->setAxes(wx, wy);
        box->bottomRight->setAxes(wx, wy);
        box->topLeft->setCoords(x->range().lower, y->range().upper);
        box->bottomRight->setCoords(x->range().upper, y->range().lower);
        box->setPen(QPen(Qt::black, 1.2));
    }

    // The best value against the points evaluated.
    QCPAxis* hx = history->axis(QCPAxis::atBottom);
    QCPAxis* hy = history->axis(QCPAxis::atLeft);
    auto* best = plot.addGraph(hx, hy);
    best->removeFromLegend();
    best->setLineStyle(QCPGraph::lsStepLeft);
    best->setPen(QPen(QColor(0x1f, 0x77, 0xb4), 2));
    double blo = std::numeric_limits<double>::infinity(), bhi = -blo;
    const bool thinned = !s.best_at.empty();
    for (std::size_t k = 0; k < s.best.size(); ++k) {
        best->addData(thinned ? s.best_at[k] : static_cast<double>(s.first_counted + k + 1), s.best[k]);
        blo = std::min(blo, s.best[k]), bhi = std::max(bhi, s.best[k]);
    }
    const double last = thinned ? s.best_at.back() : static_cast<double>(s.first_counted + s.best.size());
    hx->setRange(0, last * 1.02 + 1);
    hy->setRange(Padded(blo, bhi));
    Label_axes(history, "points evaluated", QString::fromStdString("best " + s.objective),
               "the best point that counts, as the search goes");

    // The panels' frames level with each other and their left edges in line.
    auto* tops = new QCPMarginGroup(&plot);
    near->setMarginGroup(QCP::msTop, tops);
    (whole ? whole : history)->setMarginGroup(QCP::msTop, tops);
    if (whole) {
        auto* lefts = new QCPMarginGroup(&plot);
        whole->setMarginGroup(QCP::msLeft | QCP::msRight, lefts);
        history->setMarginGroup(QCP::msLeft | QCP::msRight, lefts);
    }

    Add_legend_entry(plot, "does not count (not solved, over a limit, Q not above 0, or short of a requirement)",
                     Legend_icon::Of_mark(QCPScatterStyle(QCPScatterStyle::ssCross, Not_counted_colour, 6)));
    Add_legend_entry(plot, "the optimum",
                     Legend_icon::Of_mark(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::black, 2.5), Qt::NoBrush, 14)));
    if (whole)
        Add_legend_entry(plot, "the part of the plane shown on the left",
                         Legend_icon::Of_mark(QCPScatterStyle(QCPScatterStyle::ssSquare, QPen(Qt::black, 1.2), Qt::NoBrush, 12)));
    Arrange_legend(plot, Optimize_plot_width);
    plot.replot();
}

bool Write_optimize_plot_file(const Optimize_plot& search, const std::string& path, Q_map_format format,
                              std::string& error) {
    // Capturing `search` by reference is enough, since the callback is run before Write_plot_file
    // returns.
    return Write_plot_file(
        Optimize_plot_width, Optimize_plot_height, [&](QCustomPlot& plot) { Draw_optimize_plot(plot, search); }, path,
        format, error);
}

}  // namespace zantroc
