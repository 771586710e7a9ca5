// SPDX-License-Identifier: GPL-3.0-or-later
// What the three pictures (the Q map, the picture of a design study and the
// picture of a search) share, so that they read alike: their fonts, their
// colour map, the frame at their top (a heading, the run's own lines and the
// legend in a row of its own, hiding nothing that is drawn) and a colour bar
// under the panel it explains, its label read across.
#pragma once

#include <qcustomplot.h>

#include <string>
#include <vector>

namespace zantroc {

const QFont& Plot_font();          // axes, ticks, titles and legends
const QFont& Plot_heading_font();  // the heading of a picture

// Viridis: a colour map of lightness rising evenly from dark violet to
// yellow, read in the same order in grey and by most colour-blind readers.
// NaN is transparent.
QCPColorGradient Viridis_gradient();

// The icon of a legend entry: none (a text of its own), a curve (its line
// and marker), a mark alone, or a filled square (a colour of a map).
struct Legend_icon {
    enum Kind { None, Curve, Mark, Swatch } kind = None;
    QColor colour;                                                    // Curve, Swatch
    QCPScatterStyle::ScatterShape marker = QCPScatterStyle::ssNone;  // Curve
    Qt::PenStyle dash = Qt::SolidLine;                                // Curve
    QCPScatterStyle mark;                                             // Mark

    static Legend_icon Of_curve(const QColor& colour, QCPScatterStyle::ScatterShape marker, Qt::PenStyle dash) {
        Legend_icon i;
        i.kind = Curve, i.colour = colour, i.marker = marker, i.dash = dash;
        return i;
    }
    static Legend_icon Of_mark(const QCPScatterStyle& mark) {
        Legend_icon i;
        i.kind = Mark, i.mark = mark;
        return i;
    }
    static Legend_icon Of_swatch(const QColor& colour) {
        Legend_icon i;
        i.kind = Swatch, i.colour = colour;
        return i;
    }
};

// The size a curve's marker is drawn at, in the picture and in its legend.
inline constexpr double Curve_marker_size = 7;

// Clears `plot` and lays out its frame in the rows 0 to 2 of its layout: the
// heading, the lines under it (wrapped to fit `width` pixels) and an empty
// legend (plot.legend). Returns the layout's first free row.
int Begin_plot(QCustomPlot& plot, const QString& heading, const QString& lines, int width);

void Add_legend_entry(QCustomPlot& plot, const QString& text, const Legend_icon& icon = {});

// Lays the legend's entries out in as many columns as fit across `width`
// pixels, filled column after column, so that no entry is cut. After the
// last Add_legend_entry.
void Arrange_legend(QCustomPlot& plot, int width);

// A label of a point of the axes `rect` (x and y in their coordinates),
// boxed, beside it on the side away from the nearer edges.
void Add_point_label(QCustomPlot& plot, QCPAxisRect& rect, double x, double y, const QString& text);

// A horizontal colour bar of `gradient` under the axes `above`, as wide as
// they are, its label under its numbers: in the cell (row, column) of
// `grid`.
QCPColorScale* Add_colour_bar(QCustomPlot& plot, QCPLayoutGrid& grid, int row, int column, QCPAxisRect& above,
                              const QCPColorGradient& gradient, const QString& label);

// A value as a picture's label gives it: four significant digits (more for
// a whole number up to a million), without an exponent from 0.001 to a
// million nor trailing zeros.
QString Plot_number(double v);

// The colours of the values lo..hi (finite, lo <= hi) on a colour bar: the
// colour map over lo..hi, or, when the values are one to the six figures a
// report gives them, a single colour and that value alone on the bar (a bar
// spread over a spread the numbers do not hold would invent one).
struct Colour_range {
    QCPRange range;              // the values the colour map spans
    QCPColorGradient gradient;   // Viridis, or one colour for a single value
    bool single = false;
    QString value;               // single: the value to six figures
};
Colour_range Colour_range_of(double lo, double hi);

// Sets the bar's gradient and range to `r`; a single value is the bar's one
// tick, and its label says that every value is that one.
void Set_colour_range(QCPColorScale& bar, const Colour_range& r);

// An entry of a drawn legend: its text and, for a curve, its style.
struct Plot_legend_entry {
    std::string text;
    Legend_icon::Kind kind = Legend_icon::None;
    bool curve = false;
    unsigned colour = 0;  // 0xRRGGBB; Curve and Swatch
    int marker = 0;       // a QCPScatterStyle::ScatterShape: a curve's marker or a mark
    int dash = 0;         // a Qt::PenStyle
    // Where the layout put it and the room its text and icon need, in pixels.
    int width = 0, needed_width = 0, left = 0, right = 0;
};

// The legend of a plot drawn by one of the three pictures, in order (after a
// replot).
std::vector<Plot_legend_entry> Plot_legend(QCustomPlot& plot);

}  // namespace zantroc
