// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/toolkit.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QCloseEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QStyle>

#include "scan/box_number.h"

namespace zantroc::tk {

namespace {

// Set by the Application constructor and cleared by its destructor. Code that may run outside that
// span tests it for null first.
Application* the_application = nullptr;

// Report_error queues its message box, so the caller carries on before the user sees anything.
// Without an application the text goes to Qt's warning log, with the full stop that Show_error
// would have added.
void Report(const QString& text) {
    if (the_application) the_application->Report_error(text);
    else qWarning("%s.", qUtf8Printable(text));
}

// The events Form::eventFilter may drop, or take as the user's first contact with the form. Paint,
// timer and plain mouse-move events are absent, so a frozen form keeps repainting.
bool Is_input_event(QEvent::Type t) {
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Runs a control's handler and stops its exception here, because Qt's event loop is not built to
// have exceptions thrown through it. Handlers should throw types derived from std::exception,
// which is what gets caught and reported.
void Dispatch(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        Report(QString::fromUtf8(e.what()));
    }
}

// The size is in pixels, not points, so that the text keeps its proportion to the pixel
// coordinates given to Place whatever the screen's resolution setting.
QFont Font(const QString& family, int pixel_height, bool bold) {
    QFont f(family);
    f.setPixelSize(pixel_height);
    f.setBold(bold);
    f.setItalic(false);
    return f;
}

void Place(QWidget* w, int left, int top, int width, int height) { w->setGeometry(left, top, width, height); }

// ---------------------------------------------------------------------------
// Platform_start_guard

namespace {

// A Qt message kept for later. The context is copied into strings, since its pointers need not
// stay valid after the message handler returns.
struct Held_message {
    QtMsgType type;
    int line;
    QString text;
    std::string file, function, category;  // what the context points to
};

// A Qt message handler is a plain function with no user data, so the guard's state lives in these
// globals. That allows one Platform_start_guard at a time.
const char* guarded_program = nullptr;
QtMessageHandler handler_before_guard = nullptr;
std::vector<Held_message>* held_messages = nullptr;

// Stands in for Qt's message handler while the application object is built. Ordinary messages are
// stored for the guard's destructor to replay; a fatal one is turned into a single line on
// standard error and ends the process with status 1.
void Hold_start_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // The platform did not start. The first line Qt gave of why (the
        // plugin's own warning), or its fatal text.
        QString why = text;
        // Debug messages and blank texts are passed over, so the first real message wins; with
        // none, the fatal text stays.
        for (const Held_message& m : *held_messages)
            if (m.type != QtDebugMsg && !m.text.trimmed().isEmpty()) {
                why = m.text;
                break;
            }
        // One line is kept: "A\nB" becomes "A".
        why = why.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
        const std::string line = std::string(guarded_program) + ": no usable display: " + why.toStdString() +
                                 " (the dialog needs a display; zantroc-cli runs without one)\n";
        // write may take fewer bytes than offered, so the rest is sent in further rounds. An
        // interrupted call is repeated; another failure ends the loop, as the process is about to
        // end anyway.
        for (std::size_t at = 0; at < line.size();) {
            const ssize_t n = ::write(2, line.data() + at, line.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        // Ends at once, without exit handlers or static destructors, since the application object
        // is only half built. Returning instead would let Qt abort the process after its fatal
        // message.
        _exit(1);
    }
    // Context pointers may be null, and a std::string cannot be built from null, so null is stored
    // as an empty string.
    held_messages->push_back({type, context.line, text, context.file ? context.file : "",
                              context.function ? context.function : "", context.category ? context.category : ""});
}

}  // namespace

// The list must exist before the handler is installed, because a message may arrive from then on.
Platform_start_guard::Platform_start_guard(const char* program) {
    guarded_program = program;
    held_messages = new std::vector<Held_message>;
    handler_before_guard = qInstallMessageHandler(Hold_start_message);
}

// Puts the earlier handler back before replaying, so that the held messages, and new ones raised
// meanwhile, go there and not into the list being walked.
Platform_start_guard::~Platform_start_guard() {
    qInstallMessageHandler(handler_before_guard);
    std::unique_ptr<std::vector<Held_message>> held(held_messages);
    held_messages = nullptr;
    for (Held_message& m : *held) {
        // Empty strings turn back into null pointers. The context borrows the text of m, which
        // outlives the call.
        const QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                         m.function.empty() ? nullptr : m.function.c_str(),
                                         m.category.empty() ? nullptr : m.category.c_str());
        if (handler_before_guard) handler_before_guard(m.type, context, m.text);
        else qt_message_output(m.type, context, m.text);
    }
}

// ---------------------------------------------------------------------------
// Application

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // Set first, so that errors reported from here on reach the message box and not the log.
    the_application = this;
    title_ = QFileInfo(applicationFilePath()).completeBaseName();
    // The title of the error boxes is the program's file name without directory or last suffix;
    // argv[0] serves when Qt cannot tell the path.
    if (title_.isEmpty() && argc > 0) title_ = QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName();
    // The form's faces, by metric-compatible free fonts.
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    setStyle(QStringLiteral("Fusion"));
    // The program ends when its main form closes, not when its last window does.
    setQuitOnLastWindowClosed(false);
}

