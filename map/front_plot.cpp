// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/front_plot.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "map/plot_file.h"
#include "map/plot_style.h"

namespace zantroc {

namespace {

const QColor Cloud_colour(0xb4, 0xb4, 0xb4);
const QColor Front_colour(0x1f, 0x77, 0xb4);

// The series' styles, when the configuration or the scaling is varied:
// the front's points in the series' colour and marker, the other points in
// a light tint of its colour, the front's line in a dark grey between them.
struct Series_style {
    QColor colour;
    QCPScatterStyle::ScatterShape marker;
};
const Series_style Series_styles[] = {
    {QColor(0x1f, 0x77, 0xb4), QCPScatterStyle::ssDisc},     {QColor(0xd6, 0x27, 0x28), QCPScatterStyle::ssSquare},
    {QColor(0x2c, 0xa0, 0x2c), QCPScatterStyle::ssTriangle}, {QColor(0xff, 0x7f, 0x0e), QCPScatterStyle::ssDiamond},
    {QColor(0x94, 0x67, 0xbd), QCPScatterStyle::ssTriangleInverted}, {QColor(0x8c, 0x56, 0x4b), QCPScatterStyle::ssCrossSquare}};
static_assert(std::size(Series_styles) >= Front_plot_series_limit);
const QColor Series_line_colour(0x40, 0x40, 0x40);

QColor Tint(const QColor& c) {
    auto mix = [](int v) { return v + (255 - v) * 55 / 100; };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

// A series' marker as the picture draws it, filled unless it is a line.
QCPScatterStyle Series_mark(std::size_t k, const QColor& colour, double size) {
    const QCPScatterStyle::ScatterShape shape = Series_styles[k].marker;
    const bool filled = shape == QCPScatterStyle::ssDisc || shape == QCPScatterStyle::ssSquare ||
                        shape == QCPScatterStyle::ssTriangle || shape == QCPScatterStyle::ssDiamond ||
                        shape == QCPScatterStyle::ssTriangleInverted;
    return QCPScatterStyle(shape, QPen(colour, 1.2), filled ? QBrush(colour) : QBrush(Qt::NoBrush), size);
}

constexpr double Cloud_mark_size = 4;
constexpr double Knee_ring_size = 17;

// At most this many front points are labelled, the knee and the ends first.
constexpr std::size_t Most_labels = 7;
// A label's gap from its point, in pixels.
constexpr int Label_gap = 8;

// The room kept beyond the points on each side of an axis, as a share of
// its span: more on the side where the front is better, where its labels
// go (no point lies beyond the front on that side).
constexpr double Pad_share = 0.04, Label_pad_share = 0.14;

// Sets the range of `axis` over lo..hi with the pads, on its scale.
void Set_range(QCPAxis* axis, double lo, double hi, bool log, double low_pad, double high_pad) {
    if (!(lo <= hi)) lo = 0, hi = 1;
    if (log) {
        axis->setScaleType(QCPAxis::stLogarithmic);
        axis->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
        axis->setNumberFormat("gb");
        const double decades = std::log10(hi / lo);
        axis->setRange(lo / std::pow(10.0, low_pad * decades), hi * std::pow(10.0, high_pad * decades));
        return;
    }
    const double size = hi > lo ? hi - lo : (hi != 0 ? std::abs(hi) : 1.0);
    axis->setRange(lo - low_pad * size, hi + high_pad * size);
    axis->setNumberFormat("gb");
}

QString With_unit(double v, const std::string& unit) {
    return Plot_number(v) + (unit.empty() ? "" : " " + QString::fromStdString(unit));
}

const QFont& Label_font() {
    static const QFont font(Plot_font().family(), Plot_font().pointSize() - 1);
    return font;
}

const QMargins Label_padding(3, 1, 3, 1);

// The front points to label, best first: the knee, the two ends, then the
// points nearest the middle of the front's length in pixels, its quarters,
// its eighths.
std::vector<std::size_t> Label_candidates(const std::vector<QPointF>& at, std::size_t knee) {
    std::vector<std::size_t> order{knee, 0, at.size() - 1};
    std::vector<double> along(at.size(), 0);
    for (std::size_t k = 1; k < at.size(); ++k) along[k] = along[k - 1] + QLineF(at[k - 1], at[k]).length();
    for (int parts = 2; parts <= 8; parts *= 2)
        for (int i = 1; i < parts; i += 2) {
            const double target = along.back() * i / parts;
            std::size_t best = 0;
            for (std::size_t k = 1; k < at.size(); ++k)
                if (std::abs(along[k] - target) < std::abs(along[best] - target)) best = k;
            order.push_back(best);
        }
    std::vector<std::size_t> unique;
    for (std::size_t k : order)
        if (std::find(unique.begin(), unique.end(), k) == unique.end()) unique.push_back(k);
    return unique;
}

// Labels a few front points with their settings' values, on the side of the
// front that no point reaches, each where it overlaps no other label, no
// front point and no edge of the axes.
void Label_front(QCustomPlot& plot, QCPAxisRect& rect, const Front_plot& f) {
    if (f.front.empty() || f.labelled.empty()) return;
    QCPAxis* xa = rect.axis(QCPAxis::atBottom);
    QCPAxis* ya = rect.axis(QCPAxis::atLeft);
    std::vector<QPointF> at;
    for (const Front_plot_point& p : f.front) at.emplace_back(xa->coordToPixel(p.x), ya->coordToPixel(p.y));
    const QRectF inside = QRectF(rect.rect()).adjusted(2, 2, -2, -2);
    const QFontMetrics metrics(Label_font());
    // Towards the better values: right when x is maximised, up (less pixel
    // y) when y is.
    const double sx = f.maximize_x ? 1 : -1, sy = f.maximize_y ? -1 : 1;
    std::vector<QRectF> placed;
    std::size_t labelled = 0;
    for (std::size_t k : Label_candidates(at, f.knee)) {
        if (labelled == Most_labels) break;
        if (f.front_labels[k].empty()) continue;
        const QString text = QString::fromStdString(f.labelled + "=" + f.front_labels[k]);
        const QSizeF size = QSizeF(metrics.boundingRect(text).size()) +
                            QSizeF(Label_padding.left() + Label_padding.right() + 2,
                                   Label_padding.top() + Label_padding.bottom() + 2);
        // Diagonally away, then straight across on either axis.
        const QPointF offsets[] = {{sx * Label_gap, sy * Label_gap},
                                   {sx * Label_gap, -size.height() / 2 * sy},
                                   {-size.width() / 2 * sx, sy * Label_gap}};
        for (const QPointF& o : offsets) {
            // The corner at `at[k] + o`, the box towards the better side.
            const QPointF corner = at[k] + o;
            const QRectF box(sx > 0 ? corner.x() : corner.x() - size.width(),
                             sy > 0 ? corner.y() : corner.y() - size.height(), size.width(), size.height());
            if (!inside.contains(box)) continue;
            const QRectF clear = box.adjusted(-3, -3, 3, 3);
            if (std::any_of(placed.begin(), placed.end(), [&](const QRectF& r) { return r.intersects(clear); })) continue;
            if (std::any_of(at.begin(), at.end(), [&](const QPointF& p) { return clear.contains(p); })) continue;
            auto* label = new QCPItemText(&plot);
            label->setClipToAxisRect(true);
            label->setClipAxisRect(&rect);
            label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setText(text);
            label->setFont(Label_font());
            label->setColor(Qt::black);
            label->setBrush(QBrush(QColor(255, 255, 255, 225)));
            label->setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
            label->setPadding(Label_padding);
            label->setProperty("front point", QVariant::fromValue(static_cast<qulonglong>(k)));
            // Through an anchor at the point, so that the box keeps its place
            // when the plot is drawn again at its size.
            auto* tip = new QCPItemTracer(&plot);
            tip->setClipAxisRect(&rect);
            tip->position->setAxes(xa, ya);
            tip->position->setCoords(f.front[k].x, f.front[k].y);
            tip->setStyle(QCPItemTracer::tsNone);
            label->position->setParentAnchor(tip->position);
            label->position->setType(QCPItemPosition::ptAbsolute);
            label->position->setCoords(box.left() - at[k].x(), box.top() - at[k].y());
            placed.push_back(box);
            ++labelled;
            break;
        }
    }
}


// The axes of `rect` over `region`, labelled, with the pads: `label_pad` on
// the sides where the front is better.
void Set_axes(QCPAxisRect& rect, const Front_plot& f, const Front_plot_region& region, double label_pad,
              const QString& top) {
    QCPAxis* x = rect.axis(QCPAxis::atBottom);
    QCPAxis* y = rect.axis(QCPAxis::atLeft);
    x->setLabel(QString::fromStdString(f.x_label));
    y->setLabel(QString::fromStdString(f.y_label));
    for (QCPAxis* a : {x, y}) {
        a->setLabelFont(Plot_font());
        a->setTickLabelFont(Plot_font());
    }
    Set_range(x, region.x_lo, region.x_hi, region.log_x, f.maximize_x ? Pad_share : label_pad,
              f.maximize_x ? label_pad : Pad_share);
    Set_range(y, region.y_lo, region.y_hi, region.log_y, f.maximize_y ? Pad_share : label_pad,
              f.maximize_y ? label_pad : Pad_share);
    if (top.isEmpty()) return;
    QCPAxis* t = rect.axis(QCPAxis::atTop);
    t->setVisible(true);
    t->setTickLabels(false);
    t->setTicks(false);
    t->setLabel(top);
    t->setLabelFont(Plot_font());
}

// The cloud, the front over it and the knee's ring on the axes of `rect`,
// their plottables named with `prefix`.
void Draw_points(QCustomPlot& plot, QCPAxisRect& rect, const Front_plot& f, const QString& prefix, double scale) {
    QCPAxis* x = rect.axis(QCPAxis::atBottom);
    QCPAxis* y = rect.axis(QCPAxis::atLeft);
    const std::size_t series = f.series.size();
    // The cloud, one graph a series ("cloud", or "cloud WR, Bohm" ...).
    for (std::size_t s = 0; s < std::max<std::size_t>(series, 1); ++s) {
        auto* cloud = plot.addGraph(x, y);
        cloud->setObjectName(prefix + "cloud" + (series ? " " + QString::fromStdString(f.series[s]) : QString()));
        cloud->setLineStyle(QCPGraph::lsNone);
        cloud->setScatterStyle(series ? Series_mark(s, Tint(Series_styles[s].colour), Cloud_mark_size * scale + 1)
                                      : QCPScatterStyle(QCPScatterStyle::ssDisc, Cloud_colour, Cloud_mark_size * scale));
        QVector<double> cx, cy;
        for (const Front_plot_point& p : f.cloud)
            if (!series || p.series == s) cx.push_back(p.x), cy.push_back(p.y);
        cloud->setData(cx, cy);
    }
    // The front in its own order: a curve, not a graph, which would sort it
    // by x; its points marked by series over it.
    auto* line = new QCPCurve(x, y);
    line->setObjectName(prefix + "front");
    line->setPen(QPen(series ? Series_line_colour : Front_colour, (series ? 1.2 : 2) * scale));
    line->setScatterStyle(series ? QCPScatterStyle(QCPScatterStyle::ssNone)
                                 : QCPScatterStyle(QCPScatterStyle::ssDisc, Front_colour, Curve_marker_size * scale));
    for (std::size_t k = 0; k < f.front.size(); ++k)
        line->addData(static_cast<double>(k), f.front[k].x, f.front[k].y);
    for (std::size_t s = 0; s < series; ++s) {
        auto* marks = plot.addGraph(x, y);
        marks->setObjectName(prefix + "front " + QString::fromStdString(f.series[s]));
        marks->setLineStyle(QCPGraph::lsNone);
        marks->setScatterStyle(Series_mark(s, Series_styles[s].colour, (Curve_marker_size + 1) * scale));
        for (const Front_plot_point& p : f.front)
            if (p.series == s) marks->addData(p.x, p.y);
    }
    auto* knee = plot.addGraph(x, y);
    knee->setObjectName(prefix + "knee");
    knee->setLineStyle(QCPGraph::lsNone);
    knee->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::black, 2.5 * scale), Qt::NoBrush,
                                          Knee_ring_size * scale));
    if (f.knee < f.front.size()) knee->addData(f.front[f.knee].x, f.front[f.knee].y);
}

}  // namespace

