// SPDX-License-Identifier: GPL-3.0-or-later
// The main form: its controls as built, the values after start, and the edge
// cases of the boxes and toggles, driven by real events.
#include <memory>

#include <QFontInfo>
#include <QSignalSpy>
#include <QTest>

#include "app/form1.h"
#include "scan/run_settings.h"
#include "test_form_support.h"

using namespace zantroc::tk;
using namespace form_test;

// Each test runs against a new TForm1 working on a new Run_settings, which init() builds and
// cleanup() destroys, so no test depends on what another typed. The tests act through clicks, keys
// and focus changes, then compare two things separately: what the widgets show and what S holds,
// since the two can differ while a box is being edited. Error boxes are collected in `boxes` and
// ends of the program are counted in `ends`, so a test can assert that something happened exactly
// once or not at all. The slots ending in _data fill the tables for the slots of the same name
// without the ending.
class Form_test : public QObject {
    Q_OBJECT
    std::unique_ptr<zantroc::Run_settings> S;
    // Works on *S, so S has to outlive it; cleanup() resets F first for that reason.
    std::unique_ptr<TForm1> F;
    std::unique_ptr<Error_boxes> boxes;
    // Calls of End_hook since the last init().
    int ends = 0;

    // Expects exactly one box since the list was last cleared: the whole list is compared, so a
    // second box fails as surely as a missing one. The list is emptied afterwards so that later
    // checks start from none, and the form is made the active window again so that a test can go
    // on typing.
    void Check_error_once() {
        // Has to come before the comparison, so that a box raised by a posted event is already in
        // the list.
        Dispatch_posted();
        QCOMPARE(boxes->Texts(), QStringList{QString::fromUtf8("Erreur de vérification d'étendue.")});
        QCOMPARE(boxes->shown.front().caption, QString("test_form"));
        boxes->shown.clear();
        Activate(F.get());
    }

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and for a data-driven
    // one around each row.
    void init();
    void cleanup();

    void window();
    void controls_as_built_data();
    void controls_as_built();
    void tab_order_runs_through_boxes_then_memo();
    void map_button_between_calculation_and_quit();
    void memo_text();
    void values_after_start();
    void straight_pipes_and_whole_reactor_round_trip();
    void scaling_survives_straight_pipes();
    void second_click_on_a_down_toggle_data();
    void second_click_on_a_down_toggle();
    void emptied_rp_box();
    void zero_in_rp_box_before_and_after_leaving();
    void sign_alone_and_negative_in_he3_box();
    void holding_he3_up_arrow_stops_at_35();
    void typed_300_in_nd_box();
    void pasted_300_in_nd_box();
    void typed_300_in_e_inj_box();
    void form_activate_runs_once();
    void quit_close_button_and_enter_end_the_program();
};

// The hook and the box collector are in place before the form exists, so nothing raised while it
// is built or shown is missed. The quit test also calls this by hand, always after cleanup().
void Form_test::init() {
    ends = 0;
    Application::Instance()->End_hook = [this] { ++ends; };
    boxes = std::make_unique<Error_boxes>(Application::Instance());
    S = std::make_unique<zantroc::Run_settings>();
    F = std::make_unique<TForm1>(*S);
    Application::Instance()->Set_main_form(F.get());
    F->show();
    Activate(F.get());
}

// The order matters: the application first lets go of its pointer to the form, then the form goes,
// then the settings it works on. The boxes go last, so they are still collecting while the form is
// destroyed.
void Form_test::cleanup() {
    Application::Instance()->Set_main_form(nullptr);
    F.reset();
    S.reset();
    boxes.reset();
}

