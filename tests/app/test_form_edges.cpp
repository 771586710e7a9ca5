// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog program at two edges: a screen too small for the form's stored
// position (1024 x 768), and a start with standard output closed.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "app/form1.h"
#include "io/console_writer.h"
#include "io/standard_descriptors.h"
#include "model/fp_env.h"
#include "scan/run_settings.h"
#include "test_form_support.h"

using namespace zantroc::tk;
using namespace form_test;

namespace {

// True when descriptor 1 is /dev/null opened read-only: the placeholder, not
// a file or a connection that took the free number.
bool Stdout_is_the_placeholder() {
    struct stat st, null;
    if (fstat(1, &st) != 0 || stat("/dev/null", &null) != 0) return false;
    return S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev && (fcntl(1, F_GETFL) & O_ACCMODE) == O_RDONLY;
}

}  // namespace

class Form_edges_test : public QObject {
    Q_OBJECT
    std::unique_ptr<zantroc::Run_settings> S;
    std::unique_ptr<TForm1> F;
    std::unique_ptr<Error_boxes> boxes;

    void Run_and_wait() {
        QSignalSpy ended(F.get(), &TForm1::Run_ended);
        QTest::mouseClick(F->Calculation, Qt::LeftButton);
        QVERIFY(F->Running());
        QVERIFY(ended.wait(120000));
        Dispatch_posted();
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void on_a_small_screen_the_whole_form_is_reachable();
    void closed_stdout_gives_an_io_error_box_and_the_form_goes_on();
};

void Form_edges_test::initTestCase() {
    Application::Instance()->End_hook = [] {};
    boxes = std::make_unique<Error_boxes>(Application::Instance());
    S = std::make_unique<zantroc::Run_settings>();
    F = std::make_unique<TForm1>(*S);
    Application::Instance()->Set_main_form(F.get());
    F->show();
    Activate(F.get());
    Dispatch_posted();  // the second look, once a frame may have come
}

void Form_edges_test::cleanupTestCase() {
    Application::Instance()->Set_main_form(nullptr);
    F.reset();
    boxes.reset();
}

void Form_edges_test::on_a_small_screen_the_whole_form_is_reachable() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(area.size(), QSize(1024, 768));
    const QRect frame = F->frameGeometry();
    QVERIFY2(area.contains(frame), qPrintable(QString("frame %1,%2 %3x%4")
                                                  .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    // Moved just enough: flush with the right edge; the height fits at the
    // stored position, which is kept.
    QCOMPARE(frame.right(), area.right());
    QCOMPARE(F->geometry().top(), 346);
    // Calculation and Quit on the screen.
    for (QWidget* w : {static_cast<QWidget*>(F->Calculation), static_cast<QWidget*>(F->Quit)})
        QVERIFY(area.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())));
}

// Standard output was closed at start: the placeholder holds it through the
// QApplication and the form, and each run ends with the I/O error box of an
// unusable standard output. The form works on.
void Form_edges_test::closed_stdout_gives_an_io_error_box_and_the_form_goes_on() {
    QVERIFY(Stdout_is_the_placeholder());
    Retype(F->SpinEdit_min_nD, "10");
    Retype(F->SpinEdit_max_nD, "10");
    Retype(F->SpinEdit_min_E_inj, "15");
    Retype(F->SpinEdit_max_E_inj, "15");
    F->Quit->setFocus(Qt::TabFocusReason);
    for (int run = 0; run < 2; ++run) {
        Run_and_wait();
        QCOMPARE(boxes->Texts(), QStringList{QString::fromUtf8("Erreur E/S 105.")});
        QCOMPARE(boxes->shown.front().icon, QMessageBox::Critical);
        boxes->shown.clear();
        QVERIFY(!F->Running());
        QVERIFY(F->Calculation->isEnabled());
    }
    // The settings still take input.
    Retype(F->SpinEdit_Rp_dm, "30");
    QCOMPARE(S->Rp, 3.0);
    QVERIFY(Stdout_is_the_placeholder());
}

int main(int argc, char** argv) {
    // Qt Test reports on a copy of standard output, which is then closed as
    // the user's shell closes it with >&-.
    const int report_fd = dup(1);
    if (report_fd < 0) return 2;
    close(1);
    zantroc::Hold_standard_descriptors();

    zantroc::Fp_init();
    Application app(argc, argv);
    std::vector<std::string> owned(argv, argv + argc);
    owned.push_back("-o");
    owned.push_back("/dev/fd/" + std::to_string(report_fd) + ",txt");
    std::vector<char*> args;
    for (auto& a : owned) args.push_back(a.data());
    Form_edges_test t;
    return QTest::qExec(&t, int(args.size()), args.data());
}

#include "test_form_edges.moc"
