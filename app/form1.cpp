// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/form1.h"

#include <exception>

#include <qcustomplot.h>

#include <QCloseEvent>
#include <QPalette>
#include <QToolTip>
#include <QVBoxLayout>

#include "io/console_writer.h"
#include "io/io_errors.h"
#include "map/q_map.h"
#include "model/fp_env.h"
#include "model/version.h"
#include "scan/calculation.h"

using zantroc::tk::Font;
using zantroc::tk::Place;

namespace {

const QString Arial = QStringLiteral("Arial");
const QString Ms_sans_serif = QStringLiteral("MS Sans Serif");

void Set_colour(QWidget* w, QPalette::ColorRole role, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Active, role, c);
    p.setColor(QPalette::Inactive, role, c);
    w->setPalette(p);
}

zantroc::tk::Label* Blue_label(QWidget* parent, const char* name, const char* caption, Qt::Alignment h) {
    auto* l = new zantroc::tk::Label(parent, QString::fromLatin1(name), QString::fromLatin1(caption), h);
    l->setFont(Font(Arial, 13));
    Set_colour(l, QPalette::WindowText, Qt::blue);
    return l;
}

zantroc::tk::Spin_box* Box(QWidget* parent, const char* name, int min, int max, int max_length, int value) {
    auto* b = new zantroc::tk::Spin_box(parent, QString::fromLatin1(name), min, max, max_length, value);
    b->setFont(Font(Arial, 15));
    return b;
}

zantroc::tk::Toggle* Make_toggle(QWidget* parent, const char* name, const char* caption, bool down) {
    auto* t = new zantroc::tk::Toggle(parent, QString::fromLatin1(name), QString::fromLatin1(caption), 1, down);
    t->setFont(Font(Ms_sans_serif, 11, true));
    return t;
}

}  // namespace

const QString TForm1::Memo_text = QString::fromUtf8(
    "Zantroc sizes a steady-state deuterium-deuterium fusion reactor that is fed by injected fast "
    "deuterons. For every pair of a deuteron density nD and an injection energy E_inj taken from the "
    "ranges above, it closes the power balance of the plasma and keeps the point of highest gain; it "
    "then gives the size of the reactor and the electric power of the plant. It supports the article "
    "\"A steady-state D-D fusion reactor sustained by fast deuteron injection in closed magnetic "
    "pipes\".\n"
    "\n"
    "The variables used correspond to the ones used in this article.\n"
    "The default pipe radius Rp (4.5 m) in the default configuration (\"WR\" for \"Whole reactor\") \n"
    "gives the best results (see \u00a73.2 and \u00a73.3 of the article).\n"
    "\n"
    "The range of nD (density of D+ ions) and the range of E_inj (energy of the injected \n"
    "particles) can be modified, according to the results. The normal scaling is the \n"
    "\"Kovrizhnikh\" one but the Bohm scaling could be tested.\n"
    "It can be added a very small proportion of He3+ ions to boost the D-D reactor (see \u00a73.5 of \n"
    "the article). The main result is the mechanical gain Q, which must be the highest possible.\n"
    "All the results are given in the DOS window. According to the selected ranges, several \n"
    "minutes of calculation are needed.\n"
    "Results can be copied-pasted from the DOS window. For this, click on the upper bar, then \n"
    "click on \"Modify\" and \"Select all\". Afterwards, click on the upper bar, then click on \"Copy\".");

