// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/sweep_plot.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "map/plot_file.h"
#include "map/plot_style.h"

namespace zantroc {

namespace {

// Ten colours, eight markers and four dashes: curve k takes colour k % 10,
// marker k % 8 and dash (k / 10) % 4, so that the first 40 curves differ in
// colour and marker together, and a curve's neighbours in all three.
const QColor Colours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                          QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                          QColor(0xe3, 0x77, 0xc2), QColor(0x4d, 0x4d, 0x4d), QColor(0xbc, 0xbd, 0x22),
                          QColor(0x17, 0xbe, 0xcf)};
// The order matters together with Colours: 8 and 10 have the least common multiple 40, so a pair
// of colour and marker first returns at curve 40. Adding or removing an entry in either table
// changes that period.
const QCPScatterStyle::ScatterShape Markers[] = {
    QCPScatterStyle::ssCircle,  QCPScatterStyle::ssSquare, QCPScatterStyle::ssDiamond,
    QCPScatterStyle::ssTriangle, QCPScatterStyle::ssPlus,  QCPScatterStyle::ssStar,
    QCPScatterStyle::ssCrossSquare, QCPScatterStyle::ssPlusCircle};
const Qt::PenStyle Dashes[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine};

struct Curve_style {
    QColor colour;
    QCPScatterStyle::ScatterShape marker;
    Qt::PenStyle dash;
};

// Curve 12, for example, gets colour 2, marker 4 and dash 1. Curve 40 has colour 0, marker 0 and
// dash 0 again, the same style as curve 0.
Curve_style Style_of(std::size_t k) {
    return {Colours[k % std::size(Colours)], Markers[k % std::size(Markers)],
            Dashes[(k / std::size(Colours)) % std::size(Dashes)]};
}

constexpr double Marker_size = Curve_marker_size;
// The marks of combinations without a value, in rows of a strip under the
// panel: outside its values, so that they stretch none of its axes.
constexpr int Mark_rows = 5;
constexpr int Mark_row_height = 10;

// NaN and infinity both stand for a combination without a value; curves, scales and marks test for
// it here.
bool Has(float v) { return std::isfinite(v); }

// The outcomes marked in the strip under a panel.
bool Marked(Sweep_plot_outcome o) { return o == Sweep_plot_outcome::No_solution || o == Sweep_plot_outcome::Error; }

// A best point on the edge of its window is ringed: the best may lie beyond.
const QCPScatterStyle& Edge_ring() {
    // Built on first use and then shared by the curves and the legend, so the ring in the legend
    // is the one on the curve.
    static const QCPScatterStyle ring(QCPScatterStyle::ssCircle, QPen(Qt::black, 1.0), Qt::NoBrush, 14);
    return ring;
}

// Whether the picture shows a point of that outcome: ringed on a curve (a
// solution on its window's edge, with a value in some panel) or marked in a
// strip (no value in some panel).
bool Shown(const Sweep_plot& s, Sweep_plot_outcome o) {
    // The edge outcome needs a value to be ringed, the other outcomes need a missing value to be
    // marked, so one comparison with `ring` serves both cases. Each panel must hold as many values
    // as there are outcomes.
    const bool ring = o == Sweep_plot_outcome::Solution_on_edge;
    for (const Sweep_plot_panel& panel : s.panels)
        for (std::size_t at = 0; at < s.outcomes.size(); ++at)
            if (s.outcomes[at] == o && Has(panel.values[at]) == ring) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Scales

Sweep_plot_scale Scale_for(const std::vector<double>& values) {
    // Starting from infinities makes `lo <= hi` false when no finite value was seen, and leaves
    // `smallest` infinite when all the finite values are zero.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo, smallest = lo;
    bool positive = true;
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        if (v != 0) smallest = std::min(smallest, std::abs(v));
        positive = positive && v > 0;
    }
    Sweep_plot_scale s;
    // No finite value, or nothing but zeros: there is no ratio to judge and the default scale
    // stays.
    if (!(lo <= hi) || !std::isfinite(smallest)) return s;
    const double largest = std::max(std::abs(lo), std::abs(hi));
    // Magnitudes spanning up to a factor of 1000 also keep the default scale. Zeros are left out
    // of `smallest`, so a single zero does not force another scale by itself.
    if (largest / smallest <= 1000) return s;
    // A true logarithm needs all finite values above zero. One zero among them, as in 0, 1, 5000,
    // leads to the symmetric scale instead.
    if (positive) {
        s.kind = Sweep_plot_scale::Logarithmic;
        return s;
    }
    // Near zero nearly linear below the smallest magnitude's decade, but
    // never more than eight decades below the largest.
    s.kind = Sweep_plot_scale::Symmetric_log;
    // For -2, 0.003 and 500 the smallest magnitude gives 10^-3 and the largest 10^(2-8), so
    // `linear` is 10^-3. With magnitudes from 10^-12 to 10^3 the second term wins and gives 10^-5.
    // The result is a power of ten, which Set_axis relies on for its first tick.
    s.linear = std::max(std::pow(10.0, std::floor(std::log10(smallest))),
                        std::pow(10.0, std::floor(std::log10(largest)) - 8));
    return s;
}

// A power of ten as a reader writes it: 10⁷, -10⁻³, 1.
QString Power_text(int exponent, bool negative) {
    // Indexed by decimal digit. The sign of the exponent is written apart, and only its absolute
    // value is turned into digits, so the index stays within 0 to 9.
    static const char* const digits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    QString text = negative ? "-" : "";
    if (exponent == 0) return text + "1";
    if (exponent == 1) return text + "10";
    text += "10";
    if (exponent < 0) text += "⁻";
    for (char d : std::to_string(std::abs(exponent))) text += QString::fromUtf8(digits[d - '0']);
    return text;
}

// The axis's range and ticks for values from lo to hi (finite, lo <= hi).
void Set_axis(QCPAxis* axis, const Sweep_plot_scale& s, double lo, double hi, double pad_share,
              double low_pad_share) {
    // The pads are shares of the span as seen on the axis: units when linear, decades when
    // logarithmic, Position units when symmetric. The linear case leaves ticker and number format
    // as they are, so it expects a fresh axis, which Draw_sweep_plot gives it.
    switch (s.kind) {
        case Sweep_plot_scale::Linear: {
            // Equal ends would give an axis of no length. A single value 5 is given the size 5, so
            // a pad of 0.03 makes the range 4.85 to 5.15; a single 0 is given the size 1.
            const double size = hi > lo ? hi - lo : (hi != 0 ? std::abs(hi) : 1.0);
            axis->setScaleType(QCPAxis::stLinear);
            axis->setRange(lo - low_pad_share * size, hi + pad_share * size);
            break;
        }
        case Sweep_plot_scale::Logarithmic: {
            // Needs lo > 0, which Scale_for ensures by choosing this kind only for positive
            // values. From 1 to 10^4 there are 4 decades, so a pad of 0.08 adds 0.32 of a decade,
            // a factor of about 2.1, at the upper end.
            const double decades = hi > lo ? std::log10(hi / lo) : 1.0;
            axis->setScaleType(QCPAxis::stLogarithmic);
            axis->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
            axis->setNumberFormat("eb");
            axis->setNumberPrecision(0);
            axis->setRange(lo / std::pow(10.0, low_pad_share * decades), hi * std::pow(10.0, pad_share * decades));
            break;
        }
        case Sweep_plot_scale::Symmetric_log: {
            // QCustomPlot has no such scale, so the axis is a linear one over Position values. The
            // data must be passed through Position too, and the ticks need texts that give the
            // real values.
            const double a = s.Position(lo), b = s.Position(hi);
            const double size = b > a ? b - a : 1.0;
            axis->setScaleType(QCPAxis::stLinear);
            axis->setRange(a - low_pad_share * size, b + pad_share * size);
            // Ticks at 0 and at the powers of ten from the linear part on,
            // every decade or every few when there are many.
            auto ticker = QSharedPointer<QCPAxisTickerText>(new QCPAxisTickerText);
            const double top = std::max(std::abs(lo), std::abs(hi));
            // `linear` is a power of ten, and rounding removes the small error of log10, which
            // truncation could turn into the decade below.
            const int first = static_cast<int>(std::lround(std::log10(s.linear)));
            const int last = static_cast<int>(std::ceil(std::log10(top)));
            // Rounds up so that at most six powers are labelled on each side of zero. Decades -3
            // to 3 are seven, the step is (7 + 5) / 6 = 2, and the ticks fall at -3, -1, 1 and 3.
            const int step = std::max(1, (last - first + 1 + 5) / 6);
            if (lo <= 0 && hi >= 0) ticker->addTick(0, "0");
            for (int d = first; d <= last; d += step) {
                const double m = std::pow(10.0, d);
                if (hi > 0) ticker->addTick(s.Position(m), Power_text(d, false));
                if (lo < 0) ticker->addTick(s.Position(-m), Power_text(d, true));
            }
            // Subticks at even distances between the powers would suggest values that are not
            // there, since the spacing is not linear.
            ticker->setSubTickCount(0);
            axis->setTicker(ticker);
            axis->setNumberFormat("g");
            break;
        }
    }
    // Kept on the axis itself because its QCustomPlot type cannot tell the linear kind from the
    // symmetric one; Sweep_plot_axis_scale reads both properties back.
    axis->setProperty("zantroc_scale_kind", static_cast<int>(s.kind));
    axis->setProperty("zantroc_scale_linear", s.linear);
}

// Each curve's row of marks, counted from the top: its place in the legend
// (a curve drawn as another, Find_merged, has none of its own), the rows
// repeating; one row for all when the curves are more than the legend tells
// apart.
std::vector<std::size_t> Mark_row_of(const Sweep_plot& s, const std::vector<std::size_t>& merged) {
    std::vector<std::size_t> row(s.curves, 0);
    if (s.curves > Sweep_plot_legend_limit) return row;
    std::size_t listed = 0;
    for (std::size_t c = 0; c < s.curves; ++c)
        if (merged[c] == c) row[c] = listed++ % Mark_rows;
    return row;
}

// The rows of marks a panel needs: down to the lowest row of a curve that
// has a mark.
std::size_t Mark_rows_used(const Sweep_plot& s, const Sweep_plot_panel& panel, const std::vector<std::size_t>& merged,
                           const std::vector<std::size_t>& row_of) {
    const std::size_t nx = s.x.size();
    std::size_t rows = 0;
    for (std::size_t c = 0; c < s.curves; ++c) {
        if (merged[c] != c) continue;
        for (std::size_t k = 0; k < nx; ++k) {
            const std::size_t at = c * nx + k;
            if (!Has(panel.values[at]) && Marked(s.outcomes[at])) {
                rows = std::max(rows, row_of[c] + 1);
                break;
            }
        }
    }
    return rows;
}

// ---------------------------------------------------------------------------
// The curves of one panel, drawn from the study's own arrays (no copy: a
// study of a million combinations is drawn in the memory it already holds).

// What a panel draws of the study on the axes of `rect`: it sets no range
// of its own (the panel sets them from the values) and is not selected.
class Study_layer : public QCPAbstractPlottable {
public:
    Study_layer(QCPAxisRect* rect, const Sweep_plot& study, std::size_t panel, Sweep_plot_scale x_scale)
        : QCPAbstractPlottable(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft)),
          study_(study),
          values_(study.panels[panel].values),
          x_scale_(x_scale) {
        setAntialiased(true);
    }

