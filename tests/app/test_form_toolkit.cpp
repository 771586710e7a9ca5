// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's controls, driven by real key clicks, mouse clicks, pastes and
// focus changes on real widgets.
#include <memory>
#include <vector>

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "app/toolkit.h"
#include "model/errors.h"
#include "test_form_support.h"

using namespace zantroc::tk;
using namespace form_test;

// Drives spin boxes, toggles, buttons, a memo and their form with simulated keys, clicks and
// pastes, then checks the texts, the focus and the events that follow. Qt Test runs init before
// and cleanup after each test function, and again for each row of a data table, so no test sees
// the state another left. The handlers that init installs write each change and click into one
// shared log, which tests compare with an exact list: that checks which events came and in what
// order. A text outside a box's range often serves as a detector, since a box that loses the focus
// would limit it. Errors go to a recorder that closes their modal boxes, without which the run
// would wait for a click.
class Toolkit_test : public QObject {
    Q_OBJECT
    std::unique_ptr<Form> form;
    Spin_box* wide = nullptr;   // 1..100, no length limit, created at 30
    Spin_box* narrow = nullptr; // 0..35, at most 2 characters, created at 0
    // The controls are held by plain pointers and never deleted here: each is created with the
    // form or one of its group boxes as parent. After cleanup they dangle until the next init sets
    // them again.
    Push_button* focus_target = nullptr;
    Push_button* no_focus = nullptr;
    Toggle *a1 = nullptr, *a2 = nullptr, *b1 = nullptr, *b2 = nullptr;
    Memo* memo = nullptr;
    // One entry for each event, in the order raised: "wide=100" for a change, with the text at
    // that moment, and "click a2" for a toggle. Tests clear it after their preparation, so that
    // only the step under test is compared.
    std::vector<QString> log;
    std::unique_ptr<Error_boxes> boxes;

private slots:
    void init();
    void cleanup();

    // Qt Test pairs slots by name: the one ending in _data fills a table, then the slot without
    // that ending runs once for each row. Renaming one of a pair without the other breaks the
    // link.
    void value_reads_text_as_signed_32_bit_number_data();
    void value_reads_text_as_signed_32_bit_number();
    void created_value_raises_nothing();
    void give_limits_and_raises_change_at_once();
    void give_same_text_raises_nothing();
    void give_with_equal_bounds_limits_nothing();
    void typing_takes_digits_and_signs_only();
    void enter_is_refused();
    void length_limit_applies_to_typing_and_pasting();
    void paste_and_cut_raise_change();
    void arrow_keys_and_buttons_step_data();
    void arrow_keys_and_buttons_step();
    void leaving_limits_only_out_of_range_data();
    void leaving_limits_only_out_of_range();
    void error_in_typed_change_shows_error_box();
    void error_in_given_change_ends_giving_handler();
    void toggle_pair_rules();
    void toggle_reacts_to_left_click_inside_only();
    void toggle_and_unfocused_button_keep_focus();
    void focusable_button_clicks_on_enter_and_space();
    void memo_wraps_without_scroll_bars_and_tab_moves_on();
    void activation_handler_runs_once();
    void input_before_activation_runs_activation_first();
    void frozen_form_drops_input();
    void disabling_a_box_is_not_leaving_it();
    void fit_in_area_data();
    void fit_in_area();
};