TForm1::TForm1(zantroc::Run_settings& settings, QWidget* parent) : Form(parent), S(settings) {
    using namespace zantroc::tk;

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Zantroc Version ") + QString::fromLatin1(zantroc::Program_version));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(Font(Ms_sans_serif, 11));
    setFixedSize(640, 339);
    move(847, 346);

    Calculation = new Push_button(this, QStringLiteral("Calculation"), QStringLiteral("Calculation"),
                                  QStyle::SP_MediaPlay, false);
    Calculation->setFont(Font(Arial, 19));
    Set_colour(Calculation, QPalette::ButtonText, Qt::red);
    Place(Calculation, 519, 70, 118, 59);

    Label_Rp_dm = Blue_label(this, "Label_Rp_dm", "Rp in dm", Qt::AlignLeft);
    Place(Label_Rp_dm, 3, 40, 52, 16);
    Label1 = Blue_label(this, "Label1", "He3 added", Qt::AlignHCenter);
    Place(Label1, 563, 50, 74, 16);
    Label_He3 = Blue_label(this, "Label_He3", "in 1/1000 nD", Qt::AlignHCenter);
    Place(Label_He3, 564, 34, 74, 16);

    Quit = new Push_button(this, QStringLiteral("Quit"), QStringLiteral("Quit"), QStyle::SP_DialogCloseButton, true);
    Quit->setFont(Font(Arial, 11, true));
    Place(Quit, 517, 278, 119, 59);

    SpinEdit_Rp_dm = Box(this, "SpinEdit_Rp_dm", 1, 99, 2, 45);
    Place(SpinEdit_Rp_dm, 5, 8, 52, 35);

    GroupBox_nD = new Group_box(this, QStringLiteral("GroupBox_nD"), QStringLiteral("nD density (x1E19)"));
    GroupBox_nD->setFont(Font(Arial, 11, true));
    Place(GroupBox_nD, 194, 2, 124, 60);
    Label_min_nD = Blue_label(GroupBox_nD, "Label_min_nD", "Min", Qt::AlignHCenter);
    Place(Label_min_nD, 7, 42, 50, 16);
    Label_max_nD = Blue_label(GroupBox_nD, "Label_max_nD", "Max", Qt::AlignHCenter);
    Place(Label_max_nD, 71, 42, 42, 16);
    SpinEdit_min_nD = Box(GroupBox_nD, "SpinEdit_min_nD", 1, 99, 0, 10);
    Place(SpinEdit_min_nD, 5, 16, 52, 27);
    SpinEdit_max_nD = Box(GroupBox_nD, "SpinEdit_max_nD", 1, 99, 0, 15);
    Place(SpinEdit_max_nD, 69, 16, 52, 27);

    GroupBox_E_inj = new Group_box(this, QStringLiteral("GroupBox_E_inj"), QStringLiteral("E_inj (x10 keV)"));
    GroupBox_E_inj->setFont(Font(Arial, 11, true));
    Place(GroupBox_E_inj, 330, 2, 124, 60);
    Label_min_E_inj = Blue_label(GroupBox_E_inj, "Label_min_E_inj", "Min", Qt::AlignHCenter);
    Place(Label_min_E_inj, 7, 42, 50, 16);
    Label_max_E_inj = Blue_label(GroupBox_E_inj, "Label_max_E_inj", "Max", Qt::AlignHCenter);
    Place(Label_max_E_inj, 71, 42, 42, 16);
    SpinEdit_min_E_inj = Box(GroupBox_E_inj, "SpinEdit_min_E_inj", 1, 100, 0, 30);
    Place(SpinEdit_min_E_inj, 5, 16, 52, 27);
    SpinEdit_max_E_inj = Box(GroupBox_E_inj, "SpinEdit_max_E_inj", 1, 100, 0, 70);
    Place(SpinEdit_max_E_inj, 69, 16, 52, 27);

    GroupBox_Configuration =
        new Group_box(this, QStringLiteral("GroupBox_Configuration"), QStringLiteral("Configuration"));
    Place(GroupBox_Configuration, 64, 2, 121, 57);
    Configuration_SP = Make_toggle(GroupBox_Configuration, "Configuration_SP", "Straight pipes only", false);
    Place(Configuration_SP, 5, 36, 110, 18);
    Configuration_WR = Make_toggle(GroupBox_Configuration, "Configuration_WR", "Whole reactor", true);
    Place(Configuration_WR, 5, 14, 110, 18);

    GroupBox_scaling = new Group_box(this, QStringLiteral("GroupBox_scaling"), QStringLiteral("Scaling"));
    Place(GroupBox_scaling, 462, 6, 91, 57);
    Kovrizhnikh_scaling = Make_toggle(GroupBox_scaling, "Kovrizhnikh_scaling", "Kovrizhnikh", true);
    Place(Kovrizhnikh_scaling, 5, 14, 81, 18);
    Bohm_scaling = Make_toggle(GroupBox_scaling, "Bohm_scaling", "Bohm", false);
    Place(Bohm_scaling, 5, 36, 81, 18);

    SpinEdit_He3 = Box(this, "SpinEdit_He3", 0, 35, 2, 0);
    Place(SpinEdit_He3, 563, 1, 76, 35);

    GroupBox_Resultats =
        new Group_box(this, QStringLiteral("GroupBox_Resultats"), QStringLiteral("About this program"));
    GroupBox_Resultats->setFont(Font(Arial, 11, true));
    Place(GroupBox_Resultats, 0, 65, 516, 272);
    Memo1 = new Memo(GroupBox_Resultats, QStringLiteral("Memo1"), Memo_text);
    Memo1->setFont(Font(Arial, 11, true));
    Place(Memo1, 2, 14, 511, 258);

    ProgressBar_run = new QProgressBar(this);
    ProgressBar_run->setObjectName(QStringLiteral("ProgressBar_run"));
    ProgressBar_run->setFont(Font(Arial, 11));
    ProgressBar_run->setFocusPolicy(Qt::NoFocus);
    ProgressBar_run->setTextVisible(false);
    Place(ProgressBar_run, 521, 140, 114, 16);
    ProgressBar_run->hide();
    Label_run = new Label(this, QStringLiteral("Label_run"), QString(), Qt::AlignHCenter);
    Label_run->setFont(Font(Arial, 11, true));
    Label_run->setWordWrap(true);
    Place(Label_run, 519, 160, 118, 32);
    Label_run->hide();

    // In the free column, midway between the progress label and Quit. Like
    // Calculation it never takes the focus, so the boxes' focus rules and the
    // tab order stay as they are. Nothing to show until a run has visited a
    // pair.
    Map = new Push_button(this, QStringLiteral("Map"), QStringLiteral("Map"), QStyle::SP_FileDialogContentsView,
                          false);
    Map->setFont(Font(Arial, 11, true));
    Place(Map, 519, 215, 118, 40);
    Map->setEnabled(false);

    // Keyboard focus: Quit, the six boxes, the memo. Toggles and Calculation
    // never take it.
    QWidget::setTabOrder(Quit, SpinEdit_Rp_dm->Edit());
    QWidget::setTabOrder(SpinEdit_Rp_dm->Edit(), SpinEdit_min_nD->Edit());
    QWidget::setTabOrder(SpinEdit_min_nD->Edit(), SpinEdit_max_nD->Edit());
    QWidget::setTabOrder(SpinEdit_max_nD->Edit(), SpinEdit_min_E_inj->Edit());
    QWidget::setTabOrder(SpinEdit_min_E_inj->Edit(), SpinEdit_max_E_inj->Edit());
    QWidget::setTabOrder(SpinEdit_max_E_inj->Edit(), SpinEdit_He3->Edit());
    QWidget::setTabOrder(SpinEdit_He3->Edit(), Memo1);
    Quit->setFocus();

    // The handlers, connected once every control holds its stored value, so
    // that none of them runs while the form is built.
    On_activate = [this](QObject* s) { FormActivate(s); };
    SpinEdit_Rp_dm->On_change = [this](QObject* s) { SpinEdit_Rp_dmChange(s); };
    SpinEdit_min_nD->On_change = [this](QObject* s) { SpinEdit_min_nDChange(s); };
    SpinEdit_max_nD->On_change = [this](QObject* s) { SpinEdit_max_nDChange(s); };
    SpinEdit_min_E_inj->On_change = [this](QObject* s) { SpinEdit_min_E_injChange(s); };
    SpinEdit_max_E_inj->On_change = [this](QObject* s) { SpinEdit_max_E_injChange(s); };
    SpinEdit_He3->On_change = [this](QObject* s) { SpinEdit_He3Change(s); };
    Configuration_SP->On_click = [this](QObject* s) { Configuration_SPClick(s); };
    Configuration_WR->On_click = [this](QObject* s) { Configuration_WRClick(s); };
    Kovrizhnikh_scaling->On_click = [this](QObject* s) { Kovrizhnikh_scalingClick(s); };
    Bohm_scaling->On_click = [this](QObject* s) { Bohm_scalingClick(s); };
    Calculation->On_click = [this](QObject* s) { CalculationClick(s); };
    Quit->On_click = [this](QObject* s) { QuitClick(s); };
    Map->On_click = [this](QObject* s) { MapClick(s); };
}

