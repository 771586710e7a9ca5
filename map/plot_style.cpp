// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/plot_style.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <QLocale>

namespace zantroc {

namespace {

// The text in lines no wider than `width`, broken at spaces; the lines given
// stay lines.
QString Wrapped(const QString& text, const QFont& font, int width) {
    // Greedy filling: a word joins the current line while the joined text, measured in this font,
    // still fits. Runs of spaces shrink to one.
    const QFontMetrics metrics(font);
    QStringList lines;
    for (const QString& given : text.split('\n')) {
        QString line;
        for (const QString& word : given.split(' ', Qt::SkipEmptyParts)) {
            const QString longer = line.isEmpty() ? word : line + ' ' + word;
            // A word wider than `width` by itself is not split: with the line still empty it is
            // taken as it is, and the next word starts a new line.
            if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
                lines << line;
                line = word;
            } else {
                line = longer;
            }
        }
        // Adds the unfinished last line. A blank line of the input arrives here empty and is kept
        // as a blank line.
        lines << line;
    }
    return lines.join('\n');
}

// A legend item that belongs to no plottable, so that map colours and plain texts can stand in the
// legend too. Plot_legend finds these items by their type and reads the text and icon back.
class Legend_entry : public QCPAbstractLegendItem {
public:
    Legend_entry(QCPLegend* legend, QString text, const Legend_icon& icon)
        : QCPAbstractLegendItem(legend), text_(std::move(text)), icon_(icon) {}

    const QString& Text() const { return text_; }
    const Legend_icon& Icon() const { return icon_; }

    // Must measure as draw() paints, with the same text rectangle, icon size and padding:
    // Arrange_legend chooses the columns from this size, and a smaller answer would cut entries.
    QSize minimumOuterSizeHint() const override {
        const QFontMetrics metrics(mFont);
        const QSize icon = mParentLegend->iconSize();
        const QRect text = metrics.boundingRect(0, 0, 0, icon.height(), Qt::TextDontClip, text_);
        return QSize(icon.width() + mParentLegend->iconTextPadding() + text.width(),
                     std::max(text.height(), icon.height())) +
               QSize(mMargins.left() + mMargins.right(), mMargins.top() + mMargins.bottom());
    }

protected:
    void draw(QCPPainter* painter) override {
        const QSize icon = mParentLegend->iconSize();
        // The font is set before the metrics are asked for, since painter->fontMetrics() measures
        // with the painter's current font.
        painter->setFont(mFont);
        painter->setPen(QPen(mTextColor));
        const QRect text = painter->fontMetrics().boundingRect(0, 0, 0, icon.height(), Qt::TextDontClip, text_);
        const int height = std::max(text.height(), icon.height());
        painter->drawText(mRect.x() + icon.width() + mParentLegend->iconTextPadding(), mRect.y(), text.width(),
                          height, Qt::TextDontClip, text_);
        // The icon is centred on the height of the text: beside a text 30 pixels high, an icon of
        // 18 starts 6 pixels below the top.
        const QRectF box(mRect.x(), mRect.y() + (height - icon.height()) / 2.0, icon.width(), icon.height());
        const QPointF mid = box.center();
        switch (icon_.kind) {
            case Legend_icon::None: break;
            case Legend_icon::Curve:
                painter->setPen(QPen(icon_.colour, 1.6, icon_.dash));
                painter->drawLine(QLineF(box.left(), mid.y(), box.right(), mid.y()));
                // drawShape uses the painter's own pen, so a solid one replaces the dashed one
                // here; otherwise the marker's outline would be dashed too.
                painter->setPen(QPen(icon_.colour, 1.4));
                QCPScatterStyle(icon_.marker, QPen(icon_.colour, 1.4), Qt::NoBrush, Curve_marker_size)
                    .drawShape(painter, mid);
                break;
            case Legend_icon::Mark:
                // The mark's pen and brush are put on the painter by hand, because drawShape does
                // not apply them.
                painter->setPen(icon_.mark.pen());
                painter->setBrush(icon_.mark.brush());
                icon_.mark.drawShape(painter, mid);
                break;
            case Legend_icon::Swatch: {
                // A square as high as the icon, in the middle of its width: 18 by 18 in an icon of
                // 32 by 18.
                const double side = box.height();
                painter->setPen(QPen(Qt::black, 0.5));
                painter->setBrush(icon_.colour);
                painter->drawRect(QRectF(mid.x() - side / 2, mid.y() - side / 2, side, side));
                break;
            }
        }
    }

private:
    QString text_;
    Legend_icon icon_;
};

// As many columns as the entries fit across `width`, filled column after
// column.
int Legend_columns(const std::vector<QSize>& sizes, int width, int spacing) {
    const int n = static_cast<int>(sizes.size());
    // Starts with everything in one row and gives up a column at a time until the widths fit. Five
    // entries in three columns take (5 + 2) / 3 = 2 rows, so the columns hold 2, 2 and 1 entries.
    for (int columns = std::max(1, n); columns > 1; --columns) {
        const int rows = (n + columns - 1) / columns;
        int total = 0;
        for (int c = 0; c < columns; ++c) {
            int w = 0;
            // A column is as wide as its widest entry. The test against n stops in a last column
            // that is not full.
            for (int r = 0; r < rows && c * rows + r < n; ++r) w = std::max(w, sizes[c * rows + r].width());
            total += w + (c ? spacing : 0);
        }
        if (total <= width) return columns;
    }
    // One column is the answer even when its entries are wider than `width`, and also for an empty
    // list, so that Arrange_legend never divides by zero.
    return 1;
}

}  // namespace