// Builds the whole form anew. The handlers are in place before the form is shown, so a change
// raised by showing or activating it would appear in the log. The form must be active at the end,
// because hasFocus is true only in the active window.
void Toolkit_test::init() {
    log.clear();
    boxes = std::make_unique<Error_boxes>(Application::Instance());
    form = std::make_unique<Form>();
    form->resize(400, 300);
    // The numbers are minimum, maximum, length limit and starting value; a length limit of 0 means
    // none.
    wide = new Spin_box(form.get(), "wide", 1, 100, 0, 30);
    Place(wide, 5, 5, 60, 27);
    narrow = new Spin_box(form.get(), "narrow", 0, 35, 2, 0);
    Place(narrow, 80, 5, 60, 27);
    // The last argument decides whether the button can take the focus. The tests need one of each
    // kind: one to move the focus to, one whose click must leave it where it is.
    focus_target = new Push_button(form.get(), "target", "Target", QStyle::SP_DialogOkButton, true);
    Place(focus_target, 150, 5, 80, 27);
    no_focus = new Push_button(form.get(), "nofocus", "Run", QStyle::SP_MediaPlay, false);
    Place(no_focus, 240, 5, 80, 27);
    auto* ga = new Group_box(form.get(), "ga", "A");
    Place(ga, 5, 40, 120, 60);
    // Both pairs use group number 1 under different parents, so a toggle that looked for its
    // siblings by number alone would disturb the other pair. The first of each pair starts down.
    a1 = new Toggle(ga, "a1", "A one", 1, true);
    Place(a1, 5, 14, 110, 18);
    a2 = new Toggle(ga, "a2", "A two", 1, false);
    Place(a2, 5, 36, 110, 18);
    auto* gb = new Group_box(form.get(), "gb", "B");
    Place(gb, 130, 40, 120, 60);
    b1 = new Toggle(gb, "b1", "B one", 1, true);
    Place(b1, 5, 14, 110, 18);
    b2 = new Toggle(gb, "b2", "B two", 1, false);
    Place(b2, 5, 36, 110, 18);
    // Forty x's, each replaced by "word ", give 200 characters without a line break, so any
    // further line in the memo comes from wrapping.
    memo = new Memo(form.get(), "memo", QString(40, QLatin1Char('x')).replace(QLatin1Char('x'), "word "));
    Place(memo, 5, 110, 120, 100);
    for (Spin_box* b : {wide, narrow})
        b->On_change = [this](QObject* s) { log.push_back(s->objectName() + "=" + static_cast<Spin_box*>(s)->Text()); };
    for (Toggle* t : {a1, a2, b1, b2})
        t->On_click = [this](QObject* s) { log.push_back("click " + s->objectName()); };
    form->show();
    Activate(form.get());
}

// The form goes first, while the recorder can still answer an error box.
void Toolkit_test::cleanup() {
    form.reset();
    boxes.reset();
}

// The expected value is the number itself when the whole text is a signed 32-bit number, even
// outside 1..100, and the minimum otherwise. Blanks are accepted in front only: "   7" reads as 7,
// but "5 " reads as 1.
void Toolkit_test::value_reads_text_as_signed_32_bit_number_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    // The wide box's minimum is 1: every text that is not a number reads as 1.
    QTest::newRow("plain") << "42" << 42;
    QTest::newRow("leading blanks") << "   7" << 7;
    QTest::newRow("plus") << "+5" << 5;
    QTest::newRow("minus, below the range") << "-5" << -5;
    QTest::newRow("blanks then sign") << "  -12" << -12;
    QTest::newRow("leading zeros") << "00012" << 12;
    QTest::newRow("above the range, not limited") << "150" << 150;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    // The literal 2147483648 does not fit an int, so the smallest value is written as a
    // subtraction that stays in int, the type of the column.
    QTest::newRow("smallest") << "-2147483648" << int(-2147483647 - 1);
    // One step past either end of the 32-bit range counts as no number: the value neither wraps
    // round nor stops at the end.
    QTest::newRow("one above largest") << "2147483648" << 1;
    QTest::newRow("one below smallest") << "-2147483649" << 1;
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("sign alone") << "-" << 1;
    QTest::newRow("two signs") << "+-5" << 1;
    QTest::newRow("blank after sign") << "- 5" << 1;
    QTest::newRow("trailing blank") << "5 " << 1;
    QTest::newRow("letters") << "12a" << 1;
    QTest::newRow("decimal point") << "1.5" << 1;
    // U+0663 is the Arabic-Indic digit three. A digit test that follows Unicode would read 3; only
    // ASCII digits count here.
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("\u0663") << 1;
}

// The text is pasted, not typed, because typing drops letters, blanks and points before they reach
// the box. The empty text is reached by deleting the selection.
void Toolkit_test::value_reads_text_as_signed_32_bit_number() {
    QFETCH(QString, text);
    QFETCH(int, value);
    wide->Edit()->setFocus();
    Select_all(wide->Edit());
    if (text.isEmpty()) QTest::keyClick(wide->Edit(), Qt::Key_Delete);
    else Paste(wide->Edit(), text);
    QCOMPARE(wide->Text(), text);  // reading never rewrites the text
    QCOMPARE(wide->Value(), value);
}

void Toolkit_test::created_value_raises_nothing() {
    QCOMPARE(wide->Text(), QString("30"));
    QCOMPARE(narrow->Text(), QString("0"));
    QVERIFY(log.empty());
}

