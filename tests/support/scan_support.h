// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the tests of the scan: a console writer into a temporary
// file, and run settings with given ranges.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "io/console_writer.h"
#include "model/solver.h"
#include "scan/run_settings.h"

namespace zantroc {

// The console text of a run, through a temporary file.
class Captured {
public:
    Captured() : file_(std::tmpfile()), writer_(fileno(file_)) {}
    ~Captured() { std::fclose(file_); }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;
    Text_writer& out() { return writer_; }
    std::string Text() {
        EXPECT_EQ(writer_.Close(), 0);
        std::string s;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) s.push_back(static_cast<char>(c));
        return s;
    }

private:
    std::FILE* file_;
    Text_writer writer_;
};

// The start-up settings with the density and energy ranges given.
inline Run_settings Settings(int min_nD, int max_nD, int min_E, int max_E) {
    Run_settings s;
    Reset(s, nullptr);
    s.min_nD = static_cast<std::uint8_t>(min_nD);
    s.max_nD = static_cast<std::uint8_t>(max_nD);
    s.min_E_inj = static_cast<std::uint16_t>(min_E);
    s.max_E_inj = static_cast<std::uint16_t>(max_E);
    return s;
}

// A solved point of gain Pfusion / 1000, well within every limit of the
// start-up settings: the point a stand-in solver gives where it admits one.
inline Solver_result Admitted_point(double Pfusion) {
    Solver_result r;
    r.point.Solved = true;
    r.point.E_equi = 1000;
    r.point.Pfusion = Pfusion;
    r.point.Pinput = 1000;
    r.point.Beta = 0.1;
    r.point.SHP = r.point.SNP = 1e6;
    r.point.ne = 1e20;
    r.point.TDexpsp = r.point.Tct = r.point.TDexp = 1;
    r.point.PfnDDm3 = r.point.PfnDTm3 = 1;
    return r;
}

}  // namespace zantroc