void Form_test::window() {
    QCOMPARE(F->objectName(), QString("Form1"));
    QCOMPARE(F->windowTitle(), QString("Zantroc Version " ZANTROC_VERSION));
    QCOMPARE(F->size(), QSize(640, 339));
    // Minimum and maximum both equal the size, so the user cannot resize the form.
    QCOMPARE(F->minimumSize(), QSize(640, 339));
    QCOMPARE(F->maximumSize(), QSize(640, 339));
    QVERIFY(F->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(F->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(F->font().family(), QString("MS Sans Serif"));
    QCOMPARE(F->font().pixelSize(), 11);
    // The stored position. It needs a screen at least 847 + 640 = 1487 pixels wide; on a narrower
    // one the form is moved to the left, as test_form_edges.cpp checks at 1024.
    QCOMPARE(F->pos(), QPoint(847, 346));
}

// One row per control, tagged with its object name so that a failure names the control. Geometry
// is relative to the parent: Label_min_nD at (7, 42) inside GroupBox_nD at (194, 2) lies at (201,
// 44) on the form.
void Form_test::controls_as_built_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("family");
    // The font's size in pixels, not the height of the control.
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("colour");  // invalid: not checked
    // A default-constructed QColor is invalid, which is how a row says that its colour is left out
    // of the check.
    const QColor none, blue(0, 0, 255), red(255, 0, 0);
    const QString A = "Arial", M = "MS Sans Serif";
    auto row = [&](const char* n, const char* p, QRect g, const char* c, QString f, int h, bool b, QColor col) {
        QTest::newRow(n) << QString(n) << QString(p) << g << QString::fromUtf8(c) << f << h << b << col;
    };
    row("Calculation", "Form1", {519, 70, 118, 59}, "Calculation", A, 19, false, red);
    row("Label_Rp_dm", "Form1", {3, 40, 52, 16}, "Rp in dm", A, 13, false, blue);
    row("Label1", "Form1", {563, 50, 74, 16}, "He3 added", A, 13, false, blue);
    row("Label_He3", "Form1", {564, 34, 74, 16}, "in 1/1000 nD", A, 13, false, blue);
    row("Quit", "Form1", {517, 278, 119, 59}, "Quit", A, 11, true, none);
    // For the spin boxes the caption column holds the text shown at start.
    row("SpinEdit_Rp_dm", "Form1", {5, 8, 52, 35}, "45", A, 15, false, none);
    row("GroupBox_nD", "Form1", {194, 2, 124, 60}, "nD density (x1E19)", A, 11, true, none);
    row("Label_min_nD", "GroupBox_nD", {7, 42, 50, 16}, "Min", A, 13, false, blue);
    row("Label_max_nD", "GroupBox_nD", {71, 42, 42, 16}, "Max", A, 13, false, blue);
    row("SpinEdit_min_nD", "GroupBox_nD", {5, 16, 52, 27}, "10", A, 15, false, none);
    row("SpinEdit_max_nD", "GroupBox_nD", {69, 16, 52, 27}, "20", A, 15, false, none);
    row("GroupBox_E_inj", "Form1", {330, 2, 124, 60}, "E_inj (x10 keV)", A, 11, true, none);
    row("Label_min_E_inj", "GroupBox_E_inj", {7, 42, 50, 16}, "Min", A, 13, false, blue);
    row("Label_max_E_inj", "GroupBox_E_inj", {71, 42, 42, 16}, "Max", A, 13, false, blue);
    row("SpinEdit_min_E_inj", "GroupBox_E_inj", {5, 16, 52, 27}, "15", A, 15, false, none);
    row("SpinEdit_max_E_inj", "GroupBox_E_inj", {69, 16, 52, 27}, "70", A, 15, false, none);
    row("GroupBox_Configuration", "Form1", {64, 2, 121, 57}, "Configuration", M, 11, false, none);
    row("Configuration_SP", "GroupBox_Configuration", {5, 36, 110, 18}, "Straight pipes only", M, 11, true, none);
    row("Configuration_WR", "GroupBox_Configuration", {5, 14, 110, 18}, "Whole reactor", M, 11, true, none);
    row("GroupBox_scaling", "Form1", {462, 6, 91, 57}, "Scaling", M, 11, false, none);
    row("Kovrizhnikh_scaling", "GroupBox_scaling", {5, 14, 81, 18}, "Kovrizhnikh", M, 11, true, none);
    row("Bohm_scaling", "GroupBox_scaling", {5, 36, 81, 18}, "Bohm", M, 11, true, none);
    row("SpinEdit_He3", "Form1", {563, 1, 76, 35}, "0", A, 15, false, none);
    row("GroupBox_Resultats", "Form1", {0, 65, 516, 272}, "About this program", A, 11, true, none);
    row("Memo1", "GroupBox_Resultats", {2, 14, 511, 258}, "", A, 11, true, none);
}

// The search goes through the whole tree below the form, so controls inside group boxes are found
// by name alone; that they sit in the right box is checked separately through the parent.
void Form_test::controls_as_built() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(QString, family);
    QFETCH(int, height);
    QFETCH(bool, bold);
    QFETCH(QColor, colour);
    auto* w = F->findChild<QWidget*>(name);
    // Ends the row here when the name is unknown, before the pointer is used.
    QVERIFY(w);
    QCOMPARE(w->parentWidget()->objectName(), parent);
    QCOMPARE(w->geometry(), geometry);
    // Each kind of control keeps its caption under a different accessor. Memo1 is none of these
    // four kinds, so the empty caption in its row is not compared; memo_text() checks its content.
    if (auto* l = qobject_cast<QLabel*>(w)) QCOMPARE(l->text(), caption);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) QCOMPARE(b->text(), caption);
    else if (auto* g = qobject_cast<QGroupBox*>(w)) QCOMPARE(g->title(), caption);
    else if (auto* s = qobject_cast<Spin_box*>(w)) QCOMPARE(s->Text(), caption);
    // These read the font the control asks for; QFontInfo below reports the one it is really drawn
    // with.
    QCOMPARE(w->font().family(), family);
    QCOMPARE(w->font().pixelSize(), height);
    QCOMPARE(w->font().bold(), bold);
    // "Arial" and "MS Sans Serif" are drawn with the metric-compatible free face.
    QCOMPARE(QFontInfo(w->font()).family(), QString("Liberation Sans"));
    if (colour.isValid()) {
        // A label paints its text with WindowText, a button with ButtonText. The rows with a
        // colour are labels, apart from the Calculation button.
        const auto role = qobject_cast<QLabel*>(w) ? QPalette::WindowText : QPalette::ButtonText;
        QCOMPARE(w->palette().color(role), colour);
    }
}