    double selectTest(const QPointF&, bool, QVariant*) const override { return -1; }
    QCPRange getKeyRange(bool& found, QCP::SignDomain) const override {
        found = false;
        return {};
    }
    QCPRange getValueRange(bool& found, QCP::SignDomain, const QCPRange&) const override {
        found = false;
        return {};
    }

protected:
    // Empty because the legend is made of Legend_entry items, which draw their own icons.
    void drawLegendIcon(QCPPainter*, const QRectF&) const override {}

    const Sweep_plot& study_;
    const std::vector<float>& values_;
    Sweep_plot_scale x_scale_;
};

class Curves : public Study_layer {
public:
    Curves(QCPAxisRect* rect, const Sweep_plot& study, std::size_t panel, Sweep_plot_scale x_scale,
           Sweep_plot_scale y_scale, std::vector<std::size_t> same_as, std::vector<std::size_t> merged)
        : Study_layer(rect, study, panel, x_scale),
          y_scale_(y_scale),
          same_as_(std::move(same_as)),
          merged_(std::move(merged)) {
        setName(QString::fromStdString(study.panels[panel].name));
    }

protected:
    void draw(QCPPainter* painter) override {
        painter->setBrush(Qt::NoBrush);
        const std::size_t nx = study_.x.size();
        // Curves that coincide with earlier ones are drawn in interleaved
        // dashes, so that each shows in turn along the common line.
        std::vector<std::size_t> group_size(study_.curves, 1), place(study_.curves, 0);
        for (std::size_t c = 0; c < study_.curves; ++c)
            if (same_as_[c] != c) place[c] = group_size[same_as_[c]]++;
        std::vector<QPointF> line;
        for (std::size_t c = 0; c < study_.curves; ++c) {
            if (merged_[c] != c) continue;
            const Curve_style style = Style_of(c);
            QPen pen(style.colour, study_.curves > Sweep_plot_legend_limit ? 1.0 : 1.6, style.dash);
            const std::size_t group = group_size[same_as_[c]];
            if (group > 1) {
                QVector<qreal> pattern{6, 6 * static_cast<qreal>(group - 1)};
                pen.setDashPattern(pattern);
                pen.setDashOffset(6 * static_cast<qreal>(group - place[c]));
            }
            painter->setPen(pen);
            const QCPScatterStyle marker(style.marker, QPen(style.colour, 1.4), Qt::NoBrush, Marker_size);
            line.clear();
            auto flush = [&] {
                if (line.size() > 1) painter->drawPolyline(line.data(), static_cast<int>(line.size()));
                line.clear();
            };
            for (std::size_t k = 0; k < nx; ++k) {
                const float v = values_[c * nx + k];
                if (!Has(v)) {
                    flush();
                    continue;
                }
                line.push_back(coordsToPixels(x_scale_.Position(study_.x[k]), y_scale_.Position(v)));
            }
            flush();
            for (std::size_t k = 0; k < nx; ++k) {
                const float v = values_[c * nx + k];
                if (!Has(v)) continue;
                const QPointF at = coordsToPixels(x_scale_.Position(study_.x[k]), y_scale_.Position(v));
                painter->setPen(QPen(style.colour, 1.4));
                marker.drawShape(painter, at);
                if (study_.outcomes[c * nx + k] == Sweep_plot_outcome::Solution_on_edge) {
                    painter->setPen(Edge_ring().pen());
                    Edge_ring().drawShape(painter, at);
                }
            }
        }
    }

private:
    Sweep_plot_scale y_scale_;
    std::vector<std::size_t> same_as_;  // each curve's first identical curve (itself when none)
    std::vector<std::size_t> merged_;   // Find_merged
};

