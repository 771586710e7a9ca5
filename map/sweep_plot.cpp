#include "map/sweep_plot.h"

#include <qcustomplot.h>

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

namespace zantroc {

namespace {

const QColor Curve_colours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                                QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f)};

// One curve of one panel: the solutions joined by a line (a gap where a
// combination had none), and the others marked on the axis below the panel.
void Add_curve(QCustomPlot& plot, QCPAxisRect* rect, const Sweep_plot_curve& c, const QColor& colour, bool q_panel,
               bool in_legend, double axis_at) {
    QCPGraph* g = plot.addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    g->setPen(QPen(colour, 2));
    g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, 6));
    g->setName(QString::fromStdString(c.label.empty() ? std::string("best point") : c.label));
    QCPGraph* none = plot.addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    none->setLineStyle(QCPGraph::lsNone);
    none->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, QPen(colour, 2), Qt::NoBrush, 9));
    QCPGraph* failed = plot.addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    failed->setLineStyle(QCPGraph::lsNone);
    failed->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssTriangleInverted, QPen(colour, 2), Qt::NoBrush, 9));
    // A best point on the edge of its window is drawn hollow: it may be only
    // the edge of the box searched.
    QCPGraph* edge = plot.addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    edge->setLineStyle(QCPGraph::lsNone);
    edge->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(colour, 1.5), Qt::white, 8));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Sweep_plot_point& p : c.points) {
        if (p.solution) {
            g->addData(p.x, q_panel ? p.Q : p.Pe_plant_MW);
            if (p.edge) edge->addData(p.x, q_panel ? p.Q : p.Pe_plant_MW);
        } else {
            g->addData(p.x, nan);  // the line breaks here
            (p.error ? failed : none)->addData(p.x, axis_at);
        }
    }
    none->removeFromLegend();
    failed->removeFromLegend();
    edge->removeFromLegend();
    if (!in_legend) g->removeFromLegend();
}

// The range of a panel's values over every curve: solutions only.
QCPRange Value_range(const Sweep_plot& s, bool q_panel) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Sweep_plot_curve& c : s.curves)
        for (const Sweep_plot_point& p : c.points)
            if (p.solution) {
                const double v = q_panel ? p.Q : p.Pe_plant_MW;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    if (!(lo <= hi)) return QCPRange(0, 1);
    if (q_panel) lo = std::min(lo, 0.0);
    const double pad = hi > lo ? 0.08 * (hi - lo) : (hi != 0 ? 0.1 * std::abs(hi) : 1.0);
    return QCPRange(lo - pad, hi + pad);
}

}  // namespace

