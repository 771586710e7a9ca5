// SPDX-License-Identifier: GPL-3.0-or-later
// The Calculation button: the lines it writes to standard output, an error
// during a run, the progress, input during a run and closing during a run; the
// Map button and the map window of the last run.
//
// The slots run in order on one form: each starts from the boxes and the map
// window the one before left.
//
// Standard output is a file for the whole test program, as when the user
// redirects it; Qt Test reports on the original standard output.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <qcustomplot.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "io/console_writer.h"
#include "app/form1.h"
#include "map/q_map.h"
#include "scan/run_settings.h"
#include "model/fp_env.h"
#include "test_form_support.h"

using namespace zantroc::tk;
using namespace form_test;

namespace {

QString Output_path;
qint64 Consumed = 0;

// What the program wrote to standard output since the last call. A run
// writes its last bytes when it ends: nothing is left in the writer's buffer
// to be written later.
QByteArray New_output() {
    QFile f(Output_path);
    if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
    const QByteArray all = f.readAll();
    const QByteArray fresh = all.mid(Consumed);
    Consumed = all.size();
    return fresh;
}

// The headless program's output for the same settings.
QByteArray Headless(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(ZANTROC_CLI), args);
    if (!p.waitForFinished(120000)) return "<headless program did not finish>";
    return p.readAllStandardOutput();
}

QList<QByteArray> Lines(const QByteArray& out) {
    QList<QByteArray> lines = out.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

}  // namespace

class Form_run_test : public QObject {
    Q_OBJECT
    std::unique_ptr<zantroc::Run_settings> S;
    std::unique_ptr<TForm1> F;
    std::unique_ptr<Error_boxes> boxes;
    int ends = 0;

    void Run_and_wait() {
        QSignalSpy ended(F.get(), &TForm1::Run_ended);
        QTest::mouseClick(F->Calculation, Qt::LeftButton);
        QVERIFY(F->Running());
        QVERIFY(ended.wait(120000));
        QVERIFY(!F->Running());
    }

    // Moves the mouse over the centre of the map cell of (n, e) and returns
    // the tooltip then shown.
    static QString Hover(QCustomPlot* plot, int n, int e) {
        const QPoint at(qRound(plot->xAxis->coordToPixel(n)), qRound(plot->yAxis->coordToPixel(10.0 * e)));
        QTest::mouseMove(plot, at);
        return QToolTip::text();
    }