// The marks of the combinations without a value in a panel, on the strip
// under it (its y axis counts the rows from 0 at the bottom to `rows`): a
// cross for no solution, an inverted triangle for an error, each curve's in
// its colour and in a row of its own while the curves can be told apart;
// beyond, one black mark a place.
class Marks : public Study_layer {
public:
    Marks(QCPAxisRect* strip, const Sweep_plot& study, std::size_t panel, Sweep_plot_scale x_scale, std::size_t rows,
          std::vector<std::size_t> merged, std::vector<std::size_t> row_of)
        : Study_layer(strip, study, panel, x_scale), rows_(rows), merged_(std::move(merged)), row_of_(std::move(row_of)) {}

protected:
    void draw(QCPPainter* painter) override {
        const std::size_t nx = study_.x.size();
        const bool apart = study_.curves <= Sweep_plot_legend_limit;
        std::vector<unsigned char> drawn(apart ? 0 : 2 * nx, 0);
        for (std::size_t c = 0; c < study_.curves; ++c) {
            if (merged_[c] != c) continue;
            const QColor colour = apart ? Style_of(c).colour : QColor(Qt::black);
            // The first curve's row on top, as the legend lists them.
            const double y = static_cast<double>(rows_ - row_of_[c]) - 0.5;
            for (std::size_t k = 0; k < nx; ++k) {
                const std::size_t at = c * nx + k;
                const Sweep_plot_outcome o = study_.outcomes[at];
                if (Has(values_[at]) || !Marked(o)) continue;
                const bool error = o == Sweep_plot_outcome::Error;
                if (!apart) {
                    unsigned char& d = drawn[2 * k + (error ? 1 : 0)];
                    if (d) continue;
                    d = 1;
                }
                painter->setPen(QPen(colour, 1.4));
                QCPScatterStyle(error ? QCPScatterStyle::ssTriangleInverted : QCPScatterStyle::ssCross,
                                QPen(colour, 1.4), Qt::NoBrush, 6)
                    .drawShape(painter, coordsToPixels(x_scale_.Position(study_.x[k]), y));
            }
        }
    }

private:
    std::size_t rows_;
    std::vector<std::size_t> merged_, row_of_;
};