// The walk starts on Quit, so the first Tab wraps round to the Rp box and the eighth comes back to
// Quit: one full circle, which also shows that nothing else is in the chain.
void Form_test::tab_order_runs_through_boxes_then_memo() {
    const QList<QWidget*> expected{F->SpinEdit_Rp_dm->Edit(),     F->SpinEdit_min_nD->Edit(),
                                   F->SpinEdit_max_nD->Edit(),    F->SpinEdit_min_E_inj->Edit(),
                                   F->SpinEdit_max_E_inj->Edit(), F->SpinEdit_He3->Edit(),
                                   F->Memo1,                      F->Quit};
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(F->Quit));
    QList<QWidget*> visited;
    for (int i = 0; i < expected.size(); ++i) {
        // The key goes to whichever widget has the focus at that moment, so each step starts where
        // the last one ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    QCOMPARE(visited, expected);
    // These are worked with the mouse only. Without a focus policy they stay out of the Tab chain,
    // and a click on them leaves the box being edited in its editing state.
    for (QWidget* w : {static_cast<QWidget*>(F->Calculation), static_cast<QWidget*>(F->Map),
                       static_cast<QWidget*>(F->Configuration_SP),
                       static_cast<QWidget*>(F->Configuration_WR), static_cast<QWidget*>(F->Kovrizhnikh_scaling),
                       static_cast<QWidget*>(F->Bohm_scaling)})
        QCOMPARE(w->focusPolicy(), Qt::NoFocus);
}

