// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/uncertainty_plot.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

#include "map/plot_file.h"
#include "map/plot_style.h"

namespace zantroc {

namespace {

// Draws the spread of a design's outputs as a row of histograms, followed by a panel of
// sensitivity indices when there are any. Draw_uncertainty_plot lays out the panels and has each
// filled by a helper that sets its own axis ranges, then builds the legend by hand and replots.
// Draw_histogram passes samples that look equal at six digits on to Draw_one_value. The colours
// here are shared by the panels and the legend icons, which keeps the two in step.
const QColor Bar_colour(0x44, 0x77, 0xaa);
const QColor Quantile_colour(0x22, 0x22, 0x22);
const QColor Zero_colour(0xcc, 0x33, 0x11);
const QColor First_colour(0x44, 0x77, 0xaa);
const QColor Total_colour(0xee, 0x99, 0x33);

// Works on the bottom and left axes, the two that the panels draw against.
void Label_axes(QCPAxisRect* rect, const QString& x, const QString& y) {
    rect->axis(QCPAxis::atBottom)->setLabel(x);
    rect->axis(QCPAxis::atLeft)->setLabel(y);
    for (QCPAxis* a : {rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft)}) {
        a->setLabelFont(Plot_font());
        a->setTickLabelFont(Plot_font());
    }
}

// A vertical line at x across the axes' height.
void Vertical_line(QCustomPlot& plot, QCPAxisRect* rect, double x, const QPen& pen) {
    // The item is an infinite line through two points, so the heights 0 and 1 only make it
    // vertical and it spans whatever range y has. The clip rectangle keeps it within its own
    // panel. The plot owns the item.
    auto* line = new QCPItemStraightLine(&plot);
    line->setClipAxisRect(rect);
    line->point1->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    line->point2->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    line->point1->setCoords(x, 0);
    line->point2->setCoords(x, 1);
    line->setPen(pen);
}

// The value as the summary shows it: six significant digits.
QString Shown(double v) { return QString::asprintf("%.6g", v); }

// Every sample the same value, as far as six digits show (an output the
// parameters do not move): one bar at the value, its value the axis's one
// tick and written above it, without the quantile lines that would hide it.
void Draw_one_value(QCustomPlot& plot, QCPAxisRect* rect, const Uncertainty_histogram& h, double value) {
    QCPAxis* x = rect->axis(QCPAxis::atBottom);
    QCPAxis* y = rect->axis(QCPAxis::atLeft);
    // A twentieth of the value's magnitude, so that the bar keeps its proportions at any scale; a
    // value of 0 has no magnitude to go by and takes 1.
    const double half = value != 0 ? 0.05 * std::abs(value) : 1;  // the bar's half width
    auto* bars = new QCPBars(x, y);
    // A plottable enters the plot's legend by itself when created; the entries wanted are added in
    // Draw_uncertainty_plot.
    bars->removeFromLegend();
    bars->setWidth(2 * half);
    bars->setPen(QPen(Bar_colour.darker(130), 0.8));
    bars->setBrush(Bar_colour.lighter(140));
    const double count = static_cast<double>(h.values.size());
    bars->addData(value, count);
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    ticker->addTick(value, Shown(value));
    // For the value 20 the half width is 1 and the axis runs from 10 to 30 before padding; a zero
    // line extends it to 0 to 30.
    double x_lo = value - 10 * half, x_hi = value + 10 * half;
    if (h.zero_line) {
        x_lo = std::min(x_lo, 0.0), x_hi = std::max(x_hi, 0.0);
        // At value 0 a second tick would fall on the same position as the value's own.
        if (value != 0) ticker->addTick(0, "0");
    }
    x->setTicker(ticker);
    const double pad = 0.04 * (x_hi - x_lo);
    x->setRange(x_lo - pad, x_hi + pad);
    // The room above the bar holds the text, which stands on the bar's top.
    y->setRange(0, count * 1.15);
    auto* text = new QCPItemText(&plot);
    text->setClipAxisRect(rect);
    text->position->setAxes(x, y);
    text->position->setCoords(value, count);
    text->setPositionAlignment(Qt::AlignBottom | Qt::AlignHCenter);
    text->setFont(Plot_font());
    const std::string samples = h.values.size() == 1 ? "the one sample: " : "all " + std::to_string(h.values.size()) + " samples: ";
    text->setText(QString::fromStdString(samples) + Shown(value));
    if (h.zero_line && value != 0) Vertical_line(plot, rect, 0, QPen(Zero_colour, 2.5));
}

void Draw_histogram(QCustomPlot& plot, QCPAxisRect* rect, const Uncertainty_histogram& h) {
    QCPAxis* x = rect->axis(QCPAxis::atBottom);
    QCPAxis* y = rect->axis(QCPAxis::atLeft);
    Label_axes(rect, QString::fromStdString(h.label), "samples");
    // Without samples the panel keeps its labelled axes and nothing else; the extremes below need
    // at least one value to point to.
    if (h.values.empty()) return;
    const auto [lo_it, hi_it] = std::minmax_element(h.values.begin(), h.values.end());
    const double lo = *lo_it, hi = *hi_it;
    // Compared as text, so 1.0000001 and 1.0000002 count as one value. Binning equal samples would
    // give a width of 0 to divide by.
    if (Shown(lo) == Shown(hi)) return Draw_one_value(plot, rect, h, lo);
    const int bins = Uncertainty_bins(h.values.size());
    const double width = (hi - lo) / bins;
    std::vector<double> count(static_cast<std::size_t>(bins), 0);
    // The largest sample falls just past the last bin, and the clamp brings it back: for 100
    // samples from 0 to 10 there are 10 bins of width 1, and the sample 10 gives index 10, counted
    // in bin 9.
    for (double v : h.values)
        ++count[static_cast<std::size_t>(std::clamp(static_cast<int>((v - lo) / width), 0, bins - 1))];
    auto* bars = new QCPBars(x, y);
    bars->removeFromLegend();
    bars->setWidth(width);
    bars->setPen(QPen(Bar_colour.darker(130), 0.8));
    bars->setBrush(Bar_colour.lighter(140));
    double top = 0;
    for (int b = 0; b < bins; ++b) {
        // A bar is centred on its key, hence the half bin; the first bar then begins at lo.
        bars->addData(lo + (b + 0.5) * width, count[static_cast<std::size_t>(b)]);
        top = std::max(top, count[static_cast<std::size_t>(b)]);
    }
    // The axis reaches to the zero line when that leaves the histogram at
    // least half of it; farther off, an arrow at the edge points to it.
    const double spread = hi - lo;
    // Samples from 2 to 5 have spread 3, and 2 - 3 <= 0, so the axis is extended to 0. From 4 to 6
    // the spread is 2, and 4 - 2 > 0 leaves zero off the axis. The second half of the test does
    // the same for negative samples.
    const bool zero_in_reach = h.zero_line && lo - spread <= 0 && 0 <= hi + spread;
    double x_lo = lo, x_hi = hi;
    if (zero_in_reach) x_lo = std::min(x_lo, 0.0), x_hi = std::max(x_hi, 0.0);
    const double pad = 0.04 * (x_hi - x_lo);
    x->setRange(x_lo - pad, x_hi + pad);
    y->setRange(0, top * 1.08);
    Vertical_line(plot, rect, h.q05, QPen(Quantile_colour, 1.5, Qt::DashLine));
    Vertical_line(plot, rect, h.q50, QPen(Quantile_colour, 2));
    Vertical_line(plot, rect, h.q95, QPen(Quantile_colour, 1.5, Qt::DashLine));
    if (zero_in_reach) Vertical_line(plot, rect, 0, QPen(Zero_colour, 2.5));
    if (h.zero_line && !zero_in_reach) {
        // Zero is out of reach here, so it lies wholly to one side: to the right when even the
        // largest sample is negative, otherwise to the left.
        const bool right = hi < 0;
        auto* text = new QCPItemText(&plot);
        text->setClipAxisRect(rect);
        // Placed by fractions of the panel rather than by axis values, so the note stays in its
        // top corner whatever the ranges are.
        text->position->setType(QCPItemPosition::ptAxisRectRatio);
        text->position->setAxisRect(rect);
        text->position->setCoords(right ? 0.98 : 0.02, 0.02);
        text->setPositionAlignment(Qt::AlignTop | (right ? Qt::AlignRight : Qt::AlignLeft));
        text->setFont(Plot_font());
        text->setColor(Zero_colour);
        text->setText(right ? QString::fromUtf8("zero off the axis \u2192") : QString::fromUtf8("\u2190 zero off the axis"));
    }
}

// Parameter i stands at position i + 1 on the x axis, with its two bars side by side there and its
// name as the tick.
void Draw_indices(QCustomPlot& plot, QCPAxisRect* rect, const Uncertainty_plot& p) {
    QCPAxis* x = rect->axis(QCPAxis::atBottom);
    QCPAxis* y = rect->axis(QCPAxis::atLeft);
    Label_axes(rect, "", QString::fromStdString("Sobol' index of " + p.indices_of));
    auto* group = new QCPBarsGroup(&plot);
    auto* first = new QCPBars(x, y);
    auto* total = new QCPBars(x, y);
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    // The y axis reaches at least 1, and farther when an interval ends above it.
    double top = 1;
    for (std::size_t i = 0; i < p.indices.size(); ++i) {
        const Uncertainty_index_bar& b = p.indices[i];
        first->addData(static_cast<double>(i + 1), b.S);
        total->addData(static_cast<double>(i + 1), b.T);
        ticker->addTick(static_cast<double>(i + 1), QString::fromStdString(b.parameter));
        top = std::max({top, b.S_high, b.T_high});
    }
    for (auto [bars, colour] : {std::pair{first, First_colour}, std::pair{total, Total_colour}}) {
        bars->removeFromLegend();
        bars->setWidth(0.35);
        bars->setPen(QPen(colour.darker(130), 0.8));
        bars->setBrush(colour);
        // Both sets of bars use the same positions; the group sets them next to each other instead
        // of on top of one another.
        bars->setBarsGroup(group);
    }
    // The whiskers take their positions from the bars they are attached to and match them by
    // order, so both must run through p.indices in the same order.
    auto errors = [&](QCPBars* bars, bool total_index) {
        auto* e = new QCPErrorBars(x, y);
        e->removeFromLegend();
        e->setDataPlottable(bars);
        e->setPen(QPen(Qt::black, 1.2));
        // A bar has no symbol to leave room for: the whisker runs through
        // the bar's top unbroken.
        e->setSymbolGap(0);
        QVector<double> minus, plus;
        for (const Uncertainty_index_bar& b : p.indices) {
            const double v = total_index ? b.T : b.S;
            // Error bars take distances from the value, not the interval's ends: an index of 0.4
            // with the interval 0.3 to 0.55 gives 0.1 down and 0.15 up.
            minus.push_back(v - (total_index ? b.T_low : b.S_low));
            plus.push_back((total_index ? b.T_high : b.S_high) - v);
        }
        e->setData(minus, plus);
    };
    errors(first, false);
    errors(total, true);
    x->setTicker(ticker);
    x->setTickLabelRotation(p.indices.size() > 3 ? 30 : 0);
    // Leaves 0.6 beyond the first and last positions, so the outer bars are not cut off.
    x->setRange(0.4, static_cast<double>(p.indices.size()) + 0.6);
    double bottom = 0;
    for (const Uncertainty_index_bar& b : p.indices) bottom = std::min({bottom, b.S_low, b.T_low});
    // Intervals can reach below 0 and the axis follows them: a lowest end of -0.1 gives -0.12, and
    // with no negative end it starts at -0.02.
    y->setRange(std::min(0.0, bottom - 0.02), top * 1.05);
}

}  // namespace