// The first Give limits 250 to 100 and logs it before returning, so "wide=100" stands ahead of
// "after give". A change event posted for later would swap the two.
void Toolkit_test::give_limits_and_raises_change_at_once() {
    // The change handler runs inside Give, before the giver's next step.
    log.clear();
    wide->Give(250);
    log.push_back("after give");
    narrow->Give(-3);
    wide->Give(64);
    const std::vector<QString> expected{"wide=100", "after give", "wide=64"};
    QCOMPARE(log, expected);  // narrow shows 0 already: -3 limited to 0 changes nothing
    QCOMPARE(narrow->Text(), QString("0"));
}

// The box shows 30, so giving 30 is silent; 100 raises the one change; 1000 becomes 100, which is
// compared after limiting and is silent too.
void Toolkit_test::give_same_text_raises_nothing() {
    wide->Give(30);
    wide->Give(100);
    wide->Give(1000);  // limited to 100: the text shown already
    const std::vector<QString> expected{"wide=100"};
    QCOMPARE(log, expected);
}

// Equal bounds switch the limiting off: with 5..5 the box takes 700 as it is, not 5.
void Toolkit_test::give_with_equal_bounds_limits_nothing() {
    wide->Set_min(5);
    wide->Set_max(5);
    wide->Give(700);
    QCOMPARE(wide->Text(), QString("700"));
    // Changing the range limits nothing by itself.
    wide->Set_min(1);
    wide->Set_max(100);
    // 700 now lies outside 1..100 and still stays: the range acts at the next Give, step or leave,
    // not when it is set.
    QCOMPARE(wide->Text(), QString("700"));
}

void Toolkit_test::typing_takes_digits_and_signs_only() {
    wide->Edit()->setFocus();
    Select_all(wide->Edit());
    QTest::keyClick(wide->Edit(), Qt::Key_Backspace);
    // Drops the "wide=" entry that emptying the box raised.
    log.clear();
    // Of these nine characters only 1, 2, + and - get through, and a refused one raises no change:
    // hence four entries. The signs are accepted at any position, so typing can still produce a
    // text that is no number.
    QTest::keyClicks(wide->Edit(), "1a2 .+x-,");
    QCOMPARE(wide->Text(), QString("12+-"));
    const std::vector<QString> expected{"wide=1", "wide=12", "wide=12+", "wide=12+-"};
    QCOMPARE(log, expected);
    QCOMPARE(wide->Value(), 1);  // not a number
}