// The Map button sits in the free column right of the memo, below the progress
// of a run and above Quit, and overlaps nothing. Before any run it is disabled
// and a click opens nothing.
void Form_test::map_button_between_calculation_and_quit() {
    auto* map = F->findChild<Push_button*>("Map");
    QVERIFY(map);
    // The child found by name and the form's own member have to be the same button.
    QCOMPARE(static_cast<QWidget*>(map), static_cast<QWidget*>(F->Map));
    QCOMPARE(map->parentWidget(), static_cast<QWidget*>(F.get()));
    QCOMPARE(map->text(), QString("Map"));
    QVERIFY(!map->icon().isNull());
    QVERIFY(map->isVisible());
    QVERIFY(!map->isEnabled());

    // In the form's coordinates, because the button's parent was just checked to be the form. That
    // makes it comparable with the other direct children.
    const QRect g = map->geometry();
    // Columns: within Calculation's, x 519 to 636 (519 + 118 - 1), right of
    // the memo's group box (x 0 to 515).
    QVERIFY(g.left() >= 519 && g.right() <= 636);
    // Rows: the progress label ends at y 191 (160 + 32 - 1), Quit starts at 278.
    QVERIFY(g.top() > F->Label_run->geometry().bottom());
    // With the label ending at 191 and Quit starting at 278, the button has rows 192 to 277, so it
    // can be at most 86 pixels high.
    QVERIFY(g.bottom() < F->Quit->geometry().top());
    QVERIFY(g.top() > F->Calculation->geometry().bottom());
    // Direct children only: the geometry of a control inside a group box is relative to that box
    // and could not be compared with g.
    for (QWidget* w : F->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w == map) continue;
        QVERIFY2(!w->geometry().intersects(g), qPrintable(w->objectName()));
    }

    QTest::mouseClick(map, Qt::LeftButton);
    QVERIFY(!F->Map_window());
    QVERIFY(!F->Last_record());
}

void Form_test::memo_text() {
    const QStringList lines = F->Memo1->toPlainText().split('\n');
    // The opening line and the 14 rows compared below.
    QCOMPARE(lines.size(), 15);
    // The opening paragraph presents the program and names its article.
    QVERIFY(lines[0].contains("Zantroc"));
    QVERIFY(lines[0].contains("article \""));
    // Compared character for character, including the spaces at the ends of some rows; an empty
    // string is a blank line in the memo.
    const QStringList rows{
        "",
        "The variables used correspond to the ones used in this article.",
        "The default pipe radius Rp (4.5 m) in the default configuration (\"WR\" for \"Whole reactor\") ",
        QString::fromUtf8("gives the best results (see §3.2 and §3.3 of the article)."),
        "",
        "The range of nD (density of D+ ions) and the range of E_inj (energy of the injected ",
        "particles) can be modified, according to the results. The normal scaling is the ",
        "\"Kovrizhnikh\" one but the Bohm scaling could be tested.",
        QString::fromUtf8("It can be added a very small proportion of He3+ ions to boost the D-D reactor (see §3.5 of "),
        "the article). The main result is the mechanical gain Q, which must be the highest possible.",
        "All the results are given in the DOS window. According to the selected ranges, several ",
        "minutes of calculation are needed.",
        "Results can be copied-pasted from the DOS window. For this, click on the upper bar, then ",
        "click on \"Modify\" and \"Select all\". Afterwards, click on the upper bar, then click on \"Copy\".",
    };
    QCOMPARE(lines.mid(1), rows);
    QVERIFY(!F->Memo1->isReadOnly());
}

