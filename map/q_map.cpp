#include "map/q_map.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QMouseEvent>
#include <QToolTip>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "console/argument_text.h"

namespace zantroc {

namespace {

// Admitted points: a perceptually ordered scale (dark violet, low Q, to
// yellow, high Q), distinct from both greys.
const QColor Scale_colours[] = {QColor(0x44, 0x01, 0x54), QColor(0x3b, 0x52, 0x8b), QColor(0x21, 0x91, 0x8c),
                                QColor(0x5e, 0xc9, 0x62), QColor(0xfd, 0xe7, 0x25)};
const QColor Over_limit_colour(0xc8, 0xc8, 0xc8);  // light grey
const QColor Failed_colour(0x6e, 0x6e, 0x6e);      // dark grey

std::uint64_t Energies(const Scan_record& r) {
    return r.max_E_inj >= r.min_E_inj ? static_cast<std::uint64_t>(r.max_E_inj - r.min_E_inj + 1) : 0u;
}
std::uint64_t Densities(const Scan_record& r) {
    return r.max_nD >= r.min_nD ? static_cast<std::uint64_t>(r.max_nD - r.min_nD + 1) : 0u;
}

QString Fixed(double x, int decimals) { return QString::number(x, 'f', decimals); }

QString Settings_title(const Scan_record& r) {
    QString t;
    if (r.Configuration == "SP")
        t = "Straight pipes only (no limit test)";
    else
        t = QString("Whole reactor, %1 scaling").arg(QString::fromStdString(r.Scaling));
    t += QString(", Rp = %1 m, He3 = %2 of nD, B = 5 T").arg(Fixed(r.Rp, 2), Fixed(r.He3_ratio, 3));
    return t;
}

QString Counts_title(const Scan_record& r) {
    std::size_t admitted = 0, over = 0, failed = 0;
    for (const Scan_entry& x : r.entries) {
        if (x.outcome == Pair_outcome::Admitted) ++admitted;
        else if (x.outcome == Pair_outcome::Over_limit) ++over;
        else ++failed;
    }
    QString t = QString("nD %1 to %2 (1e19 m^-3), E_inj %3 to %4 keV: ")
                    .arg(r.min_nD)
                    .arg(r.max_nD)
                    .arg(10 * r.min_E_inj)
                    .arg(10 * r.max_E_inj);
    if (r.finished)
        t += QString(r.entries.size() == 1 ? "%1 pair" : "%1 pairs").arg(r.entries.size());
    else
        t += QString("run ended after %1 of %2 pairs").arg(r.entries.size()).arg(r.Pairs_planned());
    t += QString(", %1 admitted, %2 over a limit, %3 not solved").arg(admitted).arg(over).arg(failed);
    return t;
}

// A legend entry only: a filled square, no data.
void Add_legend_swatch(QCustomPlot& plot, const QString& name, const QColor& colour) {
    QCPGraph* g = plot.addGraph();
    g->setName(name);
    g->setLineStyle(QCPGraph::lsNone);
    g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, QPen(Qt::black, 0.5), QBrush(colour), 11));
}

}  // namespace

Q_map_format Q_map_format_for(std::string_view name) {
    if (name.size() >= 4) {
        const std::string_view ext = name.substr(name.size() - 4);
        std::string lower;
        for (char c : ext) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lower == ".pdf") return Q_map_format::Pdf;
    }
    return Q_map_format::Png;
}

std::optional<std::string> Q_map_refusal(const Scan_record& record) {
    if (!record.entries.empty()) return std::nullopt;
    if (record.Pairs_planned() == 0)
        return "no Q map: the ranges hold no (nD, E_inj) pair (nD " + std::to_string(record.min_nD) + " to " +
               std::to_string(record.max_nD) + ", E_inj " + std::to_string(record.min_E_inj) + " to " +
               std::to_string(record.max_E_inj) + ")";
    return std::string("no Q map: the run ended before its first pair");
}

std::optional<std::size_t> Q_map_entry_at(const Scan_record& r, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    const double n = std::floor(x + 0.5), e = std::floor(y / 10.0 + 0.5);
    if (n < r.min_nD || n > r.max_nD || e < r.min_E_inj || e > r.max_E_inj) return std::nullopt;
    const std::uint64_t i = static_cast<std::uint64_t>(n - r.min_nD) * Energies(r) +
                            static_cast<std::uint64_t>(e - r.min_E_inj);
    if (i >= r.entries.size()) return std::nullopt;
    return static_cast<std::size_t>(i);
}