// ---------------------------------------------------------------------------
// The legend

// Of the listed curves, each one's first of the same label with the same
// values and outcomes in every panel (itself when none): such a curve is
// drawn and listed as that one (the straight pipes' curves of each scaling).
std::vector<std::size_t> Find_merged(const Sweep_plot& s) {
    const std::size_t nx = s.x.size();
    std::vector<std::size_t> as(s.curves);
    for (std::size_t c = 0; c < s.curves; ++c) {
        as[c] = c;
        if (c >= s.labels.size()) continue;
        for (std::size_t e = 0; e < c && as[c] == c; ++e) {
            if (as[e] != e || s.labels[e] != s.labels[c]) continue;
            bool equal = std::equal(s.outcomes.begin() + c * nx, s.outcomes.begin() + (c + 1) * nx,
                                    s.outcomes.begin() + e * nx);
            for (const Sweep_plot_panel& p : s.panels)
                for (std::size_t k = 0; k < nx && equal; ++k) {
                    const float v = p.values[c * nx + k], w = p.values[e * nx + k];
                    equal = Has(v) ? v == w : !Has(w);
                }
            if (equal) as[c] = e;
        }
    }
    return as;
}

// Each curve's first identical one in every panel (itself when none), and
// per panel; found through a hash of the curve's values and outcomes. A
// merged curve is none's.
struct Coincidences {
    std::vector<std::vector<std::size_t>> per_panel;  // [panel][curve]
};