// Checks each start value twice, as the box shows it and as the settings hold it, and that
// reaching this state raised no error box.
void Form_test::values_after_start() {
    const QStringList shown{F->SpinEdit_Rp_dm->Text(),     F->SpinEdit_min_nD->Text(),
                            F->SpinEdit_max_nD->Text(),    F->SpinEdit_min_E_inj->Text(),
                            F->SpinEdit_max_E_inj->Text(), F->SpinEdit_He3->Text()};
    QCOMPARE(shown, (QStringList{"45", "10", "20", "15", "70", "0"}));
    QVERIFY(F->Configuration_WR->Down() && !F->Configuration_SP->Down());
    QVERIFY(F->Kovrizhnikh_scaling->Down() && !F->Bohm_scaling->Down());
    QVERIFY(F->GroupBox_scaling->isVisible());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(F->Quit));
    QCOMPARE(S->Rp_dm, 45);
    // Rp is the box's value divided by ten: 45 gives 4.5. QCOMPARE allows doubles a small relative
    // difference, so the division need not be exact to the last bit; a comparison with 0.0 does
    // need a true zero.
    QCOMPARE(S->Rp, 4.5);
    QCOMPARE(S->Configuration, std::string("WR"));
    QCOMPARE(S->Scaling, std::string("Kovrizhnikh"));
    QCOMPARE(S->min_nD, 10);
    QCOMPARE(S->max_nD, 20);
    QCOMPARE(S->min_E_inj, 15);
    QCOMPARE(S->max_E_inj, 70);
    QCOMPARE(S->He3, 0);
    QCOMPARE(S->He3_ratio, 0.0);
    QVERIFY(boxes->shown.isEmpty());
}

// Choosing a configuration rewrites the energy boxes and the settings together, and shows the
// scaling group for the whole reactor only.
void Form_test::straight_pipes_and_whole_reactor_round_trip() {
    QTest::mouseClick(F->Configuration_SP, Qt::LeftButton);
    QVERIFY(F->Configuration_SP->Down() && !F->Configuration_WR->Down());
    QVERIFY(!F->GroupBox_scaling->isVisible());
    // What the boxes show is what is scanned: 2.5 to 3 MeV.
    QCOMPARE(F->SpinEdit_min_E_inj->Text(), QString("250"));
    QCOMPARE(F->SpinEdit_max_E_inj->Text(), QString("300"));
    QCOMPARE(S->Configuration, std::string("SP"));
    QCOMPARE(S->min_E_inj, 250);
    QCOMPARE(S->max_E_inj, 300);

    QTest::mouseClick(F->Configuration_WR, Qt::LeftButton);
    QVERIFY(F->Configuration_WR->Down() && !F->Configuration_SP->Down());
    QVERIFY(F->GroupBox_scaling->isVisible());
    // Going back does not restore the start values: the form starts with 15 to 70, but choosing
    // the whole reactor sets 30 to 70.
    QCOMPARE(F->SpinEdit_min_E_inj->Text(), QString("30"));
    QCOMPARE(F->SpinEdit_max_E_inj->Text(), QString("70"));
    QCOMPARE(S->Configuration, std::string("WR"));
    QCOMPARE(S->min_E_inj, 30);
    QCOMPARE(S->max_E_inj, 70);
    // The boxes are back to 1..100: an arrow step from 100 stays at 100.
    Retype(F->SpinEdit_max_E_inj, "100");
    // With an upper limit still high enough for the 300 of straight pipes, this step would show
    // 101.
    QTest::keyClick(F->SpinEdit_max_E_inj->Edit(), Qt::Key_Up);
    QCOMPARE(F->SpinEdit_max_E_inj->Text(), QString("100"));
    QVERIFY(boxes->shown.isEmpty());
}

// Straight pipes only hide the scaling group. The choice made in it stays in the settings
// meanwhile, and the toggles show it again afterwards.
void Form_test::scaling_survives_straight_pipes() {
    QTest::mouseClick(F->Bohm_scaling, Qt::LeftButton);
    QTest::mouseClick(F->Configuration_SP, Qt::LeftButton);
    QCOMPARE(S->Scaling, std::string("Bohm"));
    QTest::mouseClick(F->Configuration_WR, Qt::LeftButton);
    QVERIFY(F->GroupBox_scaling->isVisible());
    QVERIFY(F->Bohm_scaling->Down() && !F->Kovrizhnikh_scaling->Down());
    QCOMPARE(S->Scaling, std::string("Bohm"));
}