Application::~Application() {
    if (the_application == this) the_application = nullptr;
}

Application* Application::Instance() { return the_application; }

// main_form_ is set before the form is shown because Form::closeEvent compares against it to
// decide whether a close ends the program. The result is the status that End passes to exit.
int Application::Run(QWidget& main_form) {
    main_form_ = &main_form;
    main_form.show();
    main_form.raise();
    main_form.activateWindow();
    return exec();
}

// Queued for two reasons: the failing handler returns before the box opens its nested event loop,
// and a call from another thread still shows the box in the application's own thread.
void Application::Report_error(const QString& text) {
    QMetaObject::invokeMethod(this, [this, text] { Show_error(text); }, Qt::QueuedConnection);
}

// The box belongs to the main form while that is visible, else to the active window, if there is
// one. A full stop is appended, so error texts should come without one.
void Application::Show_error(const QString& text) {
    QWidget* owner = main_form_ && main_form_->isVisible() ? main_form_ : activeWindow();
    QMessageBox box(QMessageBox::Critical, title_, text + QLatin1Char('.'), QMessageBox::Ok, owner);
    box.setWindowModality(Qt::ApplicationModal);
    // Emitted before exec, which blocks until the box is closed. The box lives on this stack
    // frame, so receivers must not keep the pointer.
    emit Error_box_shown(&box);
    box.exec();
}

// exit here is Qt's: it makes exec in Run return the status and does not end the process itself. A
// hook, when set, replaces that call and finds the status already stored.
void Application::End(int status) {
    end_status_ = status;
    if (End_hook) End_hook();
    else exit(status);
}

// Moves a frame the least distance that brings it inside the area, each axis on its own. With a
// 1920 pixel wide area starting at 0, a frame 640 wide at 1500 would end at 2140, so it moves to
// 1280. A frame too large for the area is aligned to its left or top edge, which keeps the title
// bar in reach.
QPoint Fit_in_area(const QRect& frame, const QRect& area) {
    const auto fit = [](int at, int size, int first, int room) {
        if (size >= room) return first;
        if (at < first) return first;
        if (at + size > first + room) return first + room - size;
        return at;
    };
    return QPoint(fit(frame.left(), frame.width(), area.left(), area.width()),
                  fit(frame.top(), frame.height(), area.top(), area.height()));
}

// ---------------------------------------------------------------------------
// Form

// Until its first activation the form also watches the input to its controls:
// should the window system hand it a click or a key before it has ever been
// activated, the activation handler runs first.
Form::Form(QWidget* parent) : QWidget(parent) {
    if (qApp) Update_filter();
}

// A filter on the application object sees the events of all its widgets, so it stays installed
// only while needed: before the first activation or during a freeze. Installing it twice does no
// harm, as Qt keeps one entry per filter object.
void Form::Update_filter() {
    if (!qApp) return;
    if (frozen_ || !activated_) qApp->installEventFilter(this);
    else qApp->removeEventFilter(this);
}

// Runs On_activate once in the form's life. The flag is set before the handler, so that events
// raised inside it cannot start it again.
void Form::First_activation() {
    if (activated_) return;
    activated_ = true;
    Update_filter();
    if (On_activate) Dispatch([this] { On_activate(this); });
}

