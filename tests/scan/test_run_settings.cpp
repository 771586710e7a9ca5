// SPDX-License-Identifier: GPL-3.0-or-later
// The run settings: start-up values, conversions, range errors and the order
// "field first, then box" of the operations that give numbers to boxes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "scan/run_settings.h"
#include "model/errors.h"

namespace zantroc {
namespace {

// The double nearest a decimal, read by the C library from its text.
double Nearest(const std::string& decimal) { return std::strtod(decimal.c_str(), nullptr); }

// Boxes that behave like the form's spin boxes: a number given to a box is
// limited to the box's range, and when that changes the shown text the box's
// change handler runs at once with the shown value.
class Fake_boxes : public Settings_boxes {
public:
    struct Box {
        int min, max, shown;
    };
    explicit Fake_boxes(Run_settings& s, bool follows_max = true) : s_(s), follows_max_(follows_max) {}

    Box Rp_dm{1, 99, 45}, min_nD{1, 99, 10}, max_nD{1, 99, 15}, min_E_inj{1, 100, 30}, max_E_inj{1, 100, 70};
    bool scaling_shown = true;
    std::vector<std::string> events;

    void Give_Rp_dm(int v) override { Give(Rp_dm, v, &Take_radius); }
    void Give_min_nD(int v) override { Give(min_nD, v, &Take_min_nD); }
    void Give_max_nD(int v) override { Give(max_nD, v, &Take_max_nD); }
    void Give_min_E_inj(int v) override { Give(min_E_inj, v, &Take_min_E_inj); }
    void Give_max_E_inj(int v) override { Give(max_E_inj, v, &Take_max_E_inj); }
    void Show_scaling_group(bool shown) override { scaling_shown = shown; }
    void Set_E_inj_box_max(int max) override {
        events.push_back("max " + std::to_string(max));
        if (!follows_max_) return;
        min_E_inj.max = max_E_inj.max = max;
        // A box whose value is now above its maximum limits itself.
        Give(min_E_inj, min_E_inj.shown, &Take_min_E_inj);
        Give(max_E_inj, max_E_inj.shown, &Take_max_E_inj);
    }

private:
    void Give(Box& b, int v, void (*take)(Run_settings&, std::int32_t)) {
        if (v < b.min) v = b.min;
        if (v > b.max) v = b.max;
        if (v == b.shown) return;  // same text: no change event
        b.shown = v;
        events.push_back("change " + std::to_string(v));
        take(s_, v);
    }
    Run_settings& s_;
    bool follows_max_;
};

void Expect_start_up(const Run_settings& s) {
    EXPECT_EQ(s.Rp_dm, 45);
    EXPECT_EQ(s.Rp, 4.5);
    EXPECT_EQ(s.Configuration, "WR");
    EXPECT_EQ(s.min_nD, 10);
    EXPECT_EQ(s.max_nD, 20);
    EXPECT_EQ(s.min_E_inj, 15);
    EXPECT_EQ(s.max_E_inj, 70);
    EXPECT_EQ(s.Scaling, "Kovrizhnikh");
    EXPECT_EQ(s.He3, 0);
    EXPECT_EQ(s.He3_ratio, 0.0);
}

TEST(RunSettings, BeforeTheResetAllIsZeroOrEmpty) {
    Run_settings s;
    EXPECT_EQ(s.Rp_dm, 0);
    EXPECT_EQ(s.Rp, 0.0);
    EXPECT_TRUE(s.Configuration.empty());
    EXPECT_TRUE(s.Scaling.empty());
    EXPECT_EQ(s.max_E_inj, 0);
}

TEST(RunSettings, ResetWithoutBoxes) {
    Run_settings s;
    s.Scaling = "Bohm";
    s.He3 = 7;
    s.He3_ratio = 0.007;
    s.Configuration = "SP";
    Reset(s, nullptr);
    Expect_start_up(s);
}

TEST(RunSettings, ResetGivesTheBoxesTheStartUpNumbers) {
    Run_settings s;
    Fake_boxes boxes(s);
    boxes.scaling_shown = false;
    Reset(s, &boxes);
    Expect_start_up(s);
    EXPECT_EQ(boxes.Rp_dm.shown, 45);
    EXPECT_EQ(boxes.min_nD.shown, 10);
    EXPECT_EQ(boxes.max_nD.shown, 20);   // created showing 15
    EXPECT_EQ(boxes.min_E_inj.shown, 15);  // created showing 30
    EXPECT_EQ(boxes.max_E_inj.shown, 70);
    EXPECT_TRUE(boxes.scaling_shown);
    // Only the two boxes whose text changed ran their handlers.
    EXPECT_EQ(boxes.events, (std::vector<std::string>{"change 20", "change 15"}));
}

TEST(RunSettings, RadiusAndHe3AreTheNearestDoubles) {
    for (int v = 0; v <= 255; ++v) {
        Run_settings s;
        Take_radius(s, v);
        Take_He3(s, v);
        EXPECT_EQ(s.Rp_dm, v);
        EXPECT_EQ(s.He3, v);
        const std::string dm = std::to_string(v / 10) + "." + std::to_string(v % 10);
        char thousandths[16];
        std::snprintf(thousandths, sizeof thousandths, "0.%03d", v);
        EXPECT_EQ(s.Rp, Nearest(dm)) << v;
        EXPECT_EQ(s.He3_ratio, Nearest(thousandths)) << v;
    }
    Run_settings s;
    Take_radius(s, 7);
    EXPECT_EQ(s.Rp, 0.7);
    Take_He3(s, 35);
    EXPECT_EQ(s.He3_ratio, 0.035);
}

struct Take_case {
    const char* name;
    void (*take)(Run_settings&, std::int32_t);
    std::int32_t max;
    long (*field)(const Run_settings&);
};

const Take_case Take_cases[] = {
    {"radius", &Take_radius, 255, [](const Run_settings& s) { return long(s.Rp_dm); }},
    {"He3", &Take_He3, 255, [](const Run_settings& s) { return long(s.He3); }},
    {"min_nD", &Take_min_nD, 255, [](const Run_settings& s) { return long(s.min_nD); }},
    {"max_nD", &Take_max_nD, 255, [](const Run_settings& s) { return long(s.max_nD); }},
    {"min_E_inj", &Take_min_E_inj, 65535, [](const Run_settings& s) { return long(s.min_E_inj); }},
    {"max_E_inj", &Take_max_E_inj, 65535, [](const Run_settings& s) { return long(s.max_E_inj); }},
};

TEST(RunSettings, ValuesThatFitAreStoredAndOthersRaiseTheRangeError) {
    for (const Take_case& c : Take_cases) {
        SCOPED_TRACE(c.name);
        Run_settings s;
        Reset(s, nullptr);
        c.take(s, 0);
        EXPECT_EQ(c.field(s), 0);
        c.take(s, c.max);
        EXPECT_EQ(c.field(s), c.max);
        c.take(s, 3);
        for (std::int32_t bad : {-1, c.max + 1, 300 > c.max ? 300 : 70000, INT32_MIN, INT32_MAX}) {
            const Run_settings before = s;
            try {
                c.take(s, bad);
                ADD_FAILURE() << "no error for " << bad;
            } catch (const Run_error& e) {
                EXPECT_EQ(e.kind(), Error_kind::Range);
                EXPECT_STREQ(e.what(), "Erreur de vérification d'étendue");
            }
            EXPECT_EQ(c.field(s), 3);
            EXPECT_EQ(s.Rp, before.Rp);
            EXPECT_EQ(s.He3_ratio, before.He3_ratio);
        }
    }
}

TEST(RunSettings, ZeroRadiusGivesZeroAndTheBoundsAreNeverOrdered) {
    Run_settings s;
    Reset(s, nullptr);
    Take_radius(s, 0);
    EXPECT_EQ(s.Rp, 0.0);
    Take_min_nD(s, 50);
    Take_max_nD(s, 5);
    EXPECT_EQ(s.min_nD, 50);
    EXPECT_EQ(s.max_nD, 5);
}

TEST(RunSettings, StraightPipesThenWholeReactorWithBoxes) {
    Run_settings s;
    Fake_boxes boxes(s);
    Reset(s, &boxes);
    Select_scaling(s, "Bohm");
    boxes.events.clear();

    Select_straight_pipes(s, &boxes);
    EXPECT_EQ(s.Configuration, "SP");
    EXPECT_FALSE(boxes.scaling_shown);
    EXPECT_EQ(s.min_E_inj, 250);
    EXPECT_EQ(s.max_E_inj, 300);
    EXPECT_EQ(boxes.min_E_inj.shown, 250);
    EXPECT_EQ(boxes.max_E_inj.shown, 300);
    EXPECT_EQ(s.Scaling, "Bohm");
    // The limit is raised before the numbers are given.
    EXPECT_EQ(boxes.events, (std::vector<std::string>{"max 300", "change 250", "change 300"}));

    boxes.events.clear();
    Select_whole_reactor(s, &boxes);
    EXPECT_EQ(s.Configuration, "WR");
    EXPECT_TRUE(boxes.scaling_shown);
    EXPECT_EQ(s.min_E_inj, 30);  // not the start-up 15
    EXPECT_EQ(s.max_E_inj, 70);
    EXPECT_EQ(boxes.min_E_inj.shown, 30);
    EXPECT_EQ(boxes.max_E_inj.shown, 70);
    EXPECT_EQ(s.Scaling, "Bohm");
    // Lowering the limit first brings both boxes to 100 (their handlers store
    // 100), then the operation writes 30 and 70.
    EXPECT_EQ(boxes.events, (std::vector<std::string>{"max 100", "change 100", "change 100", "change 30",
                                                      "change 70"}));
}

TEST(RunSettings, TheFieldIsWrittenBeforeItsBoxIsGivenTheNumber) {
    // Boxes that keep their limit of 100: the first selection of straight
    // pipes ends with both bounds at 100 (the handlers ran after the fields
    // were written); a second one changes no text, so no handler runs and the
    // fields keep 250 and 300.
    Run_settings s;
    Fake_boxes boxes(s, /*follows_max=*/false);
    Reset(s, &boxes);
    Select_straight_pipes(s, &boxes);
    EXPECT_EQ(s.min_E_inj, 100);
    EXPECT_EQ(s.max_E_inj, 100);
    EXPECT_EQ(boxes.min_E_inj.shown, 100);
    Select_straight_pipes(s, &boxes);
    EXPECT_EQ(s.min_E_inj, 250);
    EXPECT_EQ(s.max_E_inj, 300);
}

TEST(RunSettings, SelectionsWithoutBoxes) {
    Run_settings s;
    Reset(s, nullptr);
    Select_straight_pipes(s, nullptr);
    EXPECT_EQ(s.Configuration, "SP");
    EXPECT_EQ(s.min_E_inj, 250);
    EXPECT_EQ(s.max_E_inj, 300);
    Select_whole_reactor(s, nullptr);
    EXPECT_EQ(s.Configuration, "WR");
    EXPECT_EQ(s.min_E_inj, 30);
    EXPECT_EQ(s.max_E_inj, 70);
    // The scaling text is stored exactly, as given.
    Select_scaling(s, "Bohm");
    EXPECT_EQ(s.Scaling, "Bohm");
    Select_scaling(s, "bohm");
    EXPECT_EQ(s.Scaling, "bohm");
    Select_scaling(s, "Kovrizhnikh");
    EXPECT_EQ(s.Scaling, "Kovrizhnikh");
    EXPECT_EQ(s.min_nD, 10);  // nothing else changed
}

// The texts as the model takes them: only the exact "SP" is the straight
// pipes, only the exact "Bohm" the Bohm scaling.
TEST(RunSettings, TheModelsOfTheTexts) {
    using C = Plasma_configuration;
    using L = Scaling_law;
    const std::pair<const char*, C> configurations[] = {
        {"SP", C::Straight_pipes}, {"WR", C::Whole_reactor},     {"sp", C::Whole_reactor},
        {"SP ", C::Whole_reactor}, {"", C::Whole_reactor},       {"Whole reactor", C::Whole_reactor}};
    for (const auto& [text, model] : configurations) {
        EXPECT_EQ(Configuration_named(text), model) << '"' << text << '"';
        Run_settings s;
        s.Configuration = text;
        EXPECT_EQ(Configuration_of(s), model) << '"' << text << '"';
    }
    const std::pair<const char*, L> scalings[] = {
        {"Bohm", L::Bohm}, {"Kovrizhnikh", L::Kovrizhnikh}, {"bohm", L::Kovrizhnikh},
        {"Bohm ", L::Kovrizhnikh}, {"", L::Kovrizhnikh}};
    for (const auto& [text, law] : scalings) {
        EXPECT_EQ(Scaling_named(text), law) << '"' << text << '"';
        Run_settings s;
        s.Scaling = text;
        EXPECT_EQ(Scaling_of(s), law) << '"' << text << '"';
    }
    Run_settings s;
    Reset(s, nullptr);
    EXPECT_EQ(Configuration_of(s), C::Whole_reactor);
    EXPECT_EQ(Scaling_of(s), L::Kovrizhnikh);
    Select_straight_pipes(s, nullptr);
    Select_scaling(s, "Bohm");
    EXPECT_EQ(Configuration_of(s), C::Straight_pipes);
    EXPECT_EQ(Scaling_of(s), L::Bohm);
}

// A picture names the scaling of the whole reactor only: the straight pipes'
// model uses none.
TEST(RunSettings, TheModelAPictureNames) {
    const struct {
        const char *configuration, *scaling, *words;
    } cases[] = {{"WR", "Kovrizhnikh", "WR, Kovrizhnikh"}, {"WR", "Bohm", "WR, Bohm"},
                 {"SP", "Kovrizhnikh", "SP"},             {"SP", "Bohm", "SP"}};
    for (const auto& c : cases) EXPECT_EQ(Model_words(c.configuration, c.scaling), c.words) << c.words;
}

}  // namespace
}  // namespace zantroc