std::string Q_map_entry_text(const Scan_record& r, std::size_t index) {
    const Scan_entry& x = r.entries.at(index);
    QString t = QString("nD = %1 x 1e19 m^-3\nE_inj = %2 keV\n").arg(x.n).arg(10 * x.e);
    QString outcome;
    switch (x.outcome) {
        case Pair_outcome::Admitted: outcome = "admitted"; break;
        case Pair_outcome::Over_limit:
            outcome = QString("over the %1 limit").arg(QString::fromStdString(Outcome_detail(x)));
            break;
        case Pair_outcome::Slowing_down:
            outcome = QString("not solved: slowing-down of %1").arg(QString::fromStdString(Outcome_detail(x)));
            break;
        case Pair_outcome::Pfusion_bis: outcome = "not solved: Pfusion and Pfusion_bis differ"; break;
        case Pair_outcome::Not_converged: outcome = "not solved: no convergence"; break;
        case Pair_outcome::Failed: outcome = "not solved"; break;
    }
    if (r.best && *r.best == index) outcome += " (best point)";
    t += outcome;
    if (x.has_Q) t += QString("\nQ = %1").arg(Fixed(x.Q, 3));
    if (x.Solved()) t += QString("\nE_equi = %1 keV").arg(Fixed(x.point.E_equi / 1000.0, 1));
    return t.toStdString();
}