TForm1::~TForm1() {
    map_window_.reset();
    Stop_run();
}

// ---------------------------------------------------------------------------
// Handlers

void TForm1::FormActivate(QObject*) { zantroc::Reset(S, this); }

void TForm1::SpinEdit_Rp_dmChange(QObject*) { zantroc::Take_radius(S, SpinEdit_Rp_dm->Value()); }
void TForm1::SpinEdit_min_nDChange(QObject*) { zantroc::Take_min_nD(S, SpinEdit_min_nD->Value()); }
void TForm1::SpinEdit_max_nDChange(QObject*) { zantroc::Take_max_nD(S, SpinEdit_max_nD->Value()); }
void TForm1::SpinEdit_min_E_injChange(QObject*) { zantroc::Take_min_E_inj(S, SpinEdit_min_E_inj->Value()); }
void TForm1::SpinEdit_max_E_injChange(QObject*) { zantroc::Take_max_E_inj(S, SpinEdit_max_E_inj->Value()); }
void TForm1::SpinEdit_He3Change(QObject*) { zantroc::Take_He3(S, SpinEdit_He3->Value()); }

void TForm1::Configuration_SPClick(QObject*) { zantroc::Select_straight_pipes(S, this); }
void TForm1::Configuration_WRClick(QObject*) { zantroc::Select_whole_reactor(S, this); }
void TForm1::Kovrizhnikh_scalingClick(QObject*) { zantroc::Select_scaling(S, zantroc::Kovrizhnikh_word); }
void TForm1::Bohm_scalingClick(QObject*) { zantroc::Select_scaling(S, zantroc::Bohm_word); }