const QFont& Plot_font() {
    // Built at the first call and not at program start, because a QFont needs the application
    // object to exist.
    static const QFont font("Liberation Sans", 10);
    return font;
}

const QFont& Plot_heading_font() {
    static const QFont font("Liberation Sans", 13, QFont::Bold);
    return font;
}

QCPColorGradient Viridis_gradient() {
    // The colour map at 0, 0.1, ..., 1 (sRGB), interpolated in RGB between.
    static const QRgb stops[] = {0x440154, 0x482475, 0x414487, 0x355f8d, 0x2a788e, 0x21918c,
                                 0x22a884, 0x44bf70, 0x7ad151, 0xbddf26, 0xfde725};
    constexpr int n = static_cast<int>(std::size(stops));
    QMap<double, QColor> at;
    // The stops are spread evenly over 0 to 1: k = 3 of the 11 lands at 0.3. QColor ignores the
    // alpha byte of a QRgb, so the table can leave it at zero.
    for (int k = 0; k < n; ++k) at.insert(static_cast<double>(k) / (n - 1), QColor(stops[k]));
    QCPColorGradient g;
    g.setColorStops(at);
    g.setColorInterpolation(QCPColorGradient::ciRGB);
    g.setLevelCount(350);
    // Draw_q_map relies on this: cells holding NaN let the map beneath show through.
    g.setNanHandling(QCPColorGradient::nhTransparent);
    return g;
}

int Begin_plot(QCustomPlot& plot, const QString& heading, const QString& lines, int width) {
    // Plottables and items go first, since they refer to axes that clearing the layout deletes.
    // Afterwards the caller has to add its own axis rects and point plot.xAxis and its like at
    // them.
    plot.clearPlottables();
    plot.clearItems();
    plot.plotLayout()->clear();  // the axis rects, the texts and the legend
    // Drops the emptied rows and columns, so that the row numbers used below start from a bare
    // grid.
    plot.plotLayout()->simplify();
    plot.setBackground(Qt::white);
    // The axes' numbers as the reports write them (0.5, never 0,5), whatever
    // the user's locale, which Qt's application object takes for its default.
    plot.setLocale(QLocale::c());
    const QFont& font = Plot_font();
    plot.plotLayout()->addElement(0, 0, new QCPTextElement(&plot, heading, Plot_heading_font()));
    plot.plotLayout()->addElement(1, 0, new QCPTextElement(&plot, Wrapped(lines, font, width - 40), font));
    // The legend in a row of its own above the panels, so that it hides
    // nothing drawn; as wide as its entries, in the middle.
    auto* row = new QCPLayoutGrid;
    plot.plotLayout()->addElement(2, 0, row);
    plot.legend = new QCPLegend;
    // The empty elements on both sides take up the spare width. This centres the legend once
    // Arrange_legend has capped its size.
    row->addElement(0, 0, new QCPLayoutElement(&plot));
    row->addElement(0, 1, plot.legend);
    row->addElement(0, 2, new QCPLayoutElement(&plot));
    row->setColumnSpacing(0);
    // The layer is looked up by name in the legend's plot, which the legend gets when it is added
    // to the layout, so this has to follow addElement.
    plot.legend->setLayer("legend");
    plot.legend->setVisible(true);
    plot.legend->setFont(font);
    plot.legend->setBorderPen(Qt::NoPen);
    plot.legend->setIconSize(32, 18);  // taller than the text: room for its descenders
    plot.legend->setColumnSpacing(16);
    // Next to the default factor of 1 of a panel's row, 0.001 leaves these rows at about the
    // height they need. A factor of 0 is not accepted by the layout.
    for (int row = 0; row < 3; ++row) plot.plotLayout()->setRowStretchFactor(row, 0.001);
    return 3;
}