bool Draw_q_map(QCustomPlot& plot, const Scan_record& r) {
    if (Q_map_refusal(r)) return false;

    plot.clearPlottables();
    plot.clearItems();
    plot.plotLayout()->clear();  // removes the axis rect, the title, the scale
    plot.plotLayout()->simplify();

    const int nx = static_cast<int>(Densities(r));
    const int ny = static_cast<int>(Energies(r));
    const std::uint64_t ne = Energies(r);

    // Layout: the title on top, then the axes with the colour scale at their
    // right, then the legend in one row.
    auto* heading = new QCPTextElement(&plot, "Q = Pfusion / Pinput over nD and E_inj", QFont("Liberation Sans", 13, QFont::Bold));
    plot.plotLayout()->addElement(0, 0, heading);
    auto* title = new QCPTextElement(&plot, Settings_title(r) + "\n" + Counts_title(r), QFont("Liberation Sans", 10));
    plot.plotLayout()->addElement(1, 0, title);
    auto* rect = new QCPAxisRect(&plot);
    plot.plotLayout()->addElement(2, 0, rect);
    auto* scale = new QCPColorScale(&plot);
    plot.plotLayout()->addElement(2, 1, scale);
    rect->setupFullAxesBox(true);
    QCPAxis* xa = rect->axis(QCPAxis::atBottom);
    QCPAxis* ya = rect->axis(QCPAxis::atLeft);
    plot.xAxis = xa;
    plot.yAxis = ya;
    plot.xAxis2 = rect->axis(QCPAxis::atTop);
    plot.yAxis2 = rect->axis(QCPAxis::atRight);
    const QFont font("Liberation Sans", 10);
    for (QCPAxis* a : {xa, ya, scale->axis()}) {
        a->setTickLabelFont(font);
        a->setLabelFont(font);
    }
    xa->setLabel("nD (1e19 m^-3)");
    ya->setLabel("E_inj (keV)");
    xa->setRange(r.min_nD - 0.5, r.max_nD + 0.5);
    ya->setRange(10.0 * r.min_E_inj - 5.0, 10.0 * r.max_E_inj + 5.0);
    for (QCPAxis* a : {xa, ya, plot.xAxis2, plot.yAxis2}) {
        QSharedPointer<QCPAxisTickerFixed> ticker(new QCPAxisTickerFixed);
        ticker->setTickStep(a == xa || a == plot.xAxis2 ? 1.0 : 10.0);  // the steps of the scan
        ticker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
        a->setTicker(ticker);
        a->grid()->setVisible(false);
    }

    // Two maps over the same cells: the greys of the points without a
    // coloured Q, and above them the Q of the admitted points. A cell a map
    // does not colour holds NaN and is transparent there.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The ranges run from the first cell's centre to the last one's; a
    // single cell is drawn over the range given, hence its full width.
    const QCPRange keys = nx > 1 ? QCPRange(r.min_nD, r.max_nD) : QCPRange(r.min_nD - 0.5, r.min_nD + 0.5);
    const QCPRange values = ny > 1 ? QCPRange(10.0 * r.min_E_inj, 10.0 * r.max_E_inj)
                                   : QCPRange(10.0 * r.min_E_inj - 5.0, 10.0 * r.min_E_inj + 5.0);
    auto* status = new QCPColorMap(xa, ya);
    auto* qmap = new QCPColorMap(xa, ya);
    for (QCPColorMap* m : {status, qmap}) {
        m->data()->setSize(nx, ny);
        m->data()->setRange(keys, values);
        m->data()->fill(nan);
        m->setInterpolate(false);
        m->setTightBoundary(false);
        m->removeFromLegend();
    }
    double qmin = std::numeric_limits<double>::infinity(), qmax = -qmin;
    for (std::size_t i = 0; i < r.entries.size(); ++i) {
        const Scan_entry& x = r.entries[i];
        const int kx = static_cast<int>(i / ne), ky = static_cast<int>(i % ne);
        if (x.outcome == Pair_outcome::Admitted && x.has_Q) {
            qmap->data()->setCell(kx, ky, x.Q);
            qmin = std::min(qmin, x.Q);
            qmax = std::max(qmax, x.Q);
        } else {
            status->data()->setCell(kx, ky, x.outcome == Pair_outcome::Over_limit ? 0.0 : 1.0);
        }
    }
    QCPColorGradient greys;
    greys.setColorStops({{0.0, Over_limit_colour}, {1.0, Failed_colour}});
    greys.setLevelCount(2);
    greys.setNanHandling(QCPColorGradient::nhTransparent);
    status->setGradient(greys);
    status->setDataRange(QCPRange(0.0, 1.0));

    QCPColorGradient gradient;
    QMap<double, QColor> stops;
    for (int k = 0; k < 5; ++k) stops.insert(k / 4.0, Scale_colours[k]);
    gradient.setColorStops(stops);
    gradient.setLevelCount(350);
    gradient.setNanHandling(QCPColorGradient::nhTransparent);
    qmap->setGradient(gradient);
    qmap->setColorScale(scale);
    scale->setGradient(gradient);
    scale->axis()->setLabel("Q (admitted points)");
    if (!(qmin <= qmax)) {  // no admitted point: an empty scale
        qmin = 0.0;
        qmax = 1.0;
    } else if (qmin == qmax) {
        qmin -= 0.5;
        qmax += 0.5;
    }
    qmap->setDataRange(QCPRange(qmin, qmax));
    scale->setDataRange(QCPRange(qmin, qmax));

    // The colour scale as tall as the axes.
    auto* margins = new QCPMarginGroup(&plot);
    rect->setMarginGroup(QCP::msBottom | QCP::msTop, margins);
    scale->setMarginGroup(QCP::msBottom | QCP::msTop, margins);

    // The legend in a row under the axes.
    plot.legend = new QCPLegend;
    plot.legend->setVisible(true);
    plot.plotLayout()->addElement(3, 0, plot.legend);
    plot.legend->setFillOrder(QCPLegend::foColumnsFirst);
    plot.legend->setLayer("legend");
    plot.legend->setBorderPen(Qt::NoPen);
    plot.legend->setIconSize(18, 18);  // taller than the text: room for its descenders
    plot.legend->setFont(font);
    plot.legend->setMargins(QMargins(8, 2, 8, 6));
    plot.legend->setColumnSpacing(24);
    for (int row : {0, 1, 3}) plot.plotLayout()->setRowStretchFactor(row, 0.001);
    Add_legend_swatch(plot, "over a limit (SHP, SNP or Beta)", Over_limit_colour);
    Add_legend_swatch(plot, "not solved (slowing-down, Pfusion_bis, no convergence)", Failed_colour);

    // The best point: a ring around its cell's centre, its Q beside it.
    QCPGraph* best = plot.addGraph(xa, ya);
    best->setName("best point");
    best->setLineStyle(QCPGraph::lsNone);
    best->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::black, 2.5), QBrush(Qt::white), 12));
    if (r.best) {
        const Scan_entry& b = r.entries[*r.best];
        const double bx = b.n, by = 10.0 * b.e;
        best->addData(bx, by);
        auto* label = new QCPItemText(&plot);
        label->setClipToAxisRect(true);
        label->setClipAxisRect(rect);
        // Away from the nearer edges, so that the label stays inside the axes.
        const bool right_half = bx > (r.min_nD + r.max_nD) / 2.0;
        const bool upper_half = by > 5.0 * (r.min_E_inj + r.max_E_inj);
        label->setPositionAlignment((right_half ? Qt::AlignRight : Qt::AlignLeft) |
                                    (upper_half ? Qt::AlignTop : Qt::AlignBottom));
        label->setText(QString(" best Q = %1 \n nD %2, E_inj %3 keV ").arg(Fixed(b.Q, 2)).arg(b.n).arg(10 * b.e));
        label->setFont(QFont("Liberation Sans", 10, QFont::Bold));
        label->setColor(Qt::black);
        label->setBrush(QBrush(QColor(255, 255, 255, 225)));
        label->setPen(QPen(Qt::black, 1));
        label->setPadding(QMargins(3, 2, 3, 2));
        // Clear of the ring: shift by a pixel margin, through a parent anchor.
        auto* tip = new QCPItemTracer(&plot);
        tip->setClipAxisRect(rect);
        tip->position->setAxes(xa, ya);
        tip->setGraph(nullptr);
        tip->position->setCoords(bx, by);
        tip->setStyle(QCPItemTracer::tsNone);
        label->position->setParentAnchor(tip->position);
        label->position->setType(QCPItemPosition::ptAbsolute);
        label->position->setCoords(right_half ? -10 : 10, upper_half ? 10 : -10);
    } else {
        best->setName("best point (none: no admitted point with Q > 0)");
    }
    plot.replot(QCustomPlot::rpImmediateRefresh);
    return true;
}