// One run of the calculation, on a thread of its own so that the window keeps
// repainting and shows the densities done. Until the run ends the form drops
// all input but Quit's, so no setting changes meanwhile; the lines go to the
// console exactly as the writer composes them.
void TForm1::CalculationClick(QObject*) {
    if (running_) return;
    const zantroc::Run_settings settings = S;
    const unsigned total = zantroc::Scan_grid(settings).Densities();

    running_ = true;
    cancel_ = false;
    // A fresh record for this run; the map window keeps showing the previous
    // one until the run has ended.
    run_record_ = std::make_shared<zantroc::Scan_record>();
    Map->setEnabled(false);
    Enable_input(false);
    Freeze_input(Quit);
    Show_progress(0, total);
    ProgressBar_run->show();
    Label_run->show();

    worker_ = std::thread([this, settings, record = run_record_] {
        zantroc::Fp_init();
        zantroc::Calculation_control control;
        control.jobs = 0;
        control.cancel = &cancel_;
        control.record = record.get();
        control.progress = [this](unsigned done, unsigned all) {
            QMetaObject::invokeMethod(this, [this, done, all] { Show_progress(done, all); }, Qt::QueuedConnection);
        };
        QStringList errors;
        try {
            zantroc::CalculationClick(settings, zantroc::Console(), control);
        } catch (const std::exception& e) {
            errors << QString::fromUtf8(e.what());
        }
        // A file or a pipe gets the run's last bytes now, not at the next run
        // or at the end of the program, so that its report is complete when
        // the run ends. A failed write is this run's error too.
        if (!zantroc::Console().Console_mode())
            if (const int code = zantroc::Console().Close(); code != 0)
                errors << QString::fromUtf8(zantroc::Io_error_text(code));
        QMetaObject::invokeMethod(this, [this, errors] { Finish_run(errors); }, Qt::QueuedConnection);
    });
}

void TForm1::QuitClick(QObject*) { close(); }

// Opens the map of the last run, or brings its window to the front.
void TForm1::MapClick(QObject*) {
    if (running_ || !last_record_ || last_record_->entries.empty()) return;
    if (!map_window_) map_window_ = std::make_unique<TForm_map>();
    map_window_->Show_record(last_record_);
    map_window_->show();
    map_window_->raise();
    map_window_->activateWindow();
}

// ---------------------------------------------------------------------------
// The boxes

void TForm1::Give_Rp_dm(int v) { SpinEdit_Rp_dm->Give(v); }
void TForm1::Give_min_nD(int v) { SpinEdit_min_nD->Give(v); }
void TForm1::Give_max_nD(int v) { SpinEdit_max_nD->Give(v); }
void TForm1::Give_min_E_inj(int v) { SpinEdit_min_E_inj->Give(v); }
void TForm1::Give_max_E_inj(int v) { SpinEdit_max_E_inj->Give(v); }
void TForm1::Show_scaling_group(bool shown) { GroupBox_scaling->setVisible(shown); }

void TForm1::Set_E_inj_box_max(int max) {
    SpinEdit_min_E_inj->Set_max(max);
    SpinEdit_max_E_inj->Set_max(max);
}

// ---------------------------------------------------------------------------
// The run

