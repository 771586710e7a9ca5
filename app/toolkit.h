// SPDX-License-Identifier: GPL-3.0-or-later
// The window toolkit of the dialog program, on Qt 6 Widgets: the application
// object, the form base, spin boxes, toggle pairs, push buttons with a small
// picture, labels, group boxes and the memo.
//
// Handlers are plain callables taking the control that raised the event. An
// error thrown by a handler never crosses Qt's own code: it travels up to the
// event that started it (a key press, a click, a focus change, the form's
// first activation) and is shown there in the application's message box once
// that event has been dispatched. A handler that gives a number to a box sees
// the error of the box's change handler come out of the Give call itself.
#pragma once

#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include <QPointer>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QStyle>
#include <QToolButton>
#include <QWidget>

class QMessageBox;

namespace zantroc::tk {

using Handler = std::function<void(QObject* Sender)>;

// Runs one handler at the top of an event: an error it throws is caught and
// handed to the application's message box.
void Dispatch(const std::function<void()>& handler);

// A font by family, character height in pixels and weight.
QFont Font(const QString& family, int pixel_height, bool bold = false);

// ---------------------------------------------------------------------------
// While it lives, a Qt platform that cannot start (no display, a display that
// does not answer, a platform plugin that is missing) ends the program with
// one line on standard error, "PROGRAM: no usable display: ...", and status 1
// instead of Qt's abort. Qt's own messages of that start are held back and,
// when the platform does start, passed on as they came. Made before the
// application object; ended once it is made.
class Platform_start_guard {
public:
    explicit Platform_start_guard(const char* program);
    ~Platform_start_guard();
    Platform_start_guard(const Platform_start_guard&) = delete;
    Platform_start_guard& operator=(const Platform_start_guard&) = delete;
};

// ---------------------------------------------------------------------------
// The application: runs the message loop, owns the main form, shows errors.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    static Application* Instance();

    // The program file's name without folder and extension: the caption of
    // every error box.
    QString Title() const { return title_; }

    // Shows the main form at its stored position and runs the loop until the
    // form is closed. Returns the loop's exit status.
    int Run(QWidget& main_form);
    QWidget* Main_form() const { return main_form_; }
    void Set_main_form(QWidget* form) { main_form_ = form; }

    // Queues an error to be shown once the event in hand has been dispatched.
    void Report_error(const QString& text);
    // Shows an error now, in a modal box: error icon, OK alone, the title as
    // caption, the text followed by a full stop.
    void Show_error(const QString& text);

    // Tells the application to end (the main form was closed): Run returns
    // `status`. Tests replace the action to keep their own loop alive; the
    // status asked for stays readable.
    void End(int status = 0);
    int End_status() const { return end_status_; }
    std::function<void()> End_hook;

signals:
    // Raised with each error box just before it runs modally; its owner may
    // queue a click on its button.
    void Error_box_shown(QMessageBox* box);

private:
    QString title_;
    QWidget* main_form_ = nullptr;
    int end_status_ = 0;
};

// Where a window's frame goes on a screen: where it is when the whole frame
// fits in `area`; otherwise moved along each axis just enough to fit, to the
// area's left or top edge when it is larger than the area.
QPoint Fit_in_area(const QRect& frame, const QRect& area);

// ---------------------------------------------------------------------------
// The form: a fixed dialog window whose activation handler runs on its first
// activation only, and whose closing ends the application when it is the main
// form. While its input is frozen, mouse and key input to every control but
// the one excepted is dropped, and no click moves the keyboard focus.
//
// Shown for the first time, it stays at its stored position when its whole
// frame fits in the available area of the screen there, and otherwise moves
// just enough to fit.
class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);

    Handler On_activate;

    void Freeze_input(QWidget* except);
    void Thaw_input();
    bool Input_frozen() const { return frozen_; }

    // The exit status the application ends with when this main form closes.
    void Set_close_status(int status) { close_status_ = status; }

    // Moves the window, as little as it takes, so that its frame lies on the
    // available area of the screen at its position.
    void Keep_on_screen();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void First_activation();
    void Update_filter();

    bool activated_ = false;
    bool placed_ = false;
    int close_status_ = 0;
    bool frozen_ = false;
    QWidget* frozen_except_ = nullptr;
    std::vector<std::pair<QPointer<QWidget>, Qt::FocusPolicy>> click_focus_;
};