void Draw_front_plot(QCustomPlot& plot, const Front_plot& f) {
    const QString x_name = QString::fromStdString(f.x_name), y_name = QString::fromStdString(f.y_name);
    const int first_row =
        Begin_plot(plot, "The front of " + y_name + " against " + x_name + ": the points no other point beats on both",
                   QString::fromStdString(f.title), Front_plot_width);
    const bool apart = !(f.near == f.whole);
    auto* body = new QCPLayoutGrid;
    plot.plotLayout()->addElement(first_row, 0, body);
    auto* rect = new QCPAxisRect(&plot);
    rect->setObjectName("front");
    body->addElement(0, 0, rect);
    QCPAxisRect* whole = nullptr;
    if (apart) {
        whole = new QCPAxisRect(&plot);
        whole->setObjectName("whole");
        body->addElement(0, 1, whole);
        body->setColumnStretchFactor(0, 1.8);
        body->setColumnStretchFactor(1, 1);
    }
    Set_axes(*rect, f, f.near, Label_pad_share, apart ? "the front and the points just behind it" : "");
    Draw_points(plot, *rect, f, "", 1);
    if (whole) {
        Set_axes(*whole, f, f.whole, Pad_share, "every point that counts");
        Draw_points(plot, *whole, f, "whole ", 0.6);
        QCPAxis* x = rect->axis(QCPAxis::atBottom);
        QCPAxis* y = rect->axis(QCPAxis::atLeft);
        auto* box = new QCPItemRect(&plot);
        box->setObjectName("the left panel");
        box->setClipAxisRect(whole);
        box->topLeft->setAxes(whole->axis(QCPAxis::atBottom), whole->axis(QCPAxis::atLeft));
        box->bottomRight->setAxes(whole->axis(QCPAxis::atBottom), whole->axis(QCPAxis::atLeft));
        box->topLeft->setCoords(x->range().lower, y->range().upper);
        box->bottomRight->setCoords(x->range().upper, y->range().lower);
        box->setPen(QPen(Qt::black, 1.2));
        auto* tops = new QCPMarginGroup(&plot);
        rect->setMarginGroup(QCP::msTop | QCP::msBottom, tops);
        whole->setMarginGroup(QCP::msTop | QCP::msBottom, tops);
    }
    for (int k = 0; k < plot.plottableCount(); ++k) plot.plottable(k)->removeFromLegend();

    const QString points = f.front.size() == 1 ? "1 point" : QString::number(f.front.size()) + " points";
    const bool series = !f.series.empty();
    QString others = "the other points that count, " + QString::number(f.cloud_count);
    if (f.cloud.size() < f.cloud_count) others += " (" + QString::number(f.cloud.size()) + " drawn, one a cell of the plot)";
    if (!series) {
        Add_legend_entry(plot, "the front, " + points, Legend_icon::Of_curve(Front_colour, QCPScatterStyle::ssDisc, Qt::SolidLine));
        Add_legend_entry(plot, others, Legend_icon::Of_mark(QCPScatterStyle(QCPScatterStyle::ssDisc, Cloud_colour, 6)));
    } else {
        // The front's line, then each series: its mark on the front, and
        // its tint for the others.
        Add_legend_entry(plot, "the front, " + points + ", marked by configuration and scaling",
                         Legend_icon::Of_curve(Series_line_colour, QCPScatterStyle::ssNone, Qt::SolidLine));
        Add_legend_entry(plot, others + ", in a light tint of their combination's colour");
        for (std::size_t s = 0; s < f.series.size(); ++s) {
            std::size_t on = 0, drawn = 0;
            for (const Front_plot_point& p : f.front) on += p.series == s;
            for (const Front_plot_point& p : f.cloud) drawn += p.series == s;
            if (on + drawn == 0) continue;  // none of its points counts
            const QString text = QString::fromStdString(f.series[s]) + ": " + QString::number(on) + " on the front";
            Add_legend_entry(plot, text, Legend_icon::Of_mark(Series_mark(s, Series_styles[s].colour, Curve_marker_size + 1)));
        }
    }
    if (f.knee < f.front.size()) {
        const Front_plot_point& k = f.front[f.knee];
        QString text = "the knee, farthest from the line through the front's ends: " + y_name + " " +
                       With_unit(k.y, f.y_unit) + " at " + x_name + " " + With_unit(k.x, f.x_unit);
        if (!f.labelled.empty() && !f.front_labels[f.knee].empty())
            text += ", " + QString::fromStdString(f.labelled + "=" + f.front_labels[f.knee]);
        if (series && k.series < f.series.size()) text += ", " + QString::fromStdString(f.series[k.series]);
        Add_legend_entry(plot, text, Legend_icon::Of_mark(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::black, 2.5),
                                                                          Qt::NoBrush, Knee_ring_size)));
    }
    if (whole)
        Add_legend_entry(plot, "the part shown on the left",
                         Legend_icon::Of_mark(QCPScatterStyle(QCPScatterStyle::ssSquare, QPen(Qt::black, 1.2), Qt::NoBrush, 12)));
    Arrange_legend(plot, Front_plot_width);
    // Laid out at the picture's size (a plot not shown has none of its
    // own), so that the labels can be placed in pixels.
    plot.setViewport(QRect(0, 0, Front_plot_width, Front_plot_height));
    plot.replot(QCustomPlot::rpImmediateRefresh);
    Label_front(plot, *rect, f);
    plot.replot(QCustomPlot::rpImmediateRefresh);
}

std::vector<Front_plot_label> Front_plot_labels(QCustomPlot& plot) {
    std::vector<Front_plot_label> labels;
    for (int k = 0; k < plot.itemCount(); ++k) {
        auto* text = dynamic_cast<QCPItemText*>(plot.item(k));
        if (!text || !text->property("front point").isValid()) continue;
        const QPointF tl = text->topLeft->pixelPosition(), br = text->bottomRight->pixelPosition();
        labels.push_back({static_cast<std::size_t>(text->property("front point").toULongLong()),
                          text->text().toStdString(), static_cast<int>(std::floor(tl.x())),
                          static_cast<int>(std::floor(tl.y())), static_cast<int>(std::ceil(br.x())),
                          static_cast<int>(std::ceil(br.y()))});
    }
    return labels;
}

bool Write_front_plot_file(const Front_plot& front, const std::string& path, Q_map_format format,
                           std::string& error) {
    return Write_plot_file(
        Front_plot_width, Front_plot_height, [&](QCustomPlot& plot) { Draw_front_plot(plot, front); }, path, format,
        error);
}

}  // namespace zantroc