Coincidences Find_coincidences(const Sweep_plot& s, const std::vector<std::size_t>& merged) {
    const std::size_t nx = s.x.size();
    Coincidences found;
    for (const Sweep_plot_panel& p : s.panels) {
        std::vector<std::size_t> same(s.curves);
        std::unordered_multimap<std::size_t, std::size_t> first_of;
        for (std::size_t c = 0; c < s.curves; ++c) {
            const float* v = p.values.data() + c * nx;
            const Sweep_plot_outcome* o = s.outcomes.data() + c * nx;
            bool any = false;
            std::size_t h = 1469598103934665603ull;
            for (std::size_t k = 0; k < nx; ++k) {
                std::uint32_t bits = 0;
                if (Has(v[k])) {
                    std::memcpy(&bits, &v[k], sizeof bits);
                    any = true;
                }
                h = (h ^ bits ^ (static_cast<std::size_t>(o[k]) << 32)) * 1099511628211ull;
            }
            same[c] = c;
            if (!any || merged[c] != c) continue;  // nothing drawn, or drawn as another: nothing to hide
            auto range = first_of.equal_range(h);
            for (auto it = range.first; it != range.second; ++it) {
                const std::size_t e = it->second;
                const float* w = p.values.data() + e * nx;
                const Sweep_plot_outcome* q = s.outcomes.data() + e * nx;
                bool equal = true;
                for (std::size_t k = 0; k < nx && equal; ++k)
                    equal = o[k] == q[k] && (Has(v[k]) ? v[k] == w[k] : !Has(w[k]));
                if (equal) {
                    same[c] = e;
                    break;
                }
            }
            if (same[c] == c) first_of.emplace(h, c);
        }
        found.per_panel.push_back(std::move(same));
    }
    return found;
}

// The legend text of listed curve c: its label, and the curve it coincides
// with, in every panel or in those named.
QString Curve_text(const Sweep_plot& s, const Coincidences& same, std::size_t c) {
    QString text = QString::fromStdString(s.labels[c].empty() ? std::string("best point") : s.labels[c]);
    // The first panel with a match decides which earlier curve is named. Panels where this curve
    // matches a different one are not listed.
    std::size_t earlier = c;
    for (const auto& p : same.per_panel)
        if (p[c] != c) {
            earlier = p[c];
            break;
        }
    if (earlier == c) return text;
    QStringList where;
    bool everywhere = true;
    for (std::size_t k = 0; k < s.panels.size(); ++k) {
        if (same.per_panel[k][c] == earlier) where << QString::fromStdString(s.panels[k].name);
        else everywhere = false;
    }
    return text + QString(" (same as %1%2)")
                      .arg(QString::fromStdString(s.labels[earlier]))
                      .arg(everywhere ? QString() : " in " + where.join(", "));
}

}  // namespace