void Draw_sweep_plot(QCustomPlot& plot, const Sweep_plot& s) {
    plot.clearPlottables();
    plot.clearItems();
    plot.plotLayout()->clear();
    plot.setBackground(Qt::white);
    const QFont font("Liberation Sans", 10);

    auto* heading = new QCPTextElement(&plot, QString("Best Q and plant power against %1").arg(QString::fromStdString(s.x_name)),
                                       QFont("Liberation Sans", 13, QFont::Bold));
    plot.plotLayout()->addElement(0, 0, heading);
    auto* title = new QCPTextElement(&plot, QString::fromStdString(s.title), font);
    plot.plotLayout()->addElement(1, 0, title);
    auto* q_rect = new QCPAxisRect(&plot);
    auto* p_rect = new QCPAxisRect(&plot);
    plot.plotLayout()->addElement(3, 0, q_rect);
    plot.plotLayout()->addElement(4, 0, p_rect);
    auto* margins = new QCPMarginGroup(&plot);
    q_rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    p_rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);

    // The legend in a row of its own above the panels, so that it hides no curve.
    plot.legend = new QCPLegend;
    plot.legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    plot.legend->setWrap(4);
    plot.plotLayout()->addElement(2, 0, plot.legend);
    plot.plotLayout()->setRowStretchFactor(2, 0.001);
    plot.legend->setLayer("legend");
    plot.legend->setVisible(true);
    plot.legend->setFont(font);
    plot.legend->setBorderPen(Qt::NoPen);

    double xlo = std::numeric_limits<double>::infinity(), xhi = -xlo;
    for (const Sweep_plot_curve& c : s.curves)
        for (const Sweep_plot_point& p : c.points) {
            xlo = std::min(xlo, p.x);
            xhi = std::max(xhi, p.x);
        }
    if (!(xlo <= xhi)) xlo = 0, xhi = 1;
    const double xpad = xhi > xlo ? 0.03 * (xhi - xlo) : 0.5;
    const QCPRange xrange(xlo - xpad, xhi + xpad);
    const QCPRange q_range = Value_range(s, true), p_range = Value_range(s, false);

    struct Panel {
        QCPAxisRect* rect;
        QCPRange range;
        QString label;
        bool q;
    } panels[] = {{q_rect, q_range, "best Q = Pfusion / Pinput", true},
                  {p_rect, p_range, "Pe_plant (MW), the plant's net electric power", false}};
    for (const Panel& pn : panels) {
        QCPAxis* xa = pn.rect->axis(QCPAxis::atBottom);
        QCPAxis* ya = pn.rect->axis(QCPAxis::atLeft);
        xa->setRange(xrange);
        ya->setRange(pn.range);
        xa->setLabel(QString::fromStdString(s.x_name));
        ya->setLabel(pn.label);
        for (QCPAxis* a : {xa, ya}) {
            a->setTickLabelFont(font);
            a->setLabelFont(font);
        }
        for (std::size_t k = 0; k < s.curves.size(); ++k)
            Add_curve(plot, pn.rect, s.curves[k], Curve_colours[k % std::size(Curve_colours)], pn.q, pn.q,
                      pn.range.lower + 0.025 * pn.range.size());  // on the axis, just above its line
    }
    // The marks' own legend entries, once.
    auto* none = plot.addGraph(q_rect->axis(QCPAxis::atBottom), q_rect->axis(QCPAxis::atLeft));
    none->setLineStyle(QCPGraph::lsNone);
    none->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, QPen(Qt::black, 2), Qt::NoBrush, 9));
    none->setName("no solution (on the axis)");
    auto* failed = plot.addGraph(q_rect->axis(QCPAxis::atBottom), q_rect->axis(QCPAxis::atLeft));
    failed->setLineStyle(QCPGraph::lsNone);
    failed->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssTriangleInverted, QPen(Qt::black, 2), Qt::NoBrush, 9));
    failed->setName("error (on the axis)");
    auto* on_edge = plot.addGraph(q_rect->axis(QCPAxis::atBottom), q_rect->axis(QCPAxis::atLeft));
    on_edge->setLineStyle(QCPGraph::lsNone);
    on_edge->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::black, 1.5), Qt::white, 8));
    on_edge->setName("best point on its window's edge");
    if (p_range.lower < 0 && p_range.upper > 0) {
        auto* zero = new QCPItemStraightLine(&plot);
        zero->setClipAxisRect(p_rect);
        zero->point1->setAxes(p_rect->axis(QCPAxis::atBottom), p_rect->axis(QCPAxis::atLeft));
        zero->point2->setAxes(p_rect->axis(QCPAxis::atBottom), p_rect->axis(QCPAxis::atLeft));
        zero->point1->setCoords(0, 0);
        zero->point2->setCoords(1, 0);
        zero->setPen(QPen(Qt::gray, 1, Qt::DashLine));
    }
    plot.replot();
}

bool Write_sweep_plot_file(const Sweep_plot& study, const std::string& path, Q_map_format format,
                           std::string& error) {
    struct Quiet_notices {
        QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
            });
        ~Quiet_notices() { qInstallMessageHandler(previous); }
    } quiet;
    std::unique_ptr<QApplication> app;
    if (!QApplication::instance()) {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (!platform || !*platform) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "zantroc";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        std::setlocale(LC_ALL, "C");
    }
    bool ok;
    {
        QCustomPlot plot;
        plot.resize(Sweep_plot_width, Sweep_plot_height);
        Draw_sweep_plot(plot, study);
        const QString file = QString::fromStdString(path);
        ok = format == Q_map_format::Pdf ? plot.savePdf(file, Sweep_plot_width, Sweep_plot_height)
                                         : plot.savePng(file, Sweep_plot_width, Sweep_plot_height, 1.0);
    }
    if (!ok) error = "cannot write the plot to " + path;
    return ok;
}

}  // namespace zantroc
