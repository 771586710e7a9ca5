// SPDX-License-Identifier: GPL-3.0-or-later
// The run settings and the operations that write them.
#include "scan/run_settings.h"

#include "model/errors.h"

namespace zantroc {

namespace {

// Narrowing of a box value into an unsigned field of `max` at most; a value
// that does not fit raises the range error before anything is stored.
template <typename Field>
Field Narrow(std::int32_t v, std::int32_t max) {
    if (v < 0 || v > max) Raise_range_error();
    return static_cast<Field>(v);
}

}  // namespace

void Reset(Run_settings& s, Settings_boxes* boxes) {
    s.Rp_dm = 45;
    s.Rp = 4.5;
    if (boxes) boxes->Give_Rp_dm(45);
    s.Configuration = Whole_reactor_word;
    if (boxes) boxes->Show_scaling_group(true);
    s.min_nD = 10;
    if (boxes) boxes->Give_min_nD(10);
    s.max_nD = 20;
    if (boxes) boxes->Give_max_nD(20);
    s.min_E_inj = 15;
    if (boxes) boxes->Give_min_E_inj(15);
    s.max_E_inj = 70;
    if (boxes) boxes->Give_max_E_inj(70);
    s.Scaling = Kovrizhnikh_word;
    s.He3 = 0;
    s.He3_ratio = 0.0;
}

void Take_radius(Run_settings& s, std::int32_t v) {
    const auto field = Narrow<std::uint8_t>(v, 255);
    s.Rp_dm = field;
    // The quotient of two doubles, rounded once: the double nearest Rp_dm / 10.
    s.Rp = static_cast<double>(s.Rp_dm) / 10.0;
}

void Take_He3(Run_settings& s, std::int32_t v) {
    const auto field = Narrow<std::uint8_t>(v, 255);
    s.He3 = field;
    s.He3_ratio = static_cast<double>(s.He3) / 1000.0;
}

void Take_min_nD(Run_settings& s, std::int32_t v) { s.min_nD = Narrow<std::uint8_t>(v, 255); }
void Take_max_nD(Run_settings& s, std::int32_t v) { s.max_nD = Narrow<std::uint8_t>(v, 255); }
void Take_min_E_inj(Run_settings& s, std::int32_t v) { s.min_E_inj = Narrow<std::uint16_t>(v, 65535); }
void Take_max_E_inj(Run_settings& s, std::int32_t v) { s.max_E_inj = Narrow<std::uint16_t>(v, 65535); }

void Select_straight_pipes(Run_settings& s, Settings_boxes* boxes) {
    s.Configuration = Straight_pipes_word;
    if (boxes) {
        boxes->Show_scaling_group(false);
        // The boxes take 250 and 300 as they are, so that the straight pipes
        // scan 2.5 to 3 MeV.
        boxes->Set_E_inj_box_max(300);
    }
    s.min_E_inj = 250;
    if (boxes) boxes->Give_min_E_inj(250);
    s.max_E_inj = 300;
    if (boxes) boxes->Give_max_E_inj(300);
}

void Select_whole_reactor(Run_settings& s, Settings_boxes* boxes) {
    s.Configuration = Whole_reactor_word;
    if (boxes) {
        boxes->Show_scaling_group(true);
        boxes->Set_E_inj_box_max(100);
    }
    s.min_E_inj = 30;
    if (boxes) boxes->Give_min_E_inj(30);
    s.max_E_inj = 70;
    if (boxes) boxes->Give_max_E_inj(70);
}

void Select_scaling(Run_settings& s, std::string_view scaling) { s.Scaling = std::string(scaling); }

std::string Model_words(std::string_view configuration, std::string_view scaling) {
    std::string words(configuration);
    if (Configuration_named(configuration) != Plasma_configuration::Straight_pipes) (words += ", ") += scaling;
    return words;
}

Plasma_configuration Configuration_named(std::string_view configuration) {
    return configuration == Straight_pipes_word ? Plasma_configuration::Straight_pipes : Plasma_configuration::Whole_reactor;
}

Scaling_law Scaling_named(std::string_view scaling) {
    return scaling == Bohm_word ? Scaling_law::Bohm : Scaling_law::Kovrizhnikh;
}

}  // namespace zantroc