void Form_test::second_click_on_a_down_toggle_data() {
    QTest::addColumn<QString>("toggle");
    QTest::addColumn<QString>("sibling");
    QTest::addColumn<QString>("configuration");
    QTest::addColumn<QString>("scaling");
    // Minimum and maximum joined by a space, in the form the test builds from the boxes and from
    // the settings.
    QTest::addColumn<QString>("e_inj");  // the E_inj boxes after the second click
    QTest::newRow("whole reactor") << "Configuration_WR" << "Configuration_SP" << "WR" << "Kovrizhnikh" << "30 70";
    QTest::newRow("straight pipes") << "Configuration_SP" << "Configuration_WR" << "SP" << "Kovrizhnikh"
                                    << "250 300";
    QTest::newRow("Kovrizhnikh") << "Kovrizhnikh_scaling" << "Bohm_scaling" << "WR" << "Kovrizhnikh" << "40 60";
    QTest::newRow("Bohm") << "Bohm_scaling" << "Kovrizhnikh_scaling" << "WR" << "Bohm" << "40 60";
}

// A second click releases the toggle without pressing its sibling, so neither is down. The
// settings keep the last choice, which means that S, not Down(), tells which configuration or
// scaling is in force.
void Form_test::second_click_on_a_down_toggle() {
    QFETCH(QString, toggle);
    QFETCH(QString, sibling);
    QFETCH(QString, configuration);
    QFETCH(QString, scaling);
    QFETCH(QString, e_inj);
    auto* t = F->findChild<Toggle*>(toggle);
    auto* s = F->findChild<Toggle*>(sibling);
    // Whole reactor and Kovrizhnikh are already down at start; the other two need this first
    // click, so that the one further down is the second in all rows.
    if (!t->Down()) QTest::mouseClick(t, Qt::LeftButton);
    QVERIFY(t->Down());
    // The user changes the energy boxes; a configuration toggle gives them its
    // numbers again, a scaling toggle leaves them.
    Retype(F->SpinEdit_min_E_inj, "40");
    Retype(F->SpinEdit_max_E_inj, "60");
    QTest::mouseClick(t, Qt::LeftButton);
    QVERIFY(!t->Down() && !s->Down());
    QCOMPARE(QString::fromStdString(S->Configuration), configuration);
    QCOMPARE(QString::fromStdString(S->Scaling), scaling);
    QCOMPARE(F->SpinEdit_min_E_inj->Text() + " " + F->SpinEdit_max_E_inj->Text(), e_inj);
    // The settings have to agree with the boxes, whether the numbers were typed or set by the
    // toggle.
    QCOMPARE(QString::number(S->min_E_inj) + " " + QString::number(S->max_E_inj), e_inj);
}

void Form_test::emptied_rp_box() {
    auto* e = F->SpinEdit_Rp_dm->Edit();
    e->setFocus(Qt::MouseFocusReason);
    Select_all(e);
    QTest::keyClick(e, Qt::Key_Backspace);
    QCOMPARE(F->SpinEdit_Rp_dm->Text(), QString());
    // With no digits the box reads as its minimum, 1, so the settings change to 1 and 0.1 although
    // the box shows nothing.
    QCOMPARE(S->Rp_dm, 1);
    QCOMPARE(S->Rp, 0.1);
    QTest::keyClick(e, Qt::Key_Tab);  // 1 lies in the range: left alone
    QVERIFY(!e->hasFocus());
    QCOMPARE(F->SpinEdit_Rp_dm->Text(), QString());
    QCOMPARE(S->Rp, 0.1);
}