bool Form::event(QEvent* e) {
    const bool r = QWidget::event(e);
    if (e->type() == QEvent::WindowActivate) First_activation();
    return r;
}

// Closing the main form ends the program; other forms just close. The status is read here, so a
// derived form must set it before calling this, as TForm1 does for a cut run.
void Form::closeEvent(QCloseEvent* e) {
    e->accept();
    if (Application* app = Application::Instance(); app && app->Main_form() == this) app->End(close_status_);
}

// The position is corrected on the first show only, so a form hidden and shown again stays where
// the user put it.
void Form::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (placed_ || !isWindow()) return;
    placed_ = true;
    Keep_on_screen();
    // A window manager adds its frame after the window is mapped: looked at
    // again once it may have.
    QTimer::singleShot(0, this, [this] { Keep_on_screen(); });
}

// Takes the screen under the frame's top-left corner, then the one under its centre, then the
// primary one. For a window, move sets the corner of the frame, not of the contents, so the fitted
// point can be passed on directly.
void Form::Keep_on_screen() {
    const QRect frame = frameGeometry();
    QScreen* s = QGuiApplication::screenAt(frame.topLeft());
    if (!s) s = QGuiApplication::screenAt(frame.center());
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) return;
    const QPoint at = Fit_in_area(frame, s->availableGeometry());
    if (at != frame.topLeft()) move(at);
}

// Drops user input to the form, except for one widget and its children, until Thaw_input. A second
// call while frozen does nothing; otherwise it would save the reduced focus policies as if they
// were the original ones.
void Form::Freeze_input(QWidget* except) {
    if (frozen_) return;
    frozen_ = true;
    frozen_except_ = except;
    // Qt gives the focus on a press before any filter sees it: no control
    // takes it by a click meanwhile (Tab is dropped with the other keys).
    click_focus_.clear();
    for (QWidget* w : findChildren<QWidget*>()) {
        // A widget with a focus proxy hands its focus on, and the proxy is visited by itself.
        // Qt::StrongFocus includes the click bit, so such widgets are reduced to Tab focus too,
        // the excepted one among them.
        if (w->focusProxy() || !(w->focusPolicy() & Qt::ClickFocus)) continue;
        click_focus_.emplace_back(w, w->focusPolicy());
        w->setFocusPolicy(Qt::TabFocus);
    }
    Update_filter();
}

// Does nothing unless frozen, so callers need not check. The flag is cleared before Update_filter,
// which reads it to decide whether the filter can go.
void Form::Thaw_input() {
    if (!frozen_) return;
    frozen_ = false;
    frozen_except_ = nullptr;
    Update_filter();
    for (auto& [w, policy] : click_focus_)
        if (w) w->setFocusPolicy(policy);
    click_focus_.clear();
}