void Add_legend_entry(QCustomPlot& plot, const QString& text, const Legend_icon& icon) {
    // The legend owns the entry from here on. Begin_plot must have run before, as it makes the
    // legend.
    plot.legend->addElement(new Legend_entry(plot.legend, text, icon));
}

void Arrange_legend(QCustomPlot& plot, int width) {
    QCPLegend& legend = *plot.legend;
    std::vector<QSize> sizes;
    // A cell of the grid can be empty, hence the test for null.
    for (int k = 0; k < legend.elementCount(); ++k)
        if (legend.elementAt(k)) sizes.push_back(legend.elementAt(k)->minimumOuterSizeHint());
    const QMargins m = legend.margins();
    const int columns = Legend_columns(sizes, width - m.left() - m.right() - 20, legend.columnSpacing());
    legend.setFillOrder(QCPLayoutGrid::foRowsFirst, false);
    // With rows filled first, the wrap is the number of rows and not of columns: 5 entries in 3
    // columns give (5 + 2) / 3 = 2.
    legend.setWrap((static_cast<int>(sizes.size()) + columns - 1) / columns);
    // The first call left the entries where they were; this one, with `true`, places them again
    // under the new wrap.
    legend.setFillOrder(QCPLayoutGrid::foRowsFirst, true);
    legend.setSizeConstraintRect(QCPLayoutElement::scrOuterRect);
    // Without this cap the legend would stretch over the row. The hint includes the margins, hence
    // the constraint on the outer rectangle above.
    legend.setMaximumSize(legend.minimumOuterSizeHint());
}

void Add_point_label(QCustomPlot& plot, QCPAxisRect& rect, double x, double y, const QString& text) {
    QCPAxis* xa = rect.axis(QCPAxis::atBottom);
    QCPAxis* ya = rect.axis(QCPAxis::atLeft);
    auto* label = new QCPItemText(&plot);
    label->setClipToAxisRect(true);
    label->setClipAxisRect(&rect);
    // Away from the nearer edges, so that the label stays inside the axes.
    const bool right_half = x > xa->range().center();
    const bool upper_half = y > ya->range().center();
    // The alignment names the part of the label that sits at its position: for a point at the
    // upper right it is the top right corner, so the box extends to the left and downwards.
    label->setPositionAlignment((right_half ? Qt::AlignRight : Qt::AlignLeft) |
                                (upper_half ? Qt::AlignTop : Qt::AlignBottom));
    label->setText(text);
    label->setFont(QFont(Plot_font().family(), Plot_font().pointSize(), QFont::Bold));
    label->setColor(Qt::black);
    label->setBrush(QBrush(QColor(255, 255, 255, 225)));
    label->setPen(QPen(Qt::black, 1));
    label->setPadding(QMargins(3, 2, 3, 2));
    // Clear of the point's ring: shifted by a margin in pixels, through a
    // parent anchor at the point.
    auto* tip = new QCPItemTracer(&plot);
    tip->setClipAxisRect(&rect);
    tip->position->setAxes(xa, ya);
    // With no graph to follow, the tracer stays at the coordinates given.
    tip->setGraph(nullptr);
    tip->position->setCoords(x, y);
    tip->setStyle(QCPItemTracer::tsNone);
    label->position->setParentAnchor(tip->position);
    label->position->setType(QCPItemPosition::ptAbsolute);
    // Under a parent anchor these are pixel offsets from the point, and pixel y grows downwards:
    // +10 puts the label below a point of the upper half.
    label->position->setCoords(right_half ? -10 : 10, upper_half ? 10 : -10);
}

QCPColorScale* Add_colour_bar(QCustomPlot& plot, QCPLayoutGrid& grid, int row, int column, QCPAxisRect& above,
                              const QCPColorGradient& gradient, const QString& label) {
    auto* bar = new QCPColorScale(&plot);
    grid.addElement(row, column, bar);
    grid.setRowStretchFactor(row, 0.001);
    bar->setType(QCPAxis::atBottom);
    bar->setBarWidth(14);
    bar->setGradient(gradient);
    bar->setLabel(label);
    bar->axis()->setLabelFont(Plot_font());
    bar->axis()->setTickLabelFont(Plot_font());
    // Dragging or zooming the bar would change the data range, and with it the colours of a linked
    // map.
    bar->setRangeDrag(false);
    bar->setRangeZoom(false);
    auto* group = new QCPMarginGroup(&plot);
    // The shared margin group gives both the larger of their left and right margins, so the bar's
    // ends stay under the ends of the axes however wide the tick labels are.
    above.setMarginGroup(QCP::msLeft | QCP::msRight, group);
    bar->setMarginGroup(QCP::msLeft | QCP::msRight, group);
    return bar;
}