// A value below the minimum is stored as typed while the box has the focus, and is raised to 1
// only when the box is left.
void Form_test::zero_in_rp_box_before_and_after_leaving() {
    Retype(F->SpinEdit_Rp_dm, "0");
    QCOMPARE(F->SpinEdit_Rp_dm->Text(), QString("0"));
    QCOMPARE(S->Rp_dm, 0);
    QCOMPARE(S->Rp, 0.0);
    // Clicking a toggle does not take the focus, so the box is not left.
    QTest::mouseClick(F->Bohm_scaling, Qt::LeftButton);
    QCOMPARE(S->Rp, 0.0);
    // Moving the focus is what leaves the box; the new value then reaches the box, Rp_dm and Rp
    // together.
    F->SpinEdit_min_nD->Edit()->setFocus(Qt::MouseFocusReason);
    QCOMPARE(F->SpinEdit_Rp_dm->Text(), QString("1"));
    QCOMPARE(S->Rp_dm, 1);
    QCOMPARE(S->Rp, 0.1);
    // Two characters at most.
    Retype(F->SpinEdit_Rp_dm, "789");
    // The third digit is refused, so 789 stays 78 and Rp is 78 / 10 = 7.8.
    QCOMPARE(F->SpinEdit_Rp_dm->Text(), QString("78"));
    QCOMPARE(S->Rp, 7.8);
    QVERIFY(boxes->shown.isEmpty());
}

void Form_test::sign_alone_and_negative_in_he3_box() {
    Retype(F->SpinEdit_He3, "7");
    QCOMPARE(S->He3, 7);
    // The box counts thousandths: 7 / 1000 = 0.007.
    QCOMPARE(S->He3_ratio, 0.007);
    Retype(F->SpinEdit_He3, "-");  // reads as the minimum 0
    QCOMPARE(F->SpinEdit_He3->Text(), QString("-"));
    QCOMPARE(S->He3, 0);
    QCOMPARE(S->He3_ratio, 0.0);
    QVERIFY(boxes->shown.isEmpty());
    // Typed after the sign already there, whereas Retype would replace it, so the box now reads
    // -5.
    QTest::keyClicks(F->SpinEdit_He3->Edit(), "5");
    QCOMPARE(F->SpinEdit_He3->Text(), QString("-5"));
    Check_error_once();
    // The refused -5 leaves the value stored for the lone sign, while the box goes on showing what
    // was typed.
    QCOMPARE(S->He3, 0);
    QCOMPARE(F->SpinEdit_He3->Text(), QString("-5"));
    QVERIFY(F->SpinEdit_He3->Edit()->hasFocus());
    // Leaving the box limits it to 0.
    QTest::keyClick(F->SpinEdit_He3->Edit(), Qt::Key_Tab);
    QCOMPARE(F->SpinEdit_He3->Text(), QString("0"));
    QCOMPARE(S->He3, 0);
    QVERIFY(boxes->shown.isEmpty());
    // 35 is the largest addition.
    Retype(F->SpinEdit_He3, "35");
    QCOMPARE(S->He3_ratio, 0.035);
}

// Steps from the arrow stop at the maximum without an error box and without further change events,
// however long the button is held.
void Form_test::holding_he3_up_arrow_stops_at_35() {
    Retype(F->SpinEdit_He3, "33");
    // Counting starts after 33 has been typed, so only changes made by the arrow are included.
    auto changes = Count_changes(F->SpinEdit_He3);
    QToolButton* up = F->SpinEdit_He3->Up_button();
    QSignalSpy steps(up, &QAbstractButton::pressed);
    QTest::mousePress(up, Qt::LeftButton);
    // Held down: the first step on the press, then the repeats.
    while (steps.count() < 6) QVERIFY(steps.wait(5000));
    QTest::mouseRelease(up, Qt::LeftButton);
    QCOMPARE(F->SpinEdit_He3->Text(), QString("35"));
    QCOMPARE(*changes, 2);  // 34, 35; nothing once 35 is shown
    QCOMPARE(S->He3, 35);
    QCOMPARE(S->He3_ratio, 0.035);
}

// The digits arrive one by one: 3 and 30 are stored, then 300 raises the error and is not stored,
// so box and settings disagree until the box is left.
void Form_test::typed_300_in_nd_box() {
    Retype(F->SpinEdit_min_nD, "300");
    QCOMPARE(F->SpinEdit_min_nD->Text(), QString("300"));
    Check_error_once();
    QCOMPARE(S->min_nD, 30);  // kept from the "30" typed before
    QCOMPARE(F->SpinEdit_min_nD->Text(), QString("300"));
    // Leaving limits the text to the box's maximum, 99, and this time the value is stored, without
    // a second error.
    QTest::keyClick(F->SpinEdit_min_nD->Edit(), Qt::Key_Tab);
    QCOMPARE(F->SpinEdit_min_nD->Text(), QString("99"));
    QCOMPARE(S->min_nD, 99);
    QVERIFY(F->SpinEdit_max_nD->Edit()->hasFocus());
    QVERIFY(boxes->shown.isEmpty());
}