std::vector<QWidget*> TForm1::Input_controls() const {
    return {SpinEdit_Rp_dm,    SpinEdit_min_nD,     SpinEdit_max_nD,     SpinEdit_min_E_inj, SpinEdit_max_E_inj,
            SpinEdit_He3,      Configuration_SP,    Configuration_WR,    Kovrizhnikh_scaling, Bohm_scaling,
            Calculation,       Memo1};
}

void TForm1::Enable_input(bool enabled) {
    const std::vector<QWidget*> controls = Input_controls();
    if (!enabled) {
        // Quit takes the focus from a control being disabled (a box being
        // disabled is not left: its leave rule does not run); the control
        // gets it back after the run.
        QWidget* focus = focusWidget();
        focus_before_run_ = nullptr;
        for (QWidget* c : controls)
            if (focus && (focus == c || c->isAncestorOf(focus))) focus_before_run_ = focus;
    }
    for (QWidget* c : controls) c->setEnabled(enabled);
    if (!enabled && focus_before_run_) Quit->setFocus(Qt::OtherFocusReason);
    if (enabled && focus_before_run_) {
        if (!focusWidget() || Quit->hasFocus()) focus_before_run_->setFocus(Qt::OtherFocusReason);
        focus_before_run_ = nullptr;
    }
}

void TForm1::Show_progress(unsigned done, unsigned total) {
    if (!running_) return;
    ProgressBar_run->setRange(0, static_cast<int>(total));
    ProgressBar_run->setValue(static_cast<int>(done));
    Label_run->setText(QStringLiteral("nD %1 of %2 done").arg(done).arg(total));
}

void TForm1::Finish_run(const QStringList& errors) {
    if (!running_) return;
    if (worker_.joinable()) worker_.join();
    running_ = false;
    Thaw_input();
    Enable_input(true);
    ProgressBar_run->hide();
    Label_run->hide();
    Take_run_record();
    if (auto* app = zantroc::tk::Application::Instance())
        for (const QString& error : errors) app->Report_error(error);
    emit Run_ended();
}

void TForm1::Stop_run() {
    if (!worker_.joinable()) return;
    cancel_ = true;
    worker_.join();
    running_ = false;
    Thaw_input();
    Enable_input(true);
    Take_run_record();
}

// The run has ended (its thread is joined): its record, finished or not,
// becomes the last one. Map is enabled when it holds a pair. An open map
// window follows: it shows the new map, or closes when the run visited no
// pair. A closed window is drawn afresh on the next click.
void TForm1::Take_run_record() {
    if (!run_record_) return;
    last_record_ = std::move(run_record_);
    run_record_.reset();
    const bool any = !last_record_->entries.empty();
    Map->setEnabled(any);
    if (map_window_ && map_window_->isVisible()) {
        if (any) map_window_->Show_record(last_record_);
        else map_window_->close();
    }
}

void TForm1::closeEvent(QCloseEvent* e) {
    if (map_window_) map_window_->close();
    if (running_) {
        // The run stops after the lines already written; the program then
        // ends with status 1, so that a cut run is never taken for a finished
        // one.
        hide();
        Stop_run();
        Set_close_status(1);
    }
    Form::closeEvent(e);
}

// ---------------------------------------------------------------------------
// The map window

TForm_map::TForm_map() : QWidget(nullptr) {
    setObjectName(QStringLiteral("Form_map"));
    setWindowTitle(QStringLiteral("Zantroc - Q map of the last run"));
    // Only the form's closing ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(zantroc::Q_map_width, zantroc::Q_map_height);
}

void TForm_map::Show_record(std::shared_ptr<const zantroc::Scan_record> record) {
    if (!record || record == record_) return;
    // The old plot's tooltips read the old record: the plot goes first.
    QToolTip::hideText();
    delete plot_;
    plot_ = nullptr;
    record_ = std::move(record);
    plot_ = new QCustomPlot(this);
    plot_->setObjectName(QStringLiteral("Plot_map"));
    layout()->addWidget(plot_);
    // Sized and shown now, not at the next turn of the loop, so that the map
    // is drawn at the window's size and hovering works at once.
    layout()->activate();
    plot_->setVisible(true);
    zantroc::Draw_q_map(*plot_, zantroc::Q_map_cells_of(*record_));
    zantroc::Attach_q_map_tooltips(*plot_, *record_);
    plot_->replot();
}
