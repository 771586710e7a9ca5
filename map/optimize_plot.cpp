/*
 * Lays out one QCustomPlot as two title rows above a row of three cells: the plane of points, its
 * colour scale and the history of the best value. The points are sorted into a fixed set of
 * graphs, one per colour step, because a QCPGraph has a single scatter style. One value range
 * drives both the scale and the choice of step, so that a point's colour can be read off the
 * scale. Writing to a file is left to Write_plot_file, which gets the drawing as a callback.
 */
#include "map/optimize_plot.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "map/plot_file.h"

namespace zantroc {

namespace {

// The colours of the points: this many steps of the gradient, one graph each.
constexpr int Colour_steps = 48;

// Widens a range by 4 % of its span on each side: 10 to 20 becomes 9.6 to 20.4. A single value has
// no span, so 40 becomes 38 to 42, and 0 becomes -1 to 1. The negated test also catches NaN and
// the inverted infinities left when no value was seen; both give 0 to 1.
QCPRange Padded(double lo, double hi) {
    if (!(lo <= hi)) return QCPRange(0, 1);
    const double pad = hi > lo ? 0.04 * (hi - lo) : (hi != 0 ? 0.05 * std::abs(hi) : 1.0);
    return QCPRange(lo - pad, hi + pad);
}

}  // namespace

void Draw_optimize_plot(QCustomPlot& plot, const Optimize_plot& s) {
    plot.clearPlottables();
    plot.clearItems();
    // The default axis rect goes with the layout, so the graphs below name their axes explicitly.
    plot.plotLayout()->clear();
    plot.setBackground(Qt::white);
    const QFont font("Liberation Sans", 10);
    plot.plotLayout()->addElement(0, 0, new QCPTextElement(&plot, "Points evaluated by the search, and its best value",
                                                           QFont("Liberation Sans", 13, QFont::Bold)));
    plot.plotLayout()->addElement(1, 0, new QCPTextElement(&plot, QString::fromStdString(s.title), font));
    auto* row = new QCPLayoutGrid;
    plot.plotLayout()->addElement(2, 0, row);
    auto* plane = new QCPAxisRect(&plot);
    auto* scale_rect = new QCPColorScale(&plot);
    auto* history = new QCPAxisRect(&plot);
    row->addElement(0, 0, plane);
    row->addElement(0, 1, scale_rect);
    row->addElement(0, 2, history);
    row->setColumnStretchFactor(0, 1.25);
    row->setColumnStretchFactor(1, 0.01);
    row->setColumnStretchFactor(2, 1);

    // The plane: the points coloured by the objective on the gradient of the scale.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo, xlo = lo, xhi = -lo, ylo = lo, yhi = -lo;
    for (const Optimize_plot_point& p : s.points) {
        xlo = std::min(xlo, p.nD), xhi = std::max(xhi, p.nD);
        ylo = std::min(ylo, p.E_inj_keV), yhi = std::max(yhi, p.E_inj_keV);
        // Only the points that count set the colour range, while the axes cover the others too.
        if (p.counts) lo = std::min(lo, p.value), hi = std::max(hi, p.value);
    }
    if (!(lo <= hi)) lo = 0, hi = 1;
    // Gives the division by hi - lo below a width to work with: a single value of 3 is spread to
    // 2.5 to 3.5.
    if (lo == hi) lo -= 0.5, hi += 0.5;
    QCPColorGradient gradient(QCPColorGradient::gpJet);
    scale_rect->setGradient(gradient);
    scale_rect->setDataRange(QCPRange(lo, hi));
    scale_rect->setLabel(QString::fromStdString(s.objective));
    scale_rect->axis()->setLabelFont(font);
    scale_rect->axis()->setTickLabelFont(font);
    QCPAxis* x = plane->axis(QCPAxis::atBottom);
    QCPAxis* y = plane->axis(QCPAxis::atLeft);
    auto* grey = plot.addGraph(x, y);
    grey->setLineStyle(QCPGraph::lsNone);
    grey->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, QColor(0xa0, 0xa0, 0xa0), 5));
    std::vector<QCPGraph*> steps;
    for (int k = 0; k < Colour_steps; ++k) {
        auto* g = plot.addGraph(x, y);
        g->setLineStyle(QCPGraph::lsNone);
        // The colour is taken at the middle of the step: step 0 uses 0.5 / 48, about 0.0104 of the
        // gradient.
        const QColor c = QColor::fromRgb(gradient.color((k + 0.5) / Colour_steps, QCPRange(0, 1)));
        g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, c, 6));
        steps.push_back(g);
    }
    for (const Optimize_plot_point& p : s.points) {
        if (!p.counts) {
            grey->addData(p.nD, p.E_inj_keV);
            continue;
        }
        // With lo = 2 and hi = 4, a value of 3 falls in step 24. The value hi itself would give
        // 48, one past the end, and is clamped to 47.
        const int k = std::clamp(static_cast<int>((p.value - lo) / (hi - lo) * Colour_steps), 0, Colour_steps - 1);
        steps[static_cast<std::size_t>(k)]->addData(p.nD, p.E_inj_keV);
    }
    // Added after the discs, the ring is drawn on top of them.
    auto* ring = plot.addGraph(x, y);
    ring->setLineStyle(QCPGraph::lsNone);
    ring->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::black, 2.5), Qt::NoBrush, 16));
    ring->addData(s.optimum.nD, s.optimum.E_inj_keV);
    auto* label = new QCPItemText(&plot);
    label->setClipAxisRect(plane);
    label->position->setAxes(x, y);
    label->position->setCoords(s.optimum.nD, s.optimum.E_inj_keV);
    label->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // The text's lower left corner sits on the optimum; the padding moves the letters 10 pixels
    // right and up, clear of the ring, whose radius is 8.
    label->setPadding(QMargins(10, 0, 0, 10));
    label->setFont(QFont("Liberation Sans", 10, QFont::Bold));
    label->setText(QString("optimum %1").arg(s.optimum.value, 0, 'g', 4));
    // The ranges come from s.points alone, so the optimum is sure to be in view only when it is
    // one of them.
    x->setRange(Padded(xlo, xhi));
    y->setRange(Padded(ylo, yhi));
    x->setLabel("nD (m^-3)");
    y->setLabel("E_inj (keV)");
    plane->axis(QCPAxis::atTop)->setVisible(true);
    plane->axis(QCPAxis::atTop)->setTickLabels(false);
    plane->axis(QCPAxis::atTop)->setTicks(false);
    plane->axis(QCPAxis::atTop)->setLabel(QString::fromStdString("the points at the optimum's other settings: " + s.plane));
    plane->axis(QCPAxis::atTop)->setLabelFont(font);
    scale_rect->setMarginGroup(QCP::msTop | QCP::msBottom, new QCPMarginGroup(&plot));
    // One shared group gives the three cells equal top and bottom margins, so their frames line
    // up.
    auto* group = new QCPMarginGroup(&plot);
    plane->setMarginGroup(QCP::msTop | QCP::msBottom, group);
    scale_rect->setMarginGroup(QCP::msTop | QCP::msBottom, group);
    history->setMarginGroup(QCP::msTop | QCP::msBottom, group);

    // The best value against the points evaluated.
    QCPAxis* hx = history->axis(QCPAxis::atBottom);
    QCPAxis* hy = history->axis(QCPAxis::atLeft);
    auto* best = plot.addGraph(hx, hy);
    // The line stays level at the left point's value until the next point, as a best value does
    // between improvements.
    best->setLineStyle(QCPGraph::lsStepLeft);
    best->setPen(QPen(QColor(0x1f, 0x77, 0xb4), 2));
    double blo = std::numeric_limits<double>::infinity(), bhi = -blo;
    for (std::size_t k = 0; k < s.best.size(); ++k) {
        // With first_counted = 5, best[0] is drawn at 6: five evaluations had passed before there
        // was a best value.
        best->addData(static_cast<double>(s.first_counted + k + 1), s.best[k]);
        blo = std::min(blo, s.best[k]), bhi = std::max(bhi, s.best[k]);
    }
    // Five points before the first best and 100 entries end the axis at 105 * 1.02 + 1 = 108.1;
    // the + 1 keeps a width when there are none.
    hx->setRange(0, static_cast<double>(s.first_counted + s.best.size()) * 1.02 + 1);
    hy->setRange(Padded(blo, bhi));
    hx->setLabel("points evaluated");
    hy->setLabel(QString::fromStdString("best " + s.objective));
    history->axis(QCPAxis::atTop)->setVisible(true);
    history->axis(QCPAxis::atTop)->setTickLabels(false);
    history->axis(QCPAxis::atTop)->setTicks(false);
    history->axis(QCPAxis::atTop)->setLabel("the best point that counts, as the search goes");
    history->axis(QCPAxis::atTop)->setLabelFont(font);
    for (QCPAxis* a : {x, y, hx, hy}) {
        a->setLabelFont(font);
        a->setTickLabelFont(font);
    }
    // 'g' changes to exponents for large numbers and 'b' draws them as powers of ten, which keeps
    // densities in m^-3 short.
    x->setNumberFormat("gb");
    // A legend of the marks of the plane.
    auto* legend = new QCPLegend;
    // The legend gets its plot by being placed in the layout. setLayer looks the layer up by name
    // in that plot, so it has to come after this.
    plane->insetLayout()->addElement(legend, Qt::AlignTop | Qt::AlignRight);
    legend->setLayer("legend");
    legend->setFont(font);
    legend->setBrush(QColor(255, 255, 255, 220));
    grey->setName("does not count");
    ring->setName("the optimum");
    // Entries are added by hand for these two graphs; the colour steps need none, as the scale
    // explains them.
    legend->addItem(new QCPPlottableLegendItem(legend, grey));
    legend->addItem(new QCPPlottableLegendItem(legend, ring));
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