// A paste arrives as one change, so there is no accepted 30 on the way as there is with typing:
// the settings keep the 20 from the start.
void Form_test::pasted_300_in_nd_box() {
    auto* e = F->SpinEdit_max_nD->Edit();
    e->setFocus(Qt::MouseFocusReason);
    Select_all(e);
    Paste(e, "300");
    Check_error_once();
    QCOMPARE(S->max_nD, 20);
    F->Quit->setFocus(Qt::MouseFocusReason);
    QCOMPARE(F->SpinEdit_max_nD->Text(), QString("99"));
    QCOMPARE(S->max_nD, 99);
}

// Unlike the nD boxes, 300 raises no error here: the same setting holds 300 for straight pipes.
// For the whole reactor the box's limit of 100 applies only on leaving.
void Form_test::typed_300_in_e_inj_box() {
    Retype(F->SpinEdit_max_E_inj, "300");
    Dispatch_posted();
    QVERIFY(boxes->shown.isEmpty());
    QCOMPARE(S->max_E_inj, 300);  // stored while the box has the focus
    QTest::keyClick(F->SpinEdit_max_E_inj->Edit(), Qt::Key_Tab);
    QCOMPARE(F->SpinEdit_max_E_inj->Text(), QString("100"));
    QCOMPARE(S->max_E_inj, 100);
}

// If the start values were set again on each activation, the 17 and 22 typed here would fall back
// to 20 and 15.
void Form_test::form_activate_runs_once() {
    Retype(F->SpinEdit_max_nD, "17");
    Retype(F->SpinEdit_min_E_inj, "22");
    // Away to another window and back, and through an error box.
    QWidget other;
    other.resize(50, 50);
    other.show();
    // Takes the activation away from the form, so that the next line gives it a real second one.
    Activate(&other);
    Activate(F.get());
    Retype(F->SpinEdit_He3, "-9");
    Check_error_once();
    Activate(F.get());
    QCOMPARE(F->SpinEdit_max_nD->Text(), QString("17"));
    QCOMPARE(F->SpinEdit_min_E_inj->Text(), QString("22"));
    QCOMPARE(S->max_nD, 17);
    QCOMPARE(S->min_E_inj, 22);
}

// Three ways to end the program, each expected to end it exactly once with status 0. Each hides or
// closes the form, so each needs a new one.
void Form_test::quit_close_button_and_enter_end_the_program() {
    // Enter on Quit, which holds the focus at start.
    QTest::keyClick(F->Quit, Qt::Key_Return);
    QCOMPARE(ends, 1);
    QCOMPARE(Application::Instance()->End_status(), 0);
    QVERIFY(!F->isVisible());
    // cleanup() has to come before init(): init() assigns S before F, so with the old form still
    // there its settings would be destroyed while it was using them. init() also sets `ends` back
    // to zero, which is why 1 is expected again.
    cleanup();
    init();
    QTest::mouseClick(F->Quit, Qt::LeftButton);
    QCOMPARE(ends, 1);
    QCOMPARE(Application::Instance()->End_status(), 0);
    QVERIFY(!F->isVisible());
    cleanup();
    init();
    // The title bar's close button.
    QVERIFY(F->close());
    QCOMPARE(ends, 1);
    QCOMPARE(Application::Instance()->End_status(), 0);
}

// The application object has to exist before any widget and outlive them all, so it is created
// first and the test object, which owns the form, is destroyed before it. The result of qExec
// becomes the exit status, which is nonzero when a test failed.
int main(int argc, char** argv) {
    Application app(argc, argv);
    Form_test t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_form.moc"
