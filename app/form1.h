// SPDX-License-Identifier: GPL-3.0-or-later
// The main form: the input boxes and toggles that fill the run settings, the
// Calculation and Quit buttons, and the memo that presents the program. A Map
// button between Calculation and Quit opens the Q map of the last run in a
// window of its own.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QPointer>

#include <QProgressBar>
#include <QStringList>

#include "scan/run_settings.h"
#include "app/toolkit.h"
#include "scan/scan_record.h"

class QCustomPlot;

// The window of the Q map: the map of one run's record, with the text of the
// cell under the mouse as a tooltip. It keeps the record it shows alive.
class TForm_map : public QWidget {
    Q_OBJECT
public:
    TForm_map();

    // Shows the map of `record`, which holds at least one pair; the plot is
    // drawn afresh only when the record is another one.
    void Show_record(std::shared_ptr<const zantroc::Scan_record> record);

    QCustomPlot* Plot() const { return plot_; }
    const zantroc::Scan_record* Record() const { return record_.get(); }

private:
    std::shared_ptr<const zantroc::Scan_record> record_;
    QCustomPlot* plot_ = nullptr;
};

class TForm1 : public zantroc::tk::Form, public zantroc::Settings_boxes {
    Q_OBJECT
public:
    explicit TForm1(zantroc::Run_settings& settings, QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls, in the order in which they are created.
    zantroc::tk::Push_button* Calculation;
    zantroc::tk::Label* Label_Rp_dm;
    zantroc::tk::Label* Label1;
    zantroc::tk::Label* Label_He3;
    zantroc::tk::Push_button* Quit;
    zantroc::tk::Spin_box* SpinEdit_Rp_dm;
    zantroc::tk::Group_box* GroupBox_nD;
    zantroc::tk::Label* Label_min_nD;
    zantroc::tk::Label* Label_max_nD;
    zantroc::tk::Spin_box* SpinEdit_min_nD;
    zantroc::tk::Spin_box* SpinEdit_max_nD;
    zantroc::tk::Group_box* GroupBox_E_inj;
    zantroc::tk::Label* Label_min_E_inj;
    zantroc::tk::Label* Label_max_E_inj;
    zantroc::tk::Spin_box* SpinEdit_min_E_inj;
    zantroc::tk::Spin_box* SpinEdit_max_E_inj;
    zantroc::tk::Group_box* GroupBox_Configuration;
    zantroc::tk::Toggle* Configuration_SP;
    zantroc::tk::Toggle* Configuration_WR;
    zantroc::tk::Group_box* GroupBox_scaling;
    zantroc::tk::Toggle* Kovrizhnikh_scaling;
    zantroc::tk::Toggle* Bohm_scaling;
    zantroc::tk::Spin_box* SpinEdit_He3;
    zantroc::tk::Group_box* GroupBox_Resultats;
    zantroc::tk::Memo* Memo1;
    // The progress of a run, shown only while one executes, in the free
    // column between Calculation and Quit.
    QProgressBar* ProgressBar_run;
    zantroc::tk::Label* Label_run;
    // Opens the Q map of the last run; below the progress, above Quit.
    zantroc::tk::Push_button* Map;

    // The handlers.
    void FormActivate(QObject* Sender);
    void SpinEdit_Rp_dmChange(QObject* Sender);
    void SpinEdit_min_nDChange(QObject* Sender);
    void SpinEdit_max_nDChange(QObject* Sender);
    void SpinEdit_min_E_injChange(QObject* Sender);
    void SpinEdit_max_E_injChange(QObject* Sender);
    void SpinEdit_He3Change(QObject* Sender);
    void Configuration_SPClick(QObject* Sender);
    void Configuration_WRClick(QObject* Sender);
    void Kovrizhnikh_scalingClick(QObject* Sender);
    void Bohm_scalingClick(QObject* Sender);
    void CalculationClick(QObject* Sender);
    void QuitClick(QObject* Sender);
    void MapClick(QObject* Sender);

    // The boxes, as the run-settings operations see them.
    void Give_Rp_dm(int v) override;
    void Give_min_nD(int v) override;
    void Give_max_nD(int v) override;
    void Give_min_E_inj(int v) override;
    void Give_max_E_inj(int v) override;
    void Show_scaling_group(bool shown) override;
    void Set_E_inj_box_max(int max) override;

    // True from a Calculation click until its run has ended.
    bool Running() const { return running_; }

    // The record of the last run that ended (every pair it handled, in scan
    // order), or null before the first run.
    const zantroc::Scan_record* Last_record() const { return last_record_.get(); }
    // The map window, or null until Map is first clicked.
    TForm_map* Map_window() const { return map_window_.get(); }

    static const QString Memo_text;

signals:
    void Run_ended();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // The controls that take input for the settings or start a run: disabled
    // (greyed) while a run executes. Quit and the close button stay live.
    std::vector<QWidget*> Input_controls() const;
    void Enable_input(bool enabled);

    void Show_progress(unsigned done, unsigned total);
    // The run has ended, with the errors it met (none, or the one that ended
    // it and the one of writing its last bytes).
    void Finish_run(const QStringList& errors);
    void Stop_run();
    void Take_run_record();

    zantroc::Run_settings& S;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    bool running_ = false;
    // The record the run in progress fills (only its thread touches it until
    // the run has ended), and that of the last run that ended.
    std::shared_ptr<zantroc::Scan_record> run_record_;
    std::shared_ptr<const zantroc::Scan_record> last_record_;
    std::unique_ptr<TForm_map> map_window_;
    // The control that had the keyboard focus when a run started; it gets it
    // back when the run ends.
    QPointer<QWidget> focus_before_run_;
};
