// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/q_map.h"

#include <qcustomplot.h>

#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QMouseEvent>
#include <QToolTip>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>

#include "io/output_file.h"
#include "map/plot_style.h"

namespace zantroc {

namespace {

// Admitted points take the colour map (Viridis_gradient); the others two
// greys apart from it.
const QColor Over_limit_colour(0xc8, 0xc8, 0xc8);  // light grey
const QColor Failed_colour(0x6e, 0x6e, 0x6e);      // dark grey

QString Fixed(double x, int decimals) { return QString::number(x, 'f', decimals); }

// The line of the heading that names the settings held fixed over the scan. The field is written
// with the fewest digits that read back as the same number, so 5 stays "5".
QString Settings_title(const Scan_grid& r) {
    QString t;
    if (Configuration_named(r.Configuration) == Plasma_configuration::Straight_pipes)
        t = "Straight pipes only (no limit test)";
    else
        t = QString("Whole reactor, %1 scaling").arg(QString::fromStdString(r.Scaling));
    t += QString(", Rp = %1 m, He3 = %2 of nD, B = %3 T")
             .arg(Fixed(r.Rp, 2), Fixed(r.He3_ratio, 3), QString::number(r.model.field, 'g', QLocale::FloatingPointShortest));
    return t;
}

// The tally uses the kinds of the cells that are present; a kind that is neither admitted nor over
// a limit counts as not solved.
QString Counts_title(const Q_map_cells& r) {
    std::size_t admitted = 0, over = 0, failed = 0;
    for (const std::uint8_t k : r.kind) {
        if (k == Q_map_cells::Admitted) ++admitted;
        else if (k == Q_map_cells::Over_limit) ++over;
        else ++failed;
    }
    const Scan_grid& g = r.grid;
    // The grid holds energies in steps of 10 keV, hence the factor: a min_E_inj of 3 is written as
    // 30 keV.
    QString t = QString("nD %1 to %2 (1e19 m^-3), E_inj %3 to %4 keV: ")
                    .arg(g.min_nD)
                    .arg(g.max_nD)
                    .arg(10 * g.min_E_inj)
                    .arg(10 * g.max_E_inj);
    // A run that ended early states how many pairs it has out of the whole grid, so that blank
    // cells are not taken for results.
    if (r.finished)
        t += QString(r.Count() == 1 ? "%1 pair" : "%1 pairs").arg(r.Count());
    else
        t += QString("run ended after %1 of %2 pairs").arg(r.Count()).arg(g.Count());
    t += QString(", %1 admitted, %2 over a limit, %3 not solved").arg(admitted).arg(over).arg(failed);
    return t;
}

}  // namespace

std::optional<std::size_t> Q_map_entry_at(const Scan_record& r, double x, double y) {
    // NaN would pass the range test below, where each comparison with it is false, and then be
    // cast to int.
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    // Cells are centred on the scan's steps, so the nearest step is taken: x = 7.6 gives n = 8,
    // and y = 34 keV gives e = 3, the cell of 30 keV.
    const double n = std::floor(x + 0.5), e = std::floor(y / 10.0 + 0.5);
    // Beyond the ranges (and beyond an int) there is no cell.
    const Scan_grid& g = r.grid;
    if (n < g.min_nD || n > g.max_nD || e < g.min_E_inj || e > g.max_E_inj) return std::nullopt;
    const auto i = g.Index(static_cast<int>(n), static_cast<int>(e));
    // A run that ended early has fewer entries than its grid has cells, so a valid cell may still
    // have nothing to show.
    if (!i || *i >= r.entries.size()) return std::nullopt;
    return static_cast<std::size_t>(*i);
}

std::string Q_map_entry_text(const Scan_record& r, std::size_t index) {
    // at() throws std::out_of_range for an index past the entries; Q_map_entry_at returns indices
    // that are in range.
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
    // Q and E_equi are added independently of each other, each on its own condition, so a pair may
    // show one, both or neither.
    if (x.has_Q) t += QString("\nQ = %1").arg(Fixed(x.Q, 3));
    if (x.Solved()) t += QString("\nE_equi = %1 keV").arg(Fixed(x.point.E_equi / 1000.0, 1));
    return t.toStdString();
}

bool Draw_q_map(QCustomPlot& plot, const Scan_record& record) { return Draw_q_map(plot, Q_map_cells_of(record)); }

bool Draw_q_map(QCustomPlot& plot, const Q_map_cells& r) {
    // Tested before anything is cleared: on false the plot keeps what it showed.
    if (!Q_map_drawable(r)) return false;

    const Scan_grid& g = r.grid;
    const int nx = static_cast<int>(g.Densities());
    const int ny = static_cast<int>(g.Energies());
    const std::uint64_t ne = g.Energies();

    // Layout: the frame (heading, the run, the legend), the axes, and the
    // colour bar under them.
    const int width = plot.width();
    // Has to come first, since it clears the layout. The axes go into the row it returns, the
    // colour bar into the one after.
    const int row = Begin_plot(plot, "Q = Pfusion / Pinput over nD and E_inj", Settings_title(g) + "\n" + Counts_title(r),
                               width);
    auto* rect = new QCPAxisRect(&plot);
    plot.plotLayout()->addElement(row, 0, rect);
    // The top and right axes take their ranges from the bottom and left ones from now on, so
    // setting xa and ya below is enough.
    rect->setupFullAxesBox(true);
    QCPAxis* xa = rect->axis(QCPAxis::atBottom);
    QCPAxis* ya = rect->axis(QCPAxis::atLeft);
    // The axes these members named before went with the old layout. Attach_q_map_tooltips reads
    // xAxis and yAxis to turn pixels into coordinates.
    plot.xAxis = xa;
    plot.yAxis = ya;
    plot.xAxis2 = rect->axis(QCPAxis::atTop);
    plot.yAxis2 = rect->axis(QCPAxis::atRight);
    const QCPColorGradient gradient = Viridis_gradient();
    QCPColorScale* scale =
        Add_colour_bar(plot, *plot.plotLayout(), row + 1, 0, *rect, gradient, "Q = Pfusion / Pinput of the admitted points");
    const QFont& font = Plot_font();
    for (QCPAxis* a : {xa, ya}) {
        a->setTickLabelFont(font);
        a->setLabelFont(font);
    }
    xa->setLabel("nD (1e19 m^-3)");
    ya->setLabel("E_inj (keV)");
    // Half a cell is added beyond the outer centres so that the edge cells show whole: densities 1
    // to 10 give an axis from 0.5 to 10.5.
    xa->setRange(g.min_nD - 0.5, g.max_nD + 0.5);
    ya->setRange(10.0 * g.min_E_inj - 5.0, 10.0 * g.max_E_inj + 5.0);
    for (QCPAxis* a : {xa, ya, plot.xAxis2, plot.yAxis2}) {
        QSharedPointer<QCPAxisTickerFixed> ticker(new QCPAxisTickerFixed);
        ticker->setTickStep(a == xa || a == plot.xAxis2 ? 1.0 : 10.0);  // the steps of the scan
        // Where ticks at each step would be too dense, whole multiples of the step are used, so
        // ticks keep to values of the scan.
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
    const QCPRange keys = nx > 1 ? QCPRange(g.min_nD, g.max_nD) : QCPRange(g.min_nD - 0.5, g.min_nD + 0.5);
    const QCPRange values = ny > 1 ? QCPRange(10.0 * g.min_E_inj, 10.0 * g.max_E_inj)
                                   : QCPRange(10.0 * g.min_E_inj - 5.0, 10.0 * g.min_E_inj + 5.0);
    auto* status = new QCPColorMap(xa, ya);
    auto* qmap = new QCPColorMap(xa, ya);
    for (QCPColorMap* m : {status, qmap}) {
        // The size comes before the fill, because setting it makes the cell array anew.
        m->data()->setSize(nx, ny);
        m->data()->setRange(keys, values);
        // Cells that an unfinished run did not reach keep this NaN in both maps and show the white
        // background.
        m->data()->fill(nan);
        // Neighbouring cells are separate results; interpolation would paint values between them
        // that nobody computed.
        m->setInterpolate(false);
        // The outer cells reach half a cell beyond the range of centres, which meets the axis
        // ranges set above.
        m->setTightBoundary(false);
        m->removeFromLegend();
    }
    // Infinities the wrong way round: the first admitted Q replaces both, and if there is none
    // qmin stays above qmax, which is tested below.
    double qmin = std::numeric_limits<double>::infinity(), qmax = -qmin;
    for (std::size_t i = 0; i < r.Count(); ++i) {
        // The energy runs fastest: with ne = 4, cell i = 9 is in column 9 / 4 = 2 and row 9 % 4 =
        // 1.
        const int kx = static_cast<int>(i / ne), ky = static_cast<int>(i % ne);
        if (r.kind[i] == Q_map_cells::Admitted) {
            const double q = r.Q[i];
            qmap->data()->setCell(kx, ky, q);
            qmin = std::min(qmin, q);
            qmax = std::max(qmax, q);
        } else {
            // 0 and 1 are the two ends of the grey gradient below, which has two levels and so
            // mixes no third grey.
            status->data()->setCell(kx, ky, r.kind[i] == Q_map_cells::Over_limit ? 0.0 : 1.0);
        }
    }
    QCPColorGradient greys;
    greys.setColorStops({{0.0, Over_limit_colour}, {1.0, Failed_colour}});
    greys.setLevelCount(2);
    greys.setNanHandling(QCPColorGradient::nhTransparent);
    status->setGradient(greys);
    status->setDataRange(QCPRange(0.0, 1.0));

    if (!(qmin <= qmax)) {  // no admitted point: an empty scale
        qmap->setGradient(gradient);
        qmap->setColorScale(scale);
        qmap->setDataRange(QCPRange(0.0, 1.0));
        scale->setDataRange(QCPRange(0.0, 1.0));
    } else {
        const Colour_range colours = Colour_range_of(qmin, qmax);
        qmap->setGradient(colours.gradient);
        qmap->setColorScale(scale);
        // Set after the link to the scale, so that map and bar carry the same range.
        // Set_colour_range then gives the bar the gradient and, for a single value, its tick and
        // label.
        qmap->setDataRange(colours.range);
        Set_colour_range(*scale, colours);
    }

    // The greys the map shows, and the best point.
    const auto shown = [&r](std::uint8_t kind) { return std::find(r.kind.begin(), r.kind.end(), kind) != r.kind.end(); };
    if (shown(Q_map_cells::Over_limit))
        Add_legend_entry(plot, "over a limit (SHP, SNP or Beta)", Legend_icon::Of_swatch(Over_limit_colour));
    if (shown(Q_map_cells::Not_solved))
        Add_legend_entry(plot, "not solved (slowing-down, Pfusion_bis, no convergence)",
                         Legend_icon::Of_swatch(Failed_colour));
    const QCPScatterStyle ring(QCPScatterStyle::ssCircle, QPen(Qt::black, 2.5), QBrush(Qt::white), 12);
    Add_legend_entry(plot, r.best ? "best point" : "best point (none: no admitted point with Q > 0)",
                     Legend_icon::Of_mark(ring));
    Arrange_legend(plot, width);

    // The best point: a ring around its cell's centre, its Q beside it.
    QCPGraph* best = plot.addGraph(xa, ya);
    best->removeFromLegend();
    best->setLineStyle(QCPGraph::lsNone);
    best->setScatterStyle(ring);
    if (r.best) {
        // Turns the entry's index back into its steps of density and energy; as for the axis, an
        // energy step is 10 keV.
        const int bn = g.n_of(*r.best), be = g.e_of(*r.best);
        const double bx = bn, by = 10.0 * be;
        best->addData(bx, by);
        Add_point_label(plot, *rect, bx, by,
                        QString(" best Q = %1 \n nD %2, E_inj %3 keV ").arg(Fixed(r.best_Q, 2)).arg(bn).arg(10 * be));
    }
    // The layout is worked out in the replot, so the positions Plot_legend reports are valid after
    // it.
    plot.replot(QCustomPlot::rpImmediateRefresh);
    return true;
}

void Attach_q_map_tooltips(QCustomPlot& plot, const Scan_record& record) {
    // Without tracking, a widget gets mouse moves only while a button is held down.
    plot.setMouseTracking(true);
    QCustomPlot* p = &plot;
    // The handler keeps this pointer and not a copy, so the record must outlive the plot or at
    // least its last mouse move.
    const Scan_record* rec = &record;
    // The plot is also the context object, so the connection ends when the plot is destroyed.
    QObject::connect(p, &QCustomPlot::mouseMove, p, [p, rec](QMouseEvent* ev) {
        const QPointF at = ev->position();
        std::optional<std::size_t> i;
        // pixelToCoord also converts pixels outside the axes, so the pointer is first tested
        // against the axis rectangle.
        if (p->xAxis && p->yAxis && p->xAxis->axisRect()->rect().contains(at.toPoint()))
            i = Q_map_entry_at(*rec, p->xAxis->pixelToCoord(at.x()), p->yAxis->pixelToCoord(at.y()));
        if (i)
            QToolTip::showText(ev->globalPosition().toPoint(), QString::fromStdString(Q_map_entry_text(*rec, *i)), p);
        else
            QToolTip::hideText();
    });
}

namespace {

// Qt's message handler is a plain function without a data argument, so what it needs is kept in
// these variables. They serve one Q_map_application at a time, and the program name is kept as a
// pointer, so its text must stay valid.
const char* fatal_program = "zantroc";
void (*fatal_cleanup)() noexcept = nullptr;
std::string* fatal_platform = nullptr;
// Tells the handler which message fits: before the application is up a fatal error is put down to
// the platform, afterwards to Qt itself.
bool platform_started = false;

// Qt's own notices (a run-time directory it defaults, and the like) are not
// the program's output; its critical messages still reach standard error. A
// fatal one ends the process with status 1 and a word of the program's own,
// where Qt would abort.
void Q_map_messages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
    if (type != QtFatalMsg) return;
    // Runs here because _exit below calls neither destructors nor atexit functions.
    if (fatal_cleanup) fatal_cleanup();
    const std::string platform = fatal_platform ? *fatal_platform : std::string("?");
    if (!platform_started)
        std::fprintf(stderr,
                     "%s: cannot draw the Q map: the Qt platform '%s' does not start (QT_QPA_PLATFORM; "
                     "unset, the map is drawn offscreen)\n",
                     fatal_program, platform.c_str());
    else
        std::fprintf(stderr, "%s: cannot draw the Q map: Qt failed: %s\n", fatal_program,
                     text.section(QLatin1Char('\n'), 0, 0).toLocal8Bit().constData());
    // _exit does not flush the standard streams.
    std::fflush(stderr);
    _exit(1);
}

}  // namespace

struct Q_map_application::Impl {
    // The fatal handler reads this string through fatal_platform, so it has to live as long as
    // that pointer is set.
    std::string platform;
    std::unique_ptr<QApplication> app;
    QtMessageHandler previous = nullptr;
};

Q_map_application::Q_map_application(const char* program, void (*on_fatal)() noexcept) : impl_(new Impl) {
    fatal_program = program;
    fatal_cleanup = on_fatal;
    // A file needs no display: unless the user names a platform, the
    // offscreen one is taken, so that a missing or unreachable display (a
    // stale DISPLAY over ssh) plays no part.
    const char* named = std::getenv("QT_QPA_PLATFORM");
    if (!named || !*named) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Read back after the default is set, so the pointer is not null and the string names the
    // platform that will be tried.
    impl_->platform = std::getenv("QT_QPA_PLATFORM");
    fatal_platform = &impl_->platform;
    // In place before the application is constructed, since a platform that does not start is
    // reported as a fatal message from within that constructor.
    impl_->previous = qInstallMessageHandler(Q_map_messages);
    if (!QApplication::instance()) {
        // Static because QApplication keeps referring to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "zantroc";
        static char* argv[] = {name, nullptr};
        // Reset here, as an earlier object of this class may have left it true.
        platform_started = false;
        impl_->app = std::make_unique<QApplication>(argc, argv);
        // Qt takes the user's locale; the program's numbers and messages
        // stay in C.
        std::setlocale(LC_ALL, "C");
    }
    platform_started = true;
}

Q_map_application::~Q_map_application() {
    // The application ends while the handler is still installed, so notices of its shutdown are
    // filtered too. After that the former handler returns and the pointers into this object are
    // cleared.
    impl_->app.reset();
    qInstallMessageHandler(impl_->previous);
    fatal_platform = nullptr;
    fatal_cleanup = nullptr;
}

std::string Q_map_application::Platform() const {
    // Asks Qt for the platform in use, which can differ from impl_->platform if the application
    // existed before this object.
    return QGuiApplication::platformName().toStdString();
}

bool Render_q_map(const Q_map_cells& cells, Q_map_format format, std::string& bytes, std::string& error) {
    // The reason for a refusal comes from this test; Draw_q_map would only return false, and its
    // result is not looked at below. An application object must exist by now, since the plot is a
    // widget.
    if (auto drawable = Q_map_drawable(cells); !drawable) {
        error = drawable.error();
        return false;
    }
    // Declared outside the block: the buffer writes into it, and it is read after the buffer, the
    // plot and the PDF writer are gone.
    QByteArray data;
    bool ok = false;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QCustomPlot plot;
        plot.resize(Q_map_width, Q_map_height);
        Draw_q_map(plot, cells);
        if (format == Q_map_format::Pdf) {
            // A page of exactly the map's size in points, the plot drawn as
            // vectors on it.
            QPdfWriter pdf(&buffer);
            // At 72 dots per inch one device unit is one point, so the painter's window maps one
            // to one onto the page.
            pdf.setResolution(72);
            pdf.setCreator(QStringLiteral("zantroc"));
            pdf.setTitle(QStringLiteral("Q map"));
            QPageLayout layout;
            // Full page mode makes the whole sheet the painting area, with no margin taken off.
            layout.setMode(QPageLayout::FullPageMode);
            layout.setOrientation(QPageLayout::Portrait);
            layout.setMargins(QMarginsF(0, 0, 0, 0));
            layout.setPageSize(QPageSize(QSize(Q_map_width, Q_map_height), QPageSize::Point, QString(),
                                         QPageSize::ExactMatch));
            pdf.setPageLayout(layout);
            QCPPainter painter;
            if (painter.begin(&pdf)) {
                painter.setMode(QCPPainter::pmVectorized);
                // Labels are then drawn straight onto the page and not taken from cached pixmaps,
                // which would put raster images in the PDF.
                painter.setMode(QCPPainter::pmNoCaching);
                painter.setWindow(QRect(0, 0, Q_map_width, Q_map_height));
                plot.toPainter(&painter, Q_map_width, Q_map_height);
                // end() finishes the document, so its result decides whether the PDF counts as
                // drawn; if begin() failed, ok is still false.
                ok = painter.end();
            }
        } else {
            QImage image = plot.toPixmap(Q_map_width, Q_map_height, 1.0).toImage();
            // 96 dots per inch, as a screen shows it.
            image.setDotsPerMeterX(3780);
            image.setDotsPerMeterY(3780);
            ok = image.save(&buffer, "PNG");
        }
    }
    if (!ok) {
        error = "cannot draw the Q map";
        return false;
    }
    // Copied with its size, since PDF and PNG data may contain zero bytes.
    bytes.assign(data.constData(), static_cast<std::size_t>(data.size()));
    return true;
}

bool Write_q_map_file(const Scan_record& record, const std::string& path, Q_map_format format,
                      std::string& error) {
    const Q_map_cells cells = Q_map_cells_of(record);
    // Checked before an application is started or the output opened, so a record that cannot be
    // drawn touches neither.
    if (auto drawable = Q_map_drawable(cells); !drawable) {
        error = drawable.error();
        return false;
    }
    std::optional<Q_map_application> app;
    // Made just when the program has none, and kept until this function returns. With no cleanup
    // function given, a fatal Qt message goes straight to its text and the exit.
    if (!QApplication::instance()) app.emplace("zantroc", nullptr);
    Output_file file;
    std::string bytes;
    // Opened before the drawing, so a path that cannot be opened is reported without rendering
    // first. Each later step runs only if those before it succeeded.
    Expected<> done = file.Open(path);
    // Render_q_map has set `error` by then, and returning here skips Commit.
    if (done && !Render_q_map(cells, format, bytes, error)) return false;
    if (done) done = file.Write(bytes);
    if (done) done = file.Commit();
    if (!done) error = done.error();
    return done.has_value();
}

}  // namespace zantroc
