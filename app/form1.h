// The main form: the input boxes and toggles that fill the run settings, the
// Calculation and Quit buttons, and the memo that presents the program.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include <QProgressBar>

#include "app/run_settings.h"
#include "app/toolkit.h"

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

    static const QString Memo_text;

signals:
    void Run_ended();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Show_progress(unsigned done, unsigned total);
    void Finish_run(bool failed, const QString& error);
    void Stop_run();

    zantroc::Run_settings& S;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    bool running_ = false;
};