double Sweep_plot_scale::Position(double v) const {
    // A logarithmic axis takes the logarithm itself, so its values pass unchanged like linear
    // ones.
    if (kind != Symmetric_log) return v;
    // Odd in v, with 0 at 0. For `linear` = 10^-3 the value 10^-3 lies at log10(2), about 0.30,
    // and 500 at about 5.70; far above `linear` each decade takes about one unit.
    return std::copysign(std::log10(1 + std::abs(v) / linear), v);
}

// Gives the scale that Set_axis stored. An axis without these properties yields 0 for both the
// kind and `linear`.
Sweep_plot_scale Sweep_plot_axis_scale(const QCPAxis* axis) {
    Sweep_plot_scale s;
    s.kind = static_cast<Sweep_plot_scale::Kind>(axis->property("zantroc_scale_kind").toInt());
    s.linear = axis->property("zantroc_scale_linear").toDouble();
    return s;
}

QCPAxisRect* Sweep_plot_panel_rect(QCustomPlot& plot, std::size_t panel) {
    for (QCPAxisRect* r : plot.axisRects())
        if (r->objectName() == QString("panel %1").arg(panel)) return r;
    return nullptr;
}

QCPAxisRect* Sweep_plot_strip_rect(QCustomPlot& plot, std::size_t panel) {
    for (QCPAxisRect* r : plot.axisRects())
        if (r->objectName() == QString("strip %1").arg(panel)) return r;
    return nullptr;
}