// Returning true drops an event. Qt counts widgets as related here only within one window, so a
// message box owned by the form is not part of it and still takes input during a freeze.
bool Form::eventFilter(QObject* watched, QEvent* e) {
    if (Is_input_event(e->type()) && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        const bool in_form = w == this || isAncestorOf(w);
        // Comes before the event is delivered, so the activation handler has run by the time the
        // click or key acts on a control.
        if (in_form && !activated_) First_activation();
        if (!frozen_) return QWidget::eventFilter(watched, e);
        const bool excepted = frozen_except_ && (w == frozen_except_ || frozen_except_->isAncestorOf(w));
        if (in_form && !excepted) return true;
    }
    return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------
// Spin box

Spin_edit::Spin_edit(Spin_box* box) : QLineEdit(box), box_(box) {}

// Up and Down step the number, Enter is swallowed, and printable text passes if made of digits and
// signs. Backspace and similar keys carry no printable text and go to the line edit, as do Ctrl,
// Alt and Meta combinations such as copy. Text can also arrive by pasting, so Value must still
// cope with other characters.
void Spin_edit::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Up:
        box_->Step(+1);
        e->accept();
        return;
    case Qt::Key_Down:
        box_->Step(-1);
        e->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        e->accept();  // refused
        return;
    default:
        break;
    }
    const QString t = e->text();
    const bool command = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!command && !t.isEmpty() && t.at(0).isPrint()) {
        for (QChar c : t) {
            const char16_t u = c.unicode();
            if (!((u >= u'0' && u <= u'9') || u == u'+' || u == u'-')) {
                e->accept();  // refused
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(e);
}

void Spin_edit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // The window losing the activation (a message box, another program) or a
    // context menu opening is not leaving the box.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
    // Nor is the box being disabled for a run: it gets the focus back after.
    if (!isEnabled()) return;
    box_->Focus_left();
}

// The starting text is set before textChanged is connected, so building a box raises no change. A
// max_length of 0 leaves Qt's own limit.
Spin_box::Spin_box(QWidget* parent, const QString& name, int min, int max, int max_length, int value)
    : QWidget(parent), edit_(new Spin_edit(this)), up_(new QToolButton(this)), down_(new QToolButton(this)),
      min_(min), max_(max) {
    setObjectName(name);
    edit_->setObjectName(QStringLiteral("edit"));
    up_->setObjectName(QStringLiteral("up"));
    down_->setObjectName(QStringLiteral("down"));
    if (max_length > 0) edit_->setMaxLength(max_length);
    edit_->setText(QString::number(value));
    shown_ = edit_->text();
    edit_->setContextMenuPolicy(Qt::DefaultContextMenu);
    setFocusPolicy(Qt::NoFocus);
    // Focus given to the box goes to its line edit, the part that handles keys and the leave rule.
    setFocusProxy(edit_);

    for (QToolButton* b : {up_, down_}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        b->setAutoRaise(false);
        b->setIconSize(QSize(7, 4));
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);

    connect(edit_, &QLineEdit::textChanged, this, &Spin_box::Text_changed);
    // The first step on the press, then one per repeat while the button is held.
    connect(up_, &QAbstractButton::pressed, this, [this] { Step(+1); });
    connect(down_, &QAbstractButton::pressed, this, [this] { Step(-1); });
}

// Text that cannot be read as a number counts as min_. A number that can be read is not limited
// here: it may lie outside the range until Focus_left corrects it.
int Spin_box::Value() const {
    // The text as UTF-8: a character beyond ASCII is no digit in either form.
    return Read_box_number(edit_->text().toStdString()).value_or(min_);
}

// Equal bounds mean no range: with 1 and 99, 100 becomes 99, but with 0 and 0, 500 stays. The
// bounds are ordered first because std::clamp needs the lower one first, and the last clamp makes
// the cast to int lossless.
long long Spin_box::Limited(long long v) const {
    if (min_ != max_) v = std::clamp<long long>(v, std::min(min_, max_), std::max(min_, max_));
    return std::clamp<long long>(v, INT_MIN, INT_MAX);
}

// Sets the number from code and passes a handler's error to the caller. The exception must not
// travel through Qt's signal call inside setText, so Text_changed parks it in pending_ and it is
// thrown again here. A handler may call Give on the same box, hence the counter and the saved
// outer error. Giving the text already shown raises no change.
void Spin_box::Give(int v) {
    const QString t = QString::number(Limited(v));
    if (t == edit_->text()) return;
    std::exception_ptr outer = std::exchange(pending_, nullptr);
    ++giving_;
    edit_->setText(t);  // raises the change at once
    --giving_;
    if (std::exception_ptr mine = std::exchange(pending_, outer)) std::rethrow_exception(mine);
}

void Spin_box::Text_changed(const QString& text) {
    if (text == shown_) return;
    // Updated before the handler runs, so that a nested change is compared with the current text.
    shown_ = text;
    if (!On_change) return;
    if (giving_ > 0) {
        // Raised inside Give: the error goes back to whoever gave the number.
        try {
            On_change(this);
        } catch (...) {
            // The first error is kept; later ones from the same Give are dropped.
            if (!pending_) pending_ = std::current_exception();
        }
    } else {
        Dispatch([this] { On_change(this); });
    }
}

// The sum is made in long long so that it cannot overflow before being limited. In a box of 1 to
// 99, a step up from 99 gives 100, limited to 99: the text is the same and no change is raised.
void Spin_box::Step(int delta) {
    Dispatch([this, delta] { Give(static_cast<int>(Limited(static_cast<long long>(Value()) + delta))); });
}

// Brings a typed number into range when the user leaves the box, not on each key, since a number
// may pass through out-of-range values while being typed. Nothing is corrected during a freeze,
// when the settings must not change.
void Spin_box::Focus_left() {
    if (auto* f = qobject_cast<Form*>(window()); f && f->Input_frozen()) return;
    const int v = Value();
    if (v < min_ || v > max_) Dispatch([this, v] { Give(v); });
}

void Spin_box::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int w = width(), h = height();
    const int bw = 15, inset = 2;
    edit_->setGeometry(0, 0, w, h);
    // Keeps the digits clear of the buttons, which lie on top of the line edit.
    edit_->setTextMargins(0, 0, bw, 0);
    // An odd pixel goes to the lower button. For a 52 by 27 box, half is 11: up is 11 high at y 2,
    // down is 12 high at y 13, both at x 35.
    const int half = (h - 2 * inset) / 2;
    up_->setGeometry(w - bw - inset, inset, bw, half);
    down_->setGeometry(w - bw - inset, inset + half, bw, h - 2 * inset - half);
}