void Attach_q_map_tooltips(QCustomPlot& plot, const Scan_record& record) {
    plot.setMouseTracking(true);
    QCustomPlot* p = &plot;
    const Scan_record* rec = &record;
    QObject::connect(p, &QCustomPlot::mouseMove, p, [p, rec](QMouseEvent* ev) {
        const QPointF at = ev->position();
        std::optional<std::size_t> i;
        if (p->xAxis && p->yAxis && p->xAxis->axisRect()->rect().contains(at.toPoint()))
            i = Q_map_entry_at(*rec, p->xAxis->pixelToCoord(at.x()), p->yAxis->pixelToCoord(at.y()));
        if (i)
            QToolTip::showText(ev->globalPosition().toPoint(), QString::fromStdString(Q_map_entry_text(*rec, *i)), p);
        else
            QToolTip::hideText();
    });
}

bool Write_q_map_file(const Scan_record& record, const std::string& path, Q_map_format format,
                      std::string& error) {
    if (auto why = Q_map_refusal(record)) {
        error = *why;
        return false;
    }
    // Qt's own notices (a run-time directory it defaults, and the like) are
    // not the program's output; its critical messages still reach stderr.
    struct Quiet_notices {
        QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
            });
        ~Quiet_notices() { qInstallMessageHandler(previous); }
    } quiet;
    std::unique_ptr<QApplication> app;
    if (!QApplication::instance()) {
        // A file needs no display: unless the user names a platform, the
        // offscreen one is taken, so that a missing or unreachable display
        // (a stale DISPLAY over ssh) cannot end the program after its run.
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (!platform || !*platform) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "zantroc";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        // Qt takes the user's locale; the program's numbers and messages
        // stay in C.
        std::setlocale(LC_ALL, "C");
    }
    bool ok;
    {
        QCustomPlot plot;
        plot.resize(Q_map_width, Q_map_height);
        Draw_q_map(plot, record);
        const QString file = QString::fromStdString(path);
        ok = format == Q_map_format::Pdf ? plot.savePdf(file, Q_map_width, Q_map_height)
                                         : plot.savePng(file, Q_map_width, Q_map_height, 1.0);
    }
    if (!ok) error = "cannot write the Q map to " + Shown_argument(path);
    return ok;
}

}  // namespace zantroc