void Draw_sweep_plot(QCustomPlot& plot, const Sweep_plot& s) {
    const QFont& font = Plot_font();
    QString names;
    for (std::size_t p = 0; p < s.panels.size(); ++p)
        names += (p == 0 ? "" : p + 1 == s.panels.size() ? " and " : ", ") + QString::fromStdString(s.panels[p].name);
    const int first_row = Begin_plot(plot, QString("%1 against %2").arg(names, QString::fromStdString(s.x_label)),
                                     QString::fromStdString(s.title), Sweep_plot_width);

    // The legend: the curves that can be listed, then the marks the picture
    // shows.
    const std::vector<std::size_t> merged = Find_merged(s);
    const Coincidences same = Find_coincidences(s, merged);
    const std::vector<std::size_t> mark_row = Mark_row_of(s, merged);
    const std::size_t listed = std::min(
        s.curves > Sweep_plot_legend_limit ? Sweep_plot_listed_beyond_limit : s.curves, s.labels.size());
    for (std::size_t c = 0; c < listed; ++c) {
        if (merged[c] != c) continue;
        const Curve_style style = Style_of(c);
        Add_legend_entry(plot, Curve_text(s, same, c), Legend_icon::Of_curve(style.colour, style.marker, style.dash));
    }
    if (s.curves > listed)
        Add_legend_entry(plot, QString("and %1 more curves, their styles repeating every %2")
                                   .arg(s.curves - listed)
                                   .arg(Sweep_plot_legend_limit));
    const auto mark = Legend_icon::Of_mark;
    if (Shown(s, Sweep_plot_outcome::Solution_on_edge))
        Add_legend_entry(plot, "best point on its window's edge (ringed)", mark(Edge_ring()));
    if (Shown(s, Sweep_plot_outcome::No_solution))
        Add_legend_entry(plot, Sweep_plot_no_solution_text,
                         mark(QCPScatterStyle(QCPScatterStyle::ssCross, QPen(Qt::black, 1.4), Qt::NoBrush, 6)));
    if (Shown(s, Sweep_plot_outcome::Error))
        Add_legend_entry(plot, Sweep_plot_error_text,
                         mark(QCPScatterStyle(QCPScatterStyle::ssTriangleInverted, QPen(Qt::black, 1.4), Qt::NoBrush, 6)));
    Arrange_legend(plot, Sweep_plot_width);

    const Sweep_plot_scale x_scale = Scale_for(s.x);
    double xlo = std::numeric_limits<double>::infinity(), xhi = -xlo;
    for (double x : s.x) {
        xlo = std::min(xlo, x);
        xhi = std::max(xhi, x);
    }
    if (!(xlo <= xhi)) xlo = 0, xhi = 1;

    auto* margins = new QCPMarginGroup(&plot);
    for (std::size_t p = 0; p < s.panels.size(); ++p) {
        const Sweep_plot_panel& panel = s.panels[p];
        // The panel, and under it the strip of its marks when it has any.
        auto* column = new QCPLayoutGrid;
        plot.plotLayout()->addElement(first_row + static_cast<int>(p), 0, column);
        column->setRowSpacing(0);
        auto* rect = new QCPAxisRect(&plot);
        rect->setObjectName(QString("panel %1").arg(p));
        column->addElement(0, 0, rect);
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
        QCPAxis* xa = rect->axis(QCPAxis::atBottom);
        QCPAxis* ya = rect->axis(QCPAxis::atLeft);
        std::vector<double> values;
        for (float v : panel.values)
            if (Has(v)) values.push_back(v);
        const Sweep_plot_scale y_scale = Scale_for(values);
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (double v : values) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        const bool empty = !(lo <= hi);
        if (empty) lo = 0, hi = 1;
        Set_axis(xa, x_scale, xlo, xhi, 0.03, 0.03);
        Set_axis(ya, y_scale, lo, hi, 0.08, 0.08);
        xa->setLabel(QString::fromStdString(s.x_label));
        ya->setLabel(QString::fromStdString(panel.label));
        for (QCPAxis* a : {xa, ya}) {
            a->setTickLabelFont(font);
            a->setLabelFont(font);
        }
        (new Curves(rect, s, p, x_scale, y_scale, same.per_panel[p], merged))->removeFromLegend();
        if (!empty && y_scale.kind != Sweep_plot_scale::Logarithmic && lo < 0 && hi > 0) {
            auto* zero = new QCPItemStraightLine(&plot);
            zero->setClipAxisRect(rect);
            zero->point1->setAxes(xa, ya);
            zero->point2->setAxes(xa, ya);
            zero->point1->setCoords(0, 0);
            zero->point2->setCoords(1, 0);
            zero->setPen(QPen(Qt::gray, 1, Qt::DashLine));
        }
        const std::size_t rows = std::min<std::size_t>(Mark_rows_used(s, panel, merged, mark_row), Mark_rows);
        if (rows == 0) continue;
        // The strip takes the panel's x axis: its ticks and labels under it,
        // the panel keeping only its ticks.
        auto* strip = new QCPAxisRect(&plot);
        strip->setObjectName(QString("strip %1").arg(p));
        column->addElement(1, 0, strip);
        column->setRowStretchFactor(1, 0.001);
        strip->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
        strip->setSizeConstraintRect(QCPLayoutElement::scrInnerRect);
        const int height = std::max(18, static_cast<int>(rows) * Mark_row_height + 4);  // as tall as its label
        strip->setMinimumSize(0, height);
        strip->setMaximumSize(QWIDGETSIZE_MAX, height);
        rect->setAutoMargins(QCP::msLeft | QCP::msRight | QCP::msTop);
        rect->setMargins(QMargins(0, 0, 0, 0));
        strip->setAutoMargins(QCP::msLeft | QCP::msRight | QCP::msBottom);
        strip->setMargins(QMargins(0, 0, 0, 0));
        xa->setTickLabels(false);
        xa->setLabel(QString());
        QCPAxis* sx = strip->axis(QCPAxis::atBottom);
        QCPAxis* sy = strip->axis(QCPAxis::atLeft);
        Set_axis(sx, x_scale, xlo, xhi, 0.03, 0.03);
        sx->setLabel(QString::fromStdString(s.x_label));
        sx->setTickLabelFont(font);
        sx->setLabelFont(font);
        sy->setRange(0, static_cast<double>(rows));
        auto ticker = QSharedPointer<QCPAxisTickerText>(new QCPAxisTickerText);
        ticker->addTick(static_cast<double>(rows) / 2, Sweep_plot_strip_label);
        ticker->setSubTickCount(0);
        sy->setTicker(ticker);
        sy->setTickLength(0, 0);
        sy->setTickLabelFont(font);
        sy->grid()->setVisible(false);
        sx->grid()->setPen(xa->grid()->pen());
        (new Marks(strip, s, p, x_scale, rows, merged, mark_row))->removeFromLegend();
    }
    plot.replot();
}

// The study is only borrowed by the drawing callback; the result and the reason in `error` are
// those of Write_plot_file.
bool Write_sweep_plot_file(const Sweep_plot& study, const std::string& path, Q_map_format format,
                           std::string& error) {
    return Write_plot_file(
        Sweep_plot_width, Sweep_plot_height, [&](QCustomPlot& plot) { Draw_sweep_plot(plot, study); }, path, format,
        error);
}

}  // namespace zantroc