    void Set_one_point() {
        Retype(F->SpinEdit_min_nD, "10");
        Retype(F->SpinEdit_max_nD, "10");
        Retype(F->SpinEdit_min_E_inj, "15");
        Retype(F->SpinEdit_max_E_inj, "15");
        F->Quit->setFocus(Qt::TabFocusReason);
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void nothing_written_before_first_calculation();
    void one_point_run_writes_expected_lines();
    void map_window_of_the_one_point_run();
    void progress_shows_densities_done();
    void open_map_window_follows_the_next_run();
    void run_without_a_pair_disables_map();
    void error_during_run_shows_box_and_form_still_works();
    void input_controls_greyed_during_run();
    void a_pipe_gets_each_run_when_it_ends();
    void input_ignored_during_run_and_close_ends_program();
};

void Form_run_test::initTestCase() {
    Application::Instance()->End_hook = [this] { ++ends; };
    boxes = std::make_unique<Error_boxes>(Application::Instance());
    S = std::make_unique<zantroc::Run_settings>();
    F = std::make_unique<TForm1>(*S);
    Application::Instance()->Set_main_form(F.get());
    F->show();
    Activate(F.get());
}

void Form_run_test::cleanupTestCase() {
    Application::Instance()->Set_main_form(nullptr);
    F.reset();
    boxes.reset();
}

void Form_run_test::nothing_written_before_first_calculation() {
    Retype(F->SpinEdit_He3, "-5");  // an error box too
    Dispatch_posted();
    QCOMPARE(boxes->shown.size(), 1);
    boxes->shown.clear();
    Activate(F.get());
    Retype(F->SpinEdit_He3, "0");
    QTest::mouseClick(F->Bohm_scaling, Qt::LeftButton);
    QTest::mouseClick(F->Kovrizhnikh_scaling, Qt::LeftButton);
    QVERIFY(!zantroc::Console().Opened());
    QCOMPARE(QFile(Output_path).size(), 0);
}

void Form_run_test::one_point_run_writes_expected_lines() {
    // Nothing to map before the first run.
    QVERIFY(!F->Map->isEnabled());
    QVERIFY(!F->Last_record());
    Set_one_point();
    QCOMPARE(int(S->min_nD), 10);
    QCOMPARE(int(S->max_E_inj), 15);
    Run_and_wait();
    Dispatch_posted();
    QVERIFY(boxes->shown.isEmpty());
    const QByteArray out = New_output();

    // The lines of a run with a solution, by the rules of the scan and the
    // report: the density line, whatever the solver says, the improvement
    // line, then an empty line, the star line, seven report lines, the end line.
    const QList<QByteArray> lines = Lines(out);
    QVERIFY(out.endsWith("\r\n"));
    for (const QByteArray& l : lines) QVERIFY(l.endsWith('\r'));
    QVERIFY(lines.size() >= 12);
    QCOMPARE(lines.front(), QByteArray("nD= 1.00E+0020\r"));
    const qsizetype r = lines.size() - 10;
    QVERIFY(lines[r - 1].startsWith("Current best solution: nD= 1.00E+0020  E_inj(keV)=150  E_equi(keV)="));
    QCOMPARE(lines[r], QByteArray("\r"));
    QCOMPARE(lines[r + 1], QByteArray("*********************Final best solution*********************\r"));
    QVERIFY(lines[r + 2].startsWith("nD= 1.00E+0020  ne="));
    QVERIFY(lines[r + 2].contains("  E_inj(keV)=150  E_equi(keV)="));
    QVERIFY(lines[r + 3].startsWith("Beta="));
    QVERIFY(lines[r + 4].startsWith("Ye="));
    QVERIFY(lines[r + 5].startsWith("nT/nD(%)="));
    QVERIFY(lines[r + 6].startsWith("TDexpsp="));
    // Rp 4.5 m: r 13.5, W 27, L = 135 pi = 424.1, H = 451.1, Vreactor = 66 pi^2 4.5^3 = 59358.3.
    QVERIFY(lines[r + 7].startsWith("Rp=4.50 r=13.50 W=27 L=424.1 H=451.1 Vreactor=59358.3 Pe_plant(MW)="));
    QVERIFY(lines[r + 8].startsWith("PfnDDm3/Pfusion(%)="));
    QCOMPARE(lines[r + 9], QByteArray("*******************************End***************************\r"));

    // Byte for byte what the headless program writes for the same settings.
    QCOMPARE(out, Headless({"--nd-min", "10", "--nd-max", "10", "--einj-min", "15", "--einj-max", "15"}));
}

// The one pair (nD 10, E_inj 15) was visited: Map opens its map, and hovering
// the cell names it.
void Form_run_test::map_window_of_the_one_point_run() {
    QVERIFY(F->Map->isEnabled());
    const zantroc::Scan_record* r = F->Last_record();
    QVERIFY(r);
    QVERIFY(r->finished);
    QCOMPARE(r->entries.size(), std::size_t{1});
    QCOMPARE(r->entries[0].n, 10);
    QCOMPARE(r->entries[0].e, 15);
    // The run printed an improvement line, so its pair is the admitted best.
    QCOMPARE(r->entries[0].outcome, zantroc::Pair_outcome::Admitted);
    QCOMPARE(r->best, std::optional<std::size_t>(0));

    QVERIFY(!F->Map_window());
    QTest::mouseClick(F->Map, Qt::LeftButton);
    TForm_map* w = F->Map_window();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QVERIFY(w->isWindow());
    QVERIFY(w->parentWidget() == nullptr);
    QCOMPARE(w->Record(), r);
    auto* plot = w->findChild<QCustomPlot*>();
    QVERIFY(plot);
    QCOMPARE(plot, w->Plot());
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // The cell of the pair, and nothing beside it.
    QCOMPARE(zantroc::Q_map_entry_at(*r, 10.0, 150.0), std::optional<std::size_t>(0));
    QVERIFY(!zantroc::Q_map_entry_at(*r, 11.0, 150.0));
    QVERIFY(plot->plottableCount() > 0);

    const QString tip = Hover(plot, 10, 15);
    QVERIFY2(tip.contains("nD = 10 x 1e19 m^-3"), qPrintable(tip));
    QVERIFY2(tip.contains("E_inj = 150 keV"), qPrintable(tip));
    QVERIFY2(tip.contains("admitted (best point)"), qPrintable(tip));
    QVERIFY2(tip.contains("Q = "), qPrintable(tip));
    QVERIFY2(tip.contains("E_equi = "), qPrintable(tip));
    QToolTip::hideText();

    // A second click raises the same window; the map stays as it was.
    QTest::mouseClick(F->Map, Qt::LeftButton);
    QCOMPARE(F->Map_window(), w);
    QCOMPARE(w->Plot(), plot);
    QVERIFY(w->isVisible());
    Activate(F.get());
}

void Form_run_test::progress_shows_densities_done() {
    Retype(F->SpinEdit_max_nD, "11");
    F->Quit->setFocus(Qt::TabFocusReason);
    QSignalSpy values(F->ProgressBar_run, &QProgressBar::valueChanged);
    QSignalSpy ended(F.get(), &TForm1::Run_ended);
    QTest::mouseClick(F->Calculation, Qt::LeftButton);
    QVERIFY(!F->Map->isEnabled());
    QVERIFY(F->ProgressBar_run->isVisible());
    QCOMPARE(F->ProgressBar_run->maximum(), 2);
    QCOMPARE(F->Label_run->text(), QString("nD 0 of 2 done"));
    QVERIFY(ended.wait(120000));
    // Each density done reached the window while the run went on.
    QList<int> seen;
    for (const auto& v : values) seen << v.at(0).toInt();
    QCOMPARE(seen, (QList<int>{0, 1, 2}));
    QVERIFY(!F->ProgressBar_run->isVisible());
    QVERIFY(!F->Label_run->isVisible());
    // The progress sits in the free column between Calculation and Quit.
    const QRect bar = F->ProgressBar_run->geometry(), label = F->Label_run->geometry();
    for (QWidget* w : F->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w == F->ProgressBar_run || w == F->Label_run) continue;
        QVERIFY2(!w->geometry().intersects(bar) && !w->geometry().intersects(label), qPrintable(w->objectName()));
    }
    const QList<QByteArray> lines = Lines(New_output());
    QCOMPARE(lines.front(), QByteArray("nD= 1.00E+0020\r"));
    QVERIFY(lines.contains("nD= 1.10E+0020\r"));
}