// ---------------------------------------------------------------------------
// The spin box: a one-line edit holding a whole number, with an up and a down
// arrow button at its right end.
//
// - Value: the text read as a signed 32-bit number, leading blanks and one
//   sign allowed; any other text reads as the minimum. Reading does not limit.
// - Give(v): v limited to the range (unless min equals max), written as
//   decimal text; the text is replaced only when it differs.
// - The change handler runs once for each change of the shown text, whatever
//   made it, while the code that made it is still running.
// - Typing: digits, signs and editing keys; other keys, Enter included, are
//   refused. Paste and cut are allowed. Optional length limit.
// - Up/Down keys and the arrow buttons give value + 1 and value - 1; holding an
//   arrow button repeats.
// - Leaving the box with a value out of range gives it its value again.
class Spin_box;

class Spin_edit : public QLineEdit {
    Q_OBJECT
public:
    explicit Spin_edit(Spin_box* box);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    Spin_box* box_;
};

class Spin_box : public QWidget {
    Q_OBJECT
public:
    // max_length 0: no limit.
    Spin_box(QWidget* parent, const QString& name, int min, int max, int max_length, int value);

    int Value() const;
    void Give(int v);
    QString Text() const { return edit_->text(); }

    int Min() const { return min_; }
    int Max() const { return max_; }
    // Changing the range limits nothing by itself.
    void Set_min(int v) { min_ = v; }
    void Set_max(int v) { max_ = v; }

    Handler On_change;

    QLineEdit* Edit() const { return edit_; }
    QToolButton* Up_button() const { return up_; }
    QToolButton* Down_button() const { return down_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class Spin_edit;
    void Text_changed(const QString& text);
    void Step(int delta);     // an arrow key or button, at the top of an event
    void Focus_left();        // the keyboard focus left the edit
    long long Limited(long long v) const;

    Spin_edit* edit_;
    QToolButton* up_;
    QToolButton* down_;
    int min_, max_;
    QString shown_;
    int giving_ = 0;
    std::exception_ptr pending_;
};

// ---------------------------------------------------------------------------
// A toggle: a push button that stays down until it is clicked again or its
// sibling is clicked. Toggles with the same group number and the same parent
// form a group. Mouse only; never takes the focus. Every click runs the click
// handler, whether it put the toggle down or up.
class Toggle : public QPushButton {
    Q_OBJECT
public:
    Toggle(QWidget* parent, const QString& name, const QString& caption, int group, bool down);

    bool Down() const { return isChecked(); }
    int Group() const { return group_; }

    Handler On_click;

protected:
    void nextCheckState() override;

private:
    int group_;
};

// ---------------------------------------------------------------------------
// A push button with a small picture. Raises its click on release inside it;
// when it takes the focus, Enter and Space also click it.
class Push_button : public QPushButton {
    Q_OBJECT
public:
    Push_button(QWidget* parent, const QString& name, const QString& caption, QStyle::StandardPixmap picture,
                bool takes_focus);

    Handler On_click;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// ---------------------------------------------------------------------------
// A fixed-size label whose text stands at the top of its area.
class Label : public QLabel {
    Q_OBJECT
public:
    Label(QWidget* parent, const QString& name, const QString& caption, Qt::Alignment horizontal);
};

class Group_box : public QGroupBox {
    Q_OBJECT
public:
    Group_box(QWidget* parent, const QString& name, const QString& caption);
};

// An editable multi-line text whose long lines wrap at the right edge, with no
// scroll bars. Tab moves the focus on.
class Memo : public QPlainTextEdit {
    Q_OBJECT
public:
    Memo(QWidget* parent, const QString& name, const QString& text);
};

// Puts a control at (left, top) of its parent with the given size.
void Place(QWidget* w, int left, int top, int width, int height);

}  // namespace zantroc::tk