// ---------------------------------------------------------------------------
// Toggle

Toggle::Toggle(QWidget* parent, const QString& name, const QString& caption, int group, bool down)
    : QPushButton(caption, parent), group_(group) {
    setObjectName(name);
    setCheckable(true);
    // Qt's own exclusion is off, as nextCheckState applies the group rule.
    setAutoExclusive(false);
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
    // A toggle that is down is drawn sunk into a darker face, plainly apart
    // from its sibling.
    const QColor face = palette().color(QPalette::Button);
    // Connected before setChecked below, so a toggle that starts down gets its dark face. The
    // original colour is captured by value, so repeated clicks do not darken it further.
    connect(this, &QAbstractButton::toggled, this, [this, face](bool on) {
        QPalette p = palette();
        p.setColor(QPalette::Button, on ? face.darker(135) : face);
        setPalette(p);
    });
    setChecked(down);
    // Listens to clicked, not toggled: a sibling released by code changes its face without running
    // its On_click.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (On_click) Dispatch([this] { On_click(this); });
    });
}

// Qt calls this before it emits clicked, so On_click sees the final state of the group. Going down
// releases the siblings with the same parent and group number; the form's two pairs share number 1
// but sit in different group boxes. Clicking a toggle that is down raises it and leaves its
// siblings alone.
void Toggle::nextCheckState() {
    const bool now_down = !isChecked();
    setChecked(now_down);
    if (!now_down || !parentWidget()) return;
    for (Toggle* t : parentWidget()->findChildren<Toggle*>(Qt::FindDirectChildrenOnly))
        if (t != this && t->group_ == group_) t->setChecked(false);
}

// ---------------------------------------------------------------------------
// Push button

Push_button::Push_button(QWidget* parent, const QString& name, const QString& caption,
                         QStyle::StandardPixmap picture, bool takes_focus)
    : QPushButton(caption, parent) {
    setObjectName(name);
    setIcon(style()->standardIcon(picture));
    setIconSize(QSize(16, 16));
    setAutoDefault(false);
    // A button without focus leaves it in the box being edited when clicked, so that box's leave
    // rule does not run.
    setFocusPolicy(takes_focus ? Qt::StrongFocus : Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (On_click) Dispatch([this] { On_click(this); });
    });
}

// Makes Enter click the focused button, which Qt does not do by itself with autoDefault off.
// Repeats from a held key are not clicks; Space is left to Qt.
void Push_button::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !e->isAutoRepeat()) {
        e->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(e);
}

// ---------------------------------------------------------------------------
// Label, group box, memo

Label::Label(QWidget* parent, const QString& name, const QString& caption, Qt::Alignment horizontal)
    : QLabel(caption, parent) {
    setObjectName(name);
    setAlignment(horizontal | Qt::AlignTop);
    setWordWrap(false);
}

Group_box::Group_box(QWidget* parent, const QString& name, const QString& caption) : QGroupBox(caption, parent) {
    setObjectName(name);
    setFocusPolicy(Qt::NoFocus);
}

Memo::Memo(QWidget* parent, const QString& name, const QString& text) : QPlainTextEdit(parent) {
    setObjectName(name);
    setPlainText(text);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With both bars hidden, the text scrolls by keys and wheel.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control and does not type a tab into the text.
    setTabChangesFocus(true);
    setReadOnly(false);
}

}  // namespace zantroc::tk