// The map window stayed open through the run of nD 10 to 11 at E_inj 15: it
// now shows that run's two pairs.
void Form_run_test::open_map_window_follows_the_next_run() {
    QVERIFY(F->Map->isEnabled());
    TForm_map* w = F->Map_window();
    QVERIFY(w && w->isVisible());
    const zantroc::Scan_record* r = F->Last_record();
    QCOMPARE(w->Record(), r);
    QCOMPARE(r->entries.size(), std::size_t{2});
    QCOMPARE(r->entries[1].n, 11);
    QCOMPARE(r->entries[1].e, 15);
    const QString tip = Hover(w->Plot(), 11, 15);
    QVERIFY2(tip.startsWith("nD = 11 x 1e19 m^-3\nE_inj = 150 keV\n"), qPrintable(tip));
    QToolTip::hideText();
    Activate(F.get());
}

// Min nD above max nD: the run visits no pair, so there is nothing to map.
void Form_run_test::run_without_a_pair_disables_map() {
    Retype(F->SpinEdit_min_nD, "12");
    F->Quit->setFocus(Qt::TabFocusReason);
    QCOMPARE(int(S->min_nD), 12);
    QCOMPARE(int(S->max_nD), 11);
    Run_and_wait();
    Dispatch_posted();
    QVERIFY(boxes->shown.isEmpty());
    QVERIFY(F->Last_record());
    QVERIFY(F->Last_record()->entries.empty());
    QVERIFY(!F->Map->isEnabled());
    QVERIFY(!F->Map_window()->isVisible());
    QTest::mouseClick(F->Map, Qt::LeftButton);
    QVERIFY(!F->Map_window()->isVisible());
    // No density line: the run went straight to its report.
    QVERIFY(!New_output().startsWith("nD="));
    Retype(F->SpinEdit_min_nD, "10");
    F->Quit->setFocus(Qt::TabFocusReason);
}

