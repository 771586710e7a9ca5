// SPDX-License-Identifier: GPL-3.0-or-later
// The run settings: the single record of the user's choices, and the
// operations through which the form's handlers (and the headless program)
// write it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/configuration.h"
#include "scan/model_parameters.h"

namespace zantroc {

// The words the settings hold for a configuration and a scaling, as the
// form's handlers write them.
inline constexpr std::string_view Whole_reactor_word = "WR";
inline constexpr std::string_view Straight_pipes_word = "SP";
inline constexpr std::string_view Kovrizhnikh_word = "Kovrizhnikh";
inline constexpr std::string_view Bohm_word = "Bohm";

struct Run_settings {
    std::uint8_t Rp_dm = 0;      // pipe radius, dm
    double Rp = 0.0;             // pipe radius, m: Rp_dm / 10
    std::string Configuration;   // Whole_reactor_word or Straight_pipes_word
    std::uint8_t min_nD = 0;     // 1e19 m^-3
    std::uint8_t max_nD = 0;
    std::uint16_t min_E_inj = 0; // 10 keV
    std::uint16_t max_E_inj = 0;
    std::string Scaling;         // Kovrizhnikh_word or Bohm_word
    std::uint8_t He3 = 0;        // thousandths of nD
    double He3_ratio = 0.0;      // He3 / 1000
    // The model's technology parameters, beside the choices of the form:
    // the form and its operations never change them (Reset leaves them too).
    Model_parameters model;
};

// What the operations that give numbers to boxes need from the form. Giving a
// box a number may run that box's change handler at once (which applies one
// of the Take_ operations below) before the call returns. The headless program
// has no boxes and passes nullptr.
class Settings_boxes {
public:
    virtual ~Settings_boxes() = default;
    virtual void Give_Rp_dm(int v) = 0;
    virtual void Give_min_nD(int v) = 0;
    virtual void Give_max_nD(int v) = 0;
    virtual void Give_min_E_inj(int v) = 0;
    virtual void Give_max_E_inj(int v) = 0;
    virtual void Show_scaling_group(bool shown) = 0;
    // The upper limit of both E_inj boxes: 300 while straight pipes are
    // selected, so that the boxes show and scan 250 to 300, and 100 otherwise.
    // Called before the boxes are given their numbers.
    virtual void Set_E_inj_box_max(int max) = 0;
};

// The operations, each named for the handler that applies it.
//
// Reset (FormActivate, when the form first becomes active): the start-up
// values, and the boxes given theirs.
void Reset(Run_settings& s, Settings_boxes* boxes);
// Take a box value v (the Rp, He3, nD and E_inj boxes' change handlers). A
// value that does not fit its field raises the range error and changes
// nothing; Rp and He3_ratio follow Rp_dm and He3.
void Take_radius(Run_settings& s, std::int32_t v);
void Take_He3(Run_settings& s, std::int32_t v);
void Take_min_nD(Run_settings& s, std::int32_t v);
void Take_max_nD(Run_settings& s, std::int32_t v);
void Take_min_E_inj(Run_settings& s, std::int32_t v);
void Take_max_E_inj(Run_settings& s, std::int32_t v);
// Select a configuration (Configuration_SPClick, Configuration_WRClick): the
// scaling group hidden or shown, and the configuration's E_inj range, 250 to
// 300 for the straight pipes, 30 to 70 for the whole reactor.
void Select_straight_pipes(Run_settings& s, Settings_boxes* boxes);
void Select_whole_reactor(Run_settings& s, Settings_boxes* boxes);
// Select a scaling (Kovrizhnikh_scalingClick, Bohm_scalingClick):
// Kovrizhnikh_word or Bohm_word, nothing else changed.
void Select_scaling(Run_settings& s, std::string_view scaling);

// The texts as the model takes them, read here and nowhere else: "SP"
// (Straight_pipes_word) is the straight pipes and any other text the whole
// reactor; "Bohm" (Bohm_word) is the Bohm scaling and any other text
// Kovrizhnikh's.
Plasma_configuration Configuration_named(std::string_view configuration);
Scaling_law Scaling_named(std::string_view scaling);
// The model as a picture names it: the configuration, with the scaling for
// the whole reactor only ("WR, Bohm"; "SP": the straight pipes' model uses
// no scaling).
std::string Model_words(std::string_view configuration, std::string_view scaling);

inline Plasma_configuration Configuration_of(const Run_settings& s) { return Configuration_named(s.Configuration); }
inline Scaling_law Scaling_of(const Run_settings& s) { return Scaling_named(s.Scaling); }

}  // namespace zantroc
