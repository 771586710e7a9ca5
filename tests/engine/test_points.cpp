// SPDX-License-Identifier: GPL-3.0-or-later
// Whole operating points against points computed independently from the same
// rules: every field must match to the bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/fp_env.h"
#include "engine/point_scheduler.h"
#include "model/slowing_down.h"
#include "model/solver.h"

using namespace zantroc;
using enum Plasma_configuration;
using enum Scaling_law;

namespace {

// Replays operating points stored in data files and checks the solver's answers against them,
// floating-point bits included. The loader turns each call line and the lines after it into one
// expected record, which supplies both the arguments of a solve and the values to compare. The
// same comparison then serves direct calls at 5 T, direct calls at other fields, and runs through
// the point scheduler under several settings of points in hand and lanes.
struct Reference_point {
    std::string configuration;  // as the data file names it: WR or SP
    bool bohm = false;
    double nD = 0, E_inj = 0, Rp = 0, He3_ratio = 0;
    double B = 5.0;    // the call's last value when the file gives one
    std::string line;  // the console line of the call, if any
    unsigned count = 0;
    bool solved = false;
    std::map<std::string, std::uint64_t> bits;
};

std::vector<Reference_point> Load_points(const char* file = ZANTROC_TEST_DATA "/points.txt") {
    std::ifstream in(file);
    std::vector<Reference_point> pts;
    std::string s;
    while (std::getline(in, s)) {
        if (s.empty() || s[0] == '#') continue;
        // A call line opens a new point and every other kind of line fills the last one opened, so
        // a call line has to come first in the file.
        if (s.rfind("call: ", 0) == 0) {
            Reference_point p;
            std::istringstream is(s.substr(6));
            int bohm;
            is >> p.configuration >> bohm >> p.nD >> p.E_inj >> p.Rp >> p.He3_ratio;
            // A call line that ends after He3_ratio fails this read and leaves B at 5.0.
            if (double B; is >> B) p.B = B;
            p.bohm = bohm != 0;
            pts.push_back(p);
        } else if (s.rfind("count=", 0) == 0) {
            pts.back().count = std::stoul(s.substr(6));
        } else if (s.rfind("Solved=", 0) == 0) {
            // The count and Solved keys are taken before the general key=value branch, so they
            // never enter bits, whose size is checked later.
            pts.back().solved = s.substr(7) == "1";
        } else if (auto eq = s.find('='); eq != std::string::npos && s.find(' ') > eq) {
            // The equals sign must come before any space. With no space at all, find gives npos,
            // which is greater than eq, so "X=3ff0000000000000" is a field, while "a b=1" (space
            // at 1, equals at 3) falls through to the console line. Only the 16 characters after
            // the sign are parsed, as hexadecimal, so text behind them is ignored.
            pts.back().bits[s.substr(0, eq)] = std::stoull(s.substr(eq + 1, 16), nullptr, 16);
        } else {
            pts.back().line = s;
        }
    }
    return pts;
}

// Any name other than SP selects the whole reactor.
Plasma_configuration Model_of(const Reference_point& p) { return p.configuration == "SP" ? Straight_pipes : Whole_reactor; }
Scaling_law Scaling_of(const Reference_point& p) { return p.bohm ? Bohm : Kovrizhnikh; }

void Expect_matches(const Reference_point& p, const Solver_result& r) {
    EXPECT_EQ(r.evaluations, p.count);
    EXPECT_EQ(r.point.Solved, p.solved);
    // A null outcome line is compared as empty text, which is also what a point without a console
    // line holds.
    EXPECT_EQ(Outcome_line(r.outcome) ? std::string(Outcome_line(r.outcome)) : std::string(), p.line);
    // For an unsolved point the count, the flag and the console line are the whole comparison.
    if (!p.solved) return;
    ASSERT_EQ(p.bits.size(), 14u);
    for (const Operating_point_field& f : Operating_point_fields) {
        const char* name = f.name;
        const double value = r.point.*f.member;
        char got[64], want[32];
        std::snprintf(got, sizeof got, "%016llx %.17g", (unsigned long long)std::bit_cast<std::uint64_t>(value), value);
        std::snprintf(want, sizeof want, "%016llx", (unsigned long long)p.bits.at(name));
        // Comparing the integers is stricter than comparing doubles: 0.0 and -0.0 differ here,
        // while a NaN equals another with the same bits.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), p.bits.at(name)) << name << ": got " << got << " want " << want;
    }
}

std::string Name_of(const Reference_point& p) {
    return p.configuration + " nD=" + std::to_string(p.nD) + " E_inj=" + std::to_string(p.E_inj);
}

}  // namespace

TEST(ReferencePoints, EveryFieldMatchesToTheBit) {
    Fp_init();
    const auto pts = Load_points();
    // A file that cannot be opened loads as no points, and the loop below would then pass without
    // comparing anything.
    ASSERT_EQ(pts.size(), 5u);
    for (const auto& p : pts) {
        SCOPED_TRACE(Name_of(p));
        Expect_matches(p, Reactor_operating_point(Model_of(p), Scaling_of(p), p.nD, p.E_inj, p.Rp, 5.0, p.He3_ratio));
    }
}

// Points at magnetic fields other than the model's 5 T.
TEST(ReferencePoints, AtOtherFieldsEveryFieldMatchesToTheBit) {
    Fp_init();
    const auto pts = Load_points(ZANTROC_TEST_DATA "/points_field.txt");
    ASSERT_GE(pts.size(), 3u);
    for (const auto& p : pts) {
        SCOPED_TRACE(Name_of(p) + " B=" + std::to_string(p.B));
        // Catches a call line without a field value, which would have kept the default.
        EXPECT_NE(p.B, 5.0);
        Expect_matches(p, Reactor_operating_point(Model_of(p), Scaling_of(p), p.nD, p.E_inj, p.Rp, p.B, p.He3_ratio));
    }
}

// The same points through the point scheduler, all in hand at once or a few at
// a time, with few or many lanes.
TEST(ReferencePoints, TheSchedulerMatchesToTheBit) {
    Fp_init();
    const auto pts = Load_points();
    ASSERT_EQ(pts.size(), 5u);
    const std::pair<int, int> settings[] = {{1, 1}, {2, 5}, {Points_in_hand, Lanes_in_flight}, {5, Slowing_max_lanes}};
    for (const auto& [together, lanes] : settings) {
        SCOPED_TRACE("together " + std::to_string(together) + " lanes " + std::to_string(lanes));
        std::vector<Point_outcome> got(pts.size());
        std::size_t given = 0;
        Point_scheduler(together, lanes)
            .Run(
                [&](Point_request& r, std::uint64_t& tag, bool) {
                    if (given == pts.size()) return false;
                    const Reference_point& p = pts[given];
                    r = Point_request{Model_of(p), Scaling_of(p), p.nD, p.E_inj, p.Rp, 5.0, p.He3_ratio};
                    // The tag is the point's index, so results land in the right slot whatever
                    // order the scheduler finishes them in.
                    tag = given++;
                    return true;
                },
                [&](std::uint64_t tag, Point_outcome&& s) { got[tag] = std::move(s); });
        for (std::size_t i = 0; i < pts.size(); ++i) {
            SCOPED_TRACE(Name_of(pts[i]));
            ASSERT_FALSE(got[i].error);
            Expect_matches(pts[i], got[i].result);
        }
    }
}