void Form_run_test::error_during_run_shows_box_and_form_still_works() {
    Retype(F->SpinEdit_max_nD, "10");
    // 0 typed and not yet limited: the box keeps the focus, as Calculation
    // never takes it.
    Retype(F->SpinEdit_min_nD, "0");
    QCOMPARE(int(S->min_nD), 0);
    Run_and_wait();
    QVERIFY(F->SpinEdit_min_nD->Edit()->hasFocus());
    // The error came at the first pair: none was recorded.
    QVERIFY(F->Last_record()->entries.empty());
    QVERIFY(!F->Map->isEnabled());
    Dispatch_posted();
    QCOMPARE(boxes->Texts(), QStringList{QString::fromUtf8("Division par zéro en virgule flottante.")});
    QCOMPARE(boxes->shown.front().icon, QMessageBox::Critical);
    boxes->shown.clear();
    // The lines written before the error stay: the density line of n = 0.
    QCOMPARE(New_output(), QByteArray("nD= 0.00E+0000\r\n"));

    // The form and its settings are as they were, and work on.
    Activate(F.get());
    QCOMPARE(F->SpinEdit_min_nD->Text(), QString("0"));
    QCOMPARE(F->SpinEdit_max_nD->Text(), QString("10"));
    QVERIFY(F->SpinEdit_min_nD->Edit()->hasFocus());
    QTest::keyClick(F->SpinEdit_min_nD->Edit(), Qt::Key_Tab);
    QCOMPARE(F->SpinEdit_min_nD->Text(), QString("1"));
    QCOMPARE(int(S->min_nD), 1);
    Set_one_point();
    Run_and_wait();
    Dispatch_posted();
    QVERIFY(boxes->shown.isEmpty());
    QCOMPARE(Lines(New_output()).back(), QByteArray("*******************************End***************************\r"));
    QVERIFY(F->Map->isEnabled());
}

// While a run executes, every control that takes input for the settings or
// starts a run is disabled, and only Quit (and the close button) stays live;
// all come back with the focus where it was when the run ends.
void Form_run_test::input_controls_greyed_during_run() {
    Set_one_point();
    Retype(F->SpinEdit_He3, "0");
    auto* focused = F->SpinEdit_He3->Edit();
    QVERIFY(focused->hasFocus());
    const std::vector<QWidget*> inputs = {F->SpinEdit_Rp_dm,     F->SpinEdit_min_nD,   F->SpinEdit_max_nD,
                                          F->SpinEdit_min_E_inj,  F->SpinEdit_max_E_inj, F->SpinEdit_He3,
                                          F->Configuration_SP,    F->Configuration_WR,  F->Kovrizhnikh_scaling,
                                          F->Bohm_scaling,        F->Calculation,       F->Memo1};
    for (QWidget* w : inputs) QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    QSignalSpy ended(F.get(), &TForm1::Run_ended);
    QTest::mouseClick(F->Calculation, Qt::LeftButton);
    QVERIFY(F->Running());
    for (QWidget* w : inputs) QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    QVERIFY(F->Quit->isEnabled());
    QVERIFY(F->Quit->hasFocus());
    QVERIFY(ended.wait(120000));
    for (QWidget* w : inputs) QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    QVERIFY(focused->hasFocus());
    QCOMPARE(F->SpinEdit_He3->Text(), QString("0"));
    Dispatch_posted();
    QVERIFY(boxes->shown.isEmpty());
    New_output();
}

// With standard output a pipe the lines are buffered, and a run's last bytes
// are written when it ends: a run of one short line (no pair) is whole in the
// pipe then. With the reader gone that write fails: the run's I/O error.
void Form_run_test::a_pipe_gets_each_run_when_it_ends() {
    Retype(F->SpinEdit_min_nD, "12");
    Retype(F->SpinEdit_max_nD, "11");
    F->Quit->setFocus(Qt::TabFocusReason);
    const auto before = std::signal(SIGPIPE, SIG_IGN);
    const int file = dup(1);
    int ends_of[2];
    QVERIFY(file >= 0 && pipe(ends_of) == 0);
    dup2(ends_of[1], 1);
    close(ends_of[1]);
    fcntl(ends_of[0], F_SETFL, O_NONBLOCK);

    Run_and_wait();
    Dispatch_posted();
    QVERIFY(boxes->shown.isEmpty());
    char bytes[256];
    const ssize_t n = read(ends_of[0], bytes, sizeof bytes);
    QCOMPARE(QByteArray(bytes, n > 0 ? static_cast<int>(n) : 0), QByteArray("End without any solution\r\n"));

    close(ends_of[0]);
    Run_and_wait();
    Dispatch_posted();
    QCOMPARE(boxes->Texts(), QStringList{QStringLiteral("Erreur E/S 32.")});  // EPIPE
    boxes->shown.clear();
    Activate(F.get());

    dup2(file, 1);
    close(file);
    std::signal(SIGPIPE, before);
    QCOMPARE(New_output(), QByteArray());
}