void Toolkit_test::enter_is_refused() {
    wide->Edit()->setFocus();
    // The text alone would not show whether the key was stopped, since Enter does not change it;
    // the line edit's returnPressed signal would.
    QSignalSpy returns(wide->Edit(), &QLineEdit::returnPressed);
    QTest::keyClick(wide->Edit(), Qt::Key_Return);
    QTest::keyClick(wide->Edit(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(wide->Text(), QString("30"));
    QVERIFY(log.empty());
    QCOMPARE(returns.count(), 0);
}

// A third typed character is dropped, and a longer paste is cut to its first two. The limit looks
// at the length only: 98 is accepted although the maximum is 35.
void Toolkit_test::length_limit_applies_to_typing_and_pasting() {
    narrow->Edit()->setFocus();
    Select_all(narrow->Edit());
    QTest::keyClicks(narrow->Edit(), "123");
    QCOMPARE(narrow->Text(), QString("12"));
    Select_all(narrow->Edit());
    Paste(narrow->Edit(), "9876");
    QCOMPARE(narrow->Text(), QString("98"));
    // The wide box has no limit.
    wide->Edit()->setFocus();
    Select_all(wide->Edit());
    Paste(wide->Edit(), "123456789012");
    // Twelve digits are more than 32 bits hold, yet the text stays whole; only reading it as a
    // value falls back to the minimum.
    QCOMPARE(wide->Text(), QString("123456789012"));
}

// Cutting raises a change with the empty text. Pasting raises one change for the whole text, not
// one for each character.
void Toolkit_test::paste_and_cut_raise_change() {
    wide->Edit()->setFocus();
    Select_all(wide->Edit());
    QTest::keyClick(wide->Edit(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(wide->Text(), QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("30"));
    Paste(wide->Edit(), " x7");  // any text can arrive by pasting
    QCOMPARE(wide->Text(), QString(" x7"));
    const std::vector<QString> expected{"wide=", "wide= x7"};
    QCOMPARE(log, expected);
}

// A step starts from the value as read, so "ab" and the empty text count as 1 and go up to 2. The
// result always ends inside 1..100: 300 up gives 100, -7 down gives 1. A change is raised only if
// the shown text differs, hence 0 changes at either bound.
void Toolkit_test::arrow_keys_and_buttons_step_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("button");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("changes");
    QTest::newRow("up key") << "30" << true << false << "31" << 1;
    QTest::newRow("down key") << "30" << false << false << "29" << 1;
    QTest::newRow("up button") << "30" << true << true << "31" << 1;
    QTest::newRow("down button") << "30" << false << true << "29" << 1;
    QTest::newRow("down at the minimum") << "1" << false << false << "1" << 0;
    QTest::newRow("up at the maximum") << "100" << true << true << "100" << 0;
    QTest::newRow("up from above the range") << "300" << true << false << "100" << 1;
    QTest::newRow("down from below the range") << "-7" << false << true << "1" << 1;
    QTest::newRow("up from text, which reads as the minimum") << "ab" << true << false << "2" << 1;
    QTest::newRow("up from the empty text") << "" << true << true << "2" << 1;
}

void Toolkit_test::arrow_keys_and_buttons_step() {
    QFETCH(QString, start);
    QFETCH(bool, up);
    QFETCH(bool, button);
    QFETCH(QString, shown);
    QFETCH(int, changes);
    wide->Edit()->setFocus();
    Select_all(wide->Edit());
    if (start.isEmpty()) QTest::keyClick(wide->Edit(), Qt::Key_Delete);
    else Paste(wide->Edit(), start);
    // Putting the start text in raised changes of its own, which must not count.
    log.clear();
    if (button) QTest::mouseClick(up ? wide->Up_button() : wide->Down_button(), Qt::LeftButton);
    else QTest::keyClick(wide->Edit(), up ? Qt::Key_Up : Qt::Key_Down);
    QCOMPARE(wide->Text(), shown);
    QCOMPARE(int(log.size()), changes);
    // An arrow button that took the focus would make the box limit itself as on leaving, and the
    // row from -7 would then reach 1 without any step.
    QVERIFY(wide->Edit()->hasFocus());
}

void Toolkit_test::leaving_limits_only_out_of_range_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("changes");
    QTest::newRow("above") << "300" << "100" << 1;
    QTest::newRow("below") << "-4" << "1" << 1;
    QTest::newRow("zero") << "0" << "1" << 1;
    QTest::newRow("inside") << "55" << "55" << 0;
    // "+" reads as 1, which lies in the range, so the box is left showing "+": leaving corrects
    // the value's range, not the spelling.
    QTest::newRow("not a number: reads as the minimum, inside") << "+" << "+" << 0;
    // "  +0" reads as 0, below the minimum, and the whole text is replaced by "1", blanks and sign
    // included.
    QTest::newRow("out of range with blanks") << "  +0" << "1" << 1;
}

void Toolkit_test::leaving_limits_only_out_of_range() {
    QFETCH(QString, typed);
    QFETCH(QString, after);
    QFETCH(int, changes);
    wide->Edit()->setFocus();
    Select_all(wide->Edit());
    Paste(wide->Edit(), typed);
    // Pasting alone limits nothing; the text must still be as typed here, or the check after Tab
    // would prove nothing.
    QCOMPARE(wide->Text(), typed);
    log.clear();
    QTest::keyClick(wide->Edit(), Qt::Key_Tab);
    QVERIFY(!wide->Edit()->hasFocus());
    QCOMPARE(wide->Text(), after);
    QCOMPARE(int(log.size()), changes);
}

// A handler that raises an error while a key is handled must not stop the program: the error is
// kept and shown as a box once events are dispatched. The sign alone reads as the minimum 0 and
// passes, so the two keys give a single error, at "-5".
void Toolkit_test::error_in_typed_change_shows_error_box() {
    narrow->On_change = [](QObject* s) {
        if (static_cast<Spin_box*>(s)->Value() < 0) zantroc::Raise_range_error();
    };
    narrow->Edit()->setFocus();
    Select_all(narrow->Edit());
    QTest::keyClicks(narrow->Edit(), "-5");
    // Shown once the key's event has been dispatched.
    QCOMPARE(boxes->shown.size(), 0);
    Dispatch_posted();
    QCOMPARE(boxes->shown.size(), 1);
    // The recorder copied these fields while the box was open, in its modal loop; the box itself
    // is closed by now.
    const Error_box& b = boxes->shown.front();
    QCOMPARE(b.text, QString::fromUtf8("Erreur de vérification d'étendue."));
    QCOMPARE(b.caption, QString("test_form_toolkit"));
    QCOMPARE(b.icon, QMessageBox::Critical);
    QCOMPARE(b.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(b.modal);
    // The box keeps the typed text; the box taking the activation is not
    // leaving the box.
    QCOMPARE(narrow->Text(), QString("-5"));
    // The error box took the activation, and hasFocus stays false until the form is active again.
    Activate(form.get());
    QVERIFY(narrow->Edit()->hasFocus());
    QCOMPARE(narrow->Text(), QString("-5"));
}

// The error leaves the change handler, passes through Give and ends the toggle's handler too, so
// "after" is never logged and one box appears, not two.
void Toolkit_test::error_in_given_change_ends_giving_handler() {
    // This replaces the logging handler, so the log holds the toggle's entries only.
    wide->On_change = [](QObject*) { throw zantroc::Run_error(zantroc::Error_kind::Fp_overflow, "Boom"); };
    a2->On_click = [this](QObject*) {
        log.push_back("before");
        wide->Give(77);
        log.push_back("after");  // never reached
    };
    QTest::mouseClick(a2, Qt::LeftButton);
    const std::vector<QString> expected{"before"};
    QCOMPARE(log, expected);
    // The text was set before the handler ran, and the error does not take it back.
    QCOMPARE(wide->Text(), QString("77"));
    Dispatch_posted();
    // The box adds the full stop: "Boom" is shown as "Boom.".
    QCOMPARE(boxes->Texts(), QStringList{"Boom."});
}

// At most one toggle of a pair is down, and both may be up, as the second click on a2 shows. A
// sibling pushed up by another's click raises no event, so four clicks give four entries.
void Toolkit_test::toggle_pair_rules() {
    QVERIFY(a1->Down() && !a2->Down());
    QTest::mouseClick(a2, Qt::LeftButton);  // up: goes down, sibling up
    QVERIFY(!a1->Down() && a2->Down());
    QTest::mouseClick(a2, Qt::LeftButton);  // down: goes up, neither down
    QVERIFY(!a1->Down() && !a2->Down());
    QTest::mouseClick(a1, Qt::LeftButton);
    QVERIFY(a1->Down() && !a2->Down());
    // Same group number, other parent: the B pair never moved.
    QVERIFY(b1->Down() && !b2->Down());
    QTest::mouseClick(b2, Qt::LeftButton);
    QVERIFY(a1->Down() && b2->Down() && !b1->Down());
    const std::vector<QString> expected{"click a2", "click a2", "click a1", "click b2"};
    QCOMPARE(log, expected);
}

void Toolkit_test::toggle_reacts_to_left_click_inside_only() {
    QTest::mouseClick(a2, Qt::RightButton);
    // The toggle is 110 pixels wide: the press at x = 5 is inside and the release at x = 300
    // outside, so the pair of events is no click.
    QTest::mousePress(a2, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(a2, QPoint(300, 5));
    QTest::mouseRelease(a2, Qt::LeftButton, {}, QPoint(300, 5));
    QVERIFY(a1->Down() && !a2->Down());
    QVERIFY(log.empty());
    // No key reaches a toggle.
    QCOMPARE(a1->focusPolicy(), Qt::NoFocus);
    focus_target->setFocus();
    QTest::keyClick(form.get(), Qt::Key_Space);
    QVERIFY(log.empty());
}

// 300 is the detector: had either click taken the focus from the box, the text would be 100 and
// the log would hold "wide=100".
void Toolkit_test::toggle_and_unfocused_button_keep_focus() {
    wide->Edit()->setFocus();
    Select_all(wide->Edit());
    QTest::keyClicks(wide->Edit(), "300");
    log.clear();
    QTest::mouseClick(a2, Qt::LeftButton);
    // This button has no logging handler; the spy proves that its click worked although the focus
    // did not move.
    QSignalSpy clicks(no_focus, &QAbstractButton::clicked);
    QTest::mouseClick(no_focus, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    // The box kept the focus, so it did not limit itself.
    QVERIFY(wide->Edit()->hasFocus());
    QCOMPARE(wide->Text(), QString("300"));
    const std::vector<QString> expected{"click a2"};
    QCOMPARE(log, expected);
}

void Toolkit_test::focusable_button_clicks_on_enter_and_space() {
    int clicks = 0;
    // The handler refers to a local variable, so it is valid during this test only; the next init
    // makes a new button.
    focus_target->On_click = [&](QObject*) { ++clicks; };
    focus_target->setFocus();
    QTest::keyClick(focus_target, Qt::Key_Return);
    QTest::keyClick(focus_target, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(focus_target, Qt::Key_Space);
    QTest::mouseClick(focus_target, Qt::LeftButton);
    // Each of the four inputs must count exactly once; a key that clicked on both press and
    // release would give more.
    QCOMPARE(clicks, 4);
}

// A block is a paragraph of the document, so the count stays 1 however often the text wraps; the
// wrapped lines are counted by the block's layout. Their exact number depends on the font, hence
// only a lower limit. Tab must move the focus on and leave no tab character in the text.
void Toolkit_test::memo_wraps_without_scroll_bars_and_tab_moves_on() {
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!memo->horizontalScrollBar()->isVisible() && !memo->verticalScrollBar()->isVisible());
    // One line of forty words wraps into several at the width of 120 pixels.
    QCOMPARE(memo->document()->blockCount(), 1);
    QVERIFY(memo->document()->firstBlock().layout()->lineCount() > 3);
    memo->setFocus();
    QTest::keyClicks(memo, "Z");
    QVERIFY(memo->toPlainText().contains('Z'));
    QTest::keyClick(memo, Qt::Key_Tab);
    QVERIFY(!memo->hasFocus());
    QVERIFY(!memo->toPlainText().contains('\t'));
}

// The form loses and regains the activation twice, once to another form and once to an error box;
// neither return may run the handler again.
void Toolkit_test::activation_handler_runs_once() {
    Form f;
    int runs = 0;
    f.On_activate = [&](QObject*) { ++runs; };
    f.resize(100, 100);
    f.show();
    Activate(&f);
    QCOMPARE(runs, 1);
    Activate(form.get());
    Activate(&f);
    Application::Instance()->Report_error("X");
    Dispatch_posted();
    Activate(&f);
    // Confirms that an error box really came up in between; otherwise the second return would have
    // tested nothing.
    QCOMPARE(boxes->shown.size(), 1);
    QCOMPARE(runs, 1);
}

void Toolkit_test::input_before_activation_runs_activation_first() {
    Form f;
    std::vector<QString> order;
    f.On_activate = [&](QObject*) { order.push_back("activate"); };
    auto* t = new Toggle(&f, "t", "T", 1, false);
    Place(t, 5, 5, 60, 20);
    t->On_click = [&](QObject*) { order.push_back("click"); };
    f.resize(100, 40);
    f.show();
    // The click reaches the toggle before the activation that the showing
    // asked for has been dispatched.
    QVERIFY(!f.isActiveWindow());
    // This click must run the activation handler first and then still reach the toggle. The real
    // activation that follows does not run the handler again, so "activate" appears once.
    QTest::mouseClick(t, Qt::LeftButton);
    Activate(&f);
    QTest::mouseClick(t, Qt::LeftButton);
    const std::vector<QString> expected{"activate", "click", "click"};
    QCOMPARE(order, expected);
}

// Freezing drops keys and clicks for every control tried here except the one passed in. The 300
// again shows whether the focus moved: a click that reached the memo or the other box would have
// limited it to 100.
void Toolkit_test::frozen_form_drops_input() {
    wide->Edit()->setFocus();
    Select_all(wide->Edit());
    QTest::keyClicks(wide->Edit(), "300");
    log.clear();
    int clicks = 0;
    focus_target->On_click = [&](QObject*) { ++clicks; };
    form->Freeze_input(focus_target);
    QTest::keyClicks(wide->Edit(), "5");
    QTest::keyClick(wide->Edit(), Qt::Key_Up);
    QTest::mouseClick(wide->Up_button(), Qt::LeftButton);
    QTest::mouseClick(a2, Qt::LeftButton);
    QTest::keyClick(wide->Edit(), Qt::Key_Tab);
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    QTest::mouseClick(narrow->Edit(), Qt::LeftButton);
    QTest::mouseClick(focus_target, Qt::LeftButton);  // the excepted control still works
    QCOMPARE(clicks, 1);
    QVERIFY(log.empty());
    // No click moved the focus, so the box was not left and did not limit.
    QVERIFY(wide->Edit()->hasFocus());
    QCOMPARE(wide->Text(), QString("300"));
    QVERIFY(a1->Down() && !a2->Down());
    form->Thaw_input();
    QTest::mouseClick(a2, Qt::LeftButton);
    QVERIFY(a2->Down());
    // With the form thawed this click moves the focus to the memo, so the box is left and its 300
    // becomes 100.
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    QVERIFY(memo->hasFocus());
    QCOMPARE(wide->Text(), QString("100"));  // left at last
    // While frozen, the excepted button's click left the focus in the box; after the thaw the
    // button must again take it by Tab and by click.
    QCOMPARE(focus_target->focusPolicy(), Qt::StrongFocus);
}

// A box disabled while it holds an out-of-range text keeps it: its leave
// rule runs only when the user leaves it after it is enabled again.
void Toolkit_test::disabling_a_box_is_not_leaving_it() {
    wide->Edit()->setFocus();
    Select_all(wide->Edit());
    QTest::keyClicks(wide->Edit(), "300");
    log.clear();
    // Qt takes the focus from a widget that is disabled. The box sees the focus go just as when
    // the user leaves, and must tell the two apart.
    wide->setEnabled(false);
    QVERIFY(!wide->Edit()->hasFocus());
    QCOMPARE(wide->Text(), QString("300"));
    QVERIFY(log.empty());
    wide->setEnabled(true);
    wide->Edit()->setFocus();
    QTest::keyClick(wide->Edit(), Qt::Key_Tab);
    QCOMPARE(wide->Text(), QString("100"));
    // The single change is the step from 300 to 100 at the Tab; disabling and enabling added none.
    QCOMPARE(int(log.size()), 1);
}

// A 644 x 365 frame (the form with a frame of 2 and a title bar of 24) on
// areas of several sizes: kept where it fits, moved just enough otherwise.
void Toolkit_test::fit_in_area_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("frame_at");
    QTest::addColumn<QPoint>("placed");
    QTest::newRow("fits: kept") << QRect(0, 0, 1920, 1080) << QPoint(845, 320) << QPoint(845, 320);
    // 845 + 644 = 1489 and 320 + 365 = 685: the frame touches the right and bottom edges without
    // crossing them, so a comparison wrong by one pixel would move it.
    QTest::newRow("fits exactly at the corner") << QRect(0, 0, 1489, 685) << QPoint(845, 320) << QPoint(845, 320);
    // 1024 - 644 = 380; 768 - 365 = 403.
    QTest::newRow("1024 x 768: moved left only") << QRect(0, 0, 1024, 768) << QPoint(845, 320) << QPoint(380, 320);
    // 800 - 644 = 156 and 600 - 365 = 235.
    QTest::newRow("800 x 600: left and up") << QRect(0, 0, 800, 600) << QPoint(845, 320) << QPoint(156, 235);
    // The area begins at (60, 30), so a frame at (10, 5) is pushed right and down to that corner;
    // the left and top edges count as much as the others.
    QTest::newRow("a panel on top and at the left") << QRect(60, 30, 964, 738) << QPoint(10, 5) << QPoint(60, 30);
    // Aligning the far edges would give 600 - 644 = -44 and 300 - 365 = -65. The top left corner
    // wins, which keeps the title bar on the screen.
    QTest::newRow("smaller than the frame: its top left corner")
        << QRect(0, 0, 600, 300) << QPoint(845, 320) << QPoint(0, 0);
    // The area's own origin enters the sum: 1920 + 1024 - 644 = 2300 across, and 768 - 365 = 403
    // down.
    QTest::newRow("a second screen at the right")
        << QRect(1920, 0, 1024, 768) << QPoint(2800, 500) << QPoint(2300, 403);
}

// Only rectangles go in and a point comes out, so the screens in the table need not exist.
void Toolkit_test::fit_in_area() {
    QFETCH(QRect, area);
    QFETCH(QPoint, frame_at);
    QFETCH(QPoint, placed);
    QCOMPARE(zantroc::tk::Fit_in_area(QRect(frame_at, QSize(644, 365)), area), placed);
}

// The Application must exist before any widget; the test object may follow it at once because its
// widgets are made in init. The empty End_hook lets the test program go on if the application
// reports its end. The exit status is what qExec returns, 0 when no test failed.
int main(int argc, char** argv) {
    Application app(argc, argv);
    app.End_hook = [] {};
    Toolkit_test t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_form_toolkit.moc"