QString Plot_number(double v) {
    const double a = std::abs(v);
    // Zero leaves here too, before the logarithm below, which has no finite value for it.
    if (a < 1e-3 || a >= 1e6) return QString::number(v, 'g', 4);
    // The decimals follow from the power of ten: 12.3456 has power 1, so 3 - 1 = 2 decimals and
    // "12.35"; 123456 has power 5, is held at 0 decimals and keeps all its digits.
    QString t = QString::number(v, 'f', std::max(0, 3 - static_cast<int>(std::floor(std::log10(a)))));
    // Zeros are cut behind a decimal point alone; those of a whole number such as 1200 belong to
    // its value.
    if (t.contains('.')) {
        while (t.endsWith('0')) t.chop(1);
        if (t.endsWith('.')) t.chop(1);
    }
    return t;
}

Colour_range Colour_range_of(double lo, double hi) {
    Colour_range r;
    // Compared as text, as a reader sees them: 1.2345671 and 1.2345674 both read 1.23457 and count
    // as one value.
    const QString low = QString::number(lo, 'g', 6), high = QString::number(hi, 'g', 6);
    r.single = lo == hi || low == high;
    if (!r.single) {
        r.range = QCPRange(lo, hi);
        r.gradient = Viridis_gradient();
        return r;
    }
    // The colour map's middle over a range around the value, so that every
    // value of the field takes it.
    const double mid = lo + (hi - lo) / 2;
    // The range needs a width above zero. Around 5 it is 4.995 to 5.005; around 0, where a share
    // of the value would be nothing, it is -1 to 1.
    const double pad = mid != 0 ? std::abs(mid) * 1e-3 : 1.0;
    r.range = QCPRange(mid - pad, mid + pad);
    r.value = QString::number(mid, 'g', 6);
    const QColor colour = QColor::fromRgb(Viridis_gradient().color(0.5, QCPRange(0, 1)));
    r.gradient.setColorStops({{0.0, colour}, {1.0, colour}});
    r.gradient.setLevelCount(2);
    r.gradient.setNanHandling(QCPColorGradient::nhTransparent);
    return r;
}

void Set_colour_range(QCPColorScale& bar, const Colour_range& r) {
    bar.setGradient(r.gradient);
    bar.setDataRange(r.range);
    if (!r.single) return;
    auto ticker = QSharedPointer<QCPAxisTickerText>(new QCPAxisTickerText);
    // The range was built evenly around the value, so its centre is where the value lies.
    ticker->addTick(r.range.center(), r.value);
    ticker->setSubTickCount(0);
    bar.axis()->setTicker(ticker);
    // This appends to the label the bar already has, so call it once for a bar: a second call
    // would add the text again.
    bar.setLabel(bar.label() + ": all " + r.value + " (to six figures)");
}

std::vector<Plot_legend_entry> Plot_legend(QCustomPlot& plot) {
    std::vector<Plot_legend_entry> entries;
    if (!plot.legend) return entries;
    for (int k = 0; k < plot.legend->elementCount(); ++k) {
        // The cast gives null for an empty cell and for items of another type, and both are
        // skipped.
        const auto* item = dynamic_cast<const Legend_entry*>(plot.legend->elementAt(k));
        if (!item) continue;
        const Legend_icon& icon = item->Icon();
        Plot_legend_entry e;
        e.text = item->Text().toStdString();
        e.kind = icon.kind;
        e.curve = icon.kind == Legend_icon::Curve;
        // The mask takes off the alpha byte and leaves 0xRRGGBB; for the other kinds the colour
        // stays 0.
        if (icon.kind == Legend_icon::Curve || icon.kind == Legend_icon::Swatch) e.colour = icon.colour.rgb() & 0xffffffu;
        e.marker = icon.kind == Legend_icon::Mark ? icon.mark.shape() : icon.marker;
        e.dash = icon.dash;
        e.width = item->outerRect().width();
        // To be compared with `width`: an entry that needs more than the layout gave it is cut.
        e.needed_width = item->minimumOuterSizeHint().width();
        e.left = item->outerRect().left();
        e.right = item->outerRect().right();
        entries.push_back(std::move(e));
    }
    return entries;
}

}  // namespace zantroc