void Form_run_test::input_ignored_during_run_and_close_ends_program() {
    Retype(F->SpinEdit_min_nD, "10");
    Retype(F->SpinEdit_max_nD, "20");
    Retype(F->SpinEdit_min_E_inj, "15");
    Retype(F->SpinEdit_max_E_inj, "300");  // stays typed in the focused box
    const zantroc::Run_settings before = *S;
    QTest::mouseClick(F->Calculation, Qt::LeftButton);
    QVERIFY(F->Running());

    // Keys, clicks, arrows, Tab: nothing acts while the run executes.
    auto* e = F->SpinEdit_max_E_inj->Edit();
    QTest::keyClicks(e, "4");
    QTest::keyClick(e, Qt::Key_Up);
    QTest::keyClick(e, Qt::Key_Tab);
    QTest::mouseClick(F->SpinEdit_Rp_dm->Up_button(), Qt::LeftButton);
    QTest::keyClicks(F->SpinEdit_He3->Edit(), "7");
    QTest::mouseClick(F->Bohm_scaling, Qt::LeftButton);
    QTest::mouseClick(F->Configuration_SP, Qt::LeftButton);
    QTest::mouseClick(F->Calculation, Qt::LeftButton);
    QTest::mouseClick(F->Memo1->viewport(), Qt::LeftButton);
    // The boxes are greyed for the run: the focus went from the box to Quit,
    // and nothing moved it.
    QVERIFY(!e->isEnabled());
    QVERIFY(F->Quit->hasFocus());
    QCOMPARE(F->SpinEdit_max_E_inj->Text(), QString("300"));
    QCOMPARE(F->SpinEdit_Rp_dm->Text(), QString("45"));
    QCOMPARE(F->SpinEdit_He3->Text(), QString("0"));
    QVERIFY(F->Kovrizhnikh_scaling->Down() && F->Configuration_WR->Down());
    QVERIFY(F->GroupBox_scaling->isVisible());
    QCOMPARE(S->max_E_inj, before.max_E_inj);
    QCOMPARE(S->Rp, before.Rp);
    QCOMPARE(S->He3, before.He3);
    QCOMPARE(S->Scaling, before.Scaling);
    QCOMPARE(S->Configuration, before.Configuration);

    // Closing the window during the run ends the program, with status 1: the
    // run was cut.
    QVERIFY(F->close());
    QCOMPARE(ends, 1);
    QCOMPARE(Application::Instance()->End_status(), 1);
    QVERIFY(!F->Running());
    QVERIFY(!F->isVisible());
    const QByteArray out = New_output();
    QVERIFY(out.isEmpty() || (out.startsWith("nD= 1.00E+0020\r\n") && out.endsWith("\r\n")));
    Dispatch_posted();
    QVERIFY(boxes->shown.isEmpty());
}

int main(int argc, char** argv) {
    std::fflush(stdout);
    const int report_fd = dup(1);
    char path[] = "/tmp/zantroc_form_run_XXXXXX";
    const int out_fd = mkstemp(path);
    if (report_fd < 0 || out_fd < 0) return 2;
    dup2(out_fd, 1);
    close(out_fd);
    Output_path = QString::fromLocal8Bit(path);

    zantroc::Fp_init();
    Application app(argc, argv);
    std::vector<std::string> owned(argv, argv + argc);
    owned.push_back("-o");
    owned.push_back("/dev/fd/" + std::to_string(report_fd) + ",txt");
    std::vector<char*> args;
    for (auto& a : owned) args.push_back(a.data());
    Form_run_test t;
    const int rc = QTest::qExec(&t, int(args.size()), args.data());
    unlink(path);
    return rc;
}

#include "test_form_run.moc"