// The square root of the sample count, rounded and kept from 5 to 40: 100 samples give 10 bins, 10
// give 5 and 10000 give 40.
int Uncertainty_bins(std::size_t n) {
    return std::clamp(static_cast<int>(std::lround(std::sqrt(static_cast<double>(n)))), 5, 40);
}

void Draw_uncertainty_plot(QCustomPlot& plot, const Uncertainty_plot& p) {
    const int width = Uncertainty_plot_width(p);
    const int first_row = Begin_plot(plot, "The spread of the design over its uncertain parameters",
                                     QString::fromStdString(p.title), width);
    auto* body = new QCPLayoutGrid;
    plot.plotLayout()->addElement(first_row, 0, body);
    int column = 0;
    for (const Uncertainty_histogram& h : p.histograms) {
        // A new axis rectangle comes with its default axes, which the drawing helpers fetch by
        // side. The layout it is added to takes ownership.
        auto* rect = new QCPAxisRect(&plot);
        rect->setObjectName(QString::fromStdString(h.label));
        body->addElement(0, column++, rect);
        Draw_histogram(plot, rect, h);
    }
    if (!p.indices.empty()) {
        auto* rect = new QCPAxisRect(&plot);
        rect->setObjectName("indices");
        body->addElement(0, column++, rect);
        Draw_indices(plot, rect, p);
    }
    Add_legend_entry(plot, "median", Legend_icon::Of_curve(Quantile_colour, QCPScatterStyle::ssNone, Qt::SolidLine));
    Add_legend_entry(plot, "5 % and 95 % quantiles",
                     Legend_icon::Of_curve(Quantile_colour, QCPScatterStyle::ssNone, Qt::DashLine));
    // One entry for each histogram with a zero line, since the note saying what zero means belongs
    // to that histogram.
    for (const Uncertainty_histogram& h : p.histograms)
        if (h.zero_line)
            Add_legend_entry(plot, QString::fromStdString("zero: " + h.note),
                             Legend_icon::Of_curve(Zero_colour, QCPScatterStyle::ssNone, Qt::SolidLine));
    if (!p.indices.empty()) {
        Add_legend_entry(plot, "first-order index S", Legend_icon::Of_swatch(First_colour));
        Add_legend_entry(plot, "total index T (bars: 95 % bootstrap intervals)", Legend_icon::Of_swatch(Total_colour));
    }
    // Comes after the last entry, so that the arrangement covers them all, and uses the width
    // given to Begin_plot.
    Arrange_legend(plot, width);
    plot.replot();
}

bool Write_uncertainty_plot_file(const Uncertainty_plot& picture, const std::string& path, Q_map_format format,
                                 std::string& error) {
    // The file's width comes from the same function that Draw_uncertainty_plot calls, so the title
    // and legend are laid out for the size written.
    return Write_plot_file(
        Uncertainty_plot_width(picture), Uncertainty_plot_height,
        [&](QCustomPlot& plot) { Draw_uncertainty_plot(plot, picture); }, path, format, error);
}

}  // namespace zantroc
