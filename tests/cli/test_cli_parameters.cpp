// SPDX-License-Identifier: GPL-3.0-or-later
// The model's parameters on zantroc-cli's command line: each at its default
// given explicitly changes no byte; changed, the limits and the sizing follow
// values worked out here from the reference best point; a bad value is a
// usage error that writes nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "io/console_writer.h"
#include "temp_folder.h"

namespace {

using zantroc_test::Run_cli;

// The reference best point alone: nD 15, E_inj 61 (610 keV), the default
// settings otherwise.
const std::vector<std::string> Best_pair = {"--nd-min", "15", "--nd-max", "15", "--einj-min", "61", "--einj-max", "61"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::string Default_out() {
    std::ifstream in(ZANTROC_TEST_DATA "/default.out", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CliParameters, EachAtItsDefaultGivenExplicitlyChangesNoByte) {
    const std::vector<std::vector<std::string>> defaults = {
        {"--field", "5"},           {"--field", "5.0"},           {"--field=5e0"},
        {"--heat-load-max", "2e6"}, {"--heat-load-max", "2000000"}, {"--neutron-load-max", "2E+6"},
        {"--beta-max", "0.5"},      {"--beta-max", ".5"},          {"--thermal-efficiency", "0.39"},
        {"--conversion-efficiency", "0.90"}, {"--recirculated-share", "0.2"}, {"--injection-factor", "1.25"},
        {"--bend-ratio", "3"},      {"--length-ratio", "30.0"},
    };
    const auto plain = Run_cli(Best_pair);
    ASSERT_EQ(plain.status, 0);
    for (const auto& d : defaults) {
        const auto r = Run_cli(With(Best_pair, d));
        EXPECT_EQ(r.status, 0) << d[0];
        EXPECT_EQ(r.out, plain.out) << d[0];
        EXPECT_EQ(r.err, "") << d[0];
    }
    // All of them at once, on the default run.
    std::vector<std::string> all;
    for (const auto& d : defaults) all.insert(all.end(), d.begin(), d.end());
    const auto r = Run_cli(all);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Default_out());
    EXPECT_EQ(r.err, "");
}

// The reference best point's wall loads and beta (the bits of the reference
// run): SHP 1.974e6, SNP 1.292e6, Beta 0.444 W/m^2, W/m^2, 1.
const double SHP = std::bit_cast<double>(0x413e202f79f56f01ULL);
const double SNP = std::bit_cast<double>(0x4133b8652732f1e7ULL);
const double Beta = std::bit_cast<double>(0x3fdc66807a06aa5eULL);

TEST(CliParameters, TheLimitsAdmitOrRefuseTheBestPoint) {
    const struct {
        std::string option;
        double limit;
        bool admitted;
    } cases[] = {
        {"--heat-load-max", SHP, true},          {"--heat-load-max", std::nextafter(SHP, 0.0), false},
        {"--neutron-load-max", SNP, true},       {"--neutron-load-max", std::nextafter(SNP, 0.0), false},
        {"--beta-max", Beta, true},              {"--beta-max", std::nextafter(Beta, 0.0), false},
    };
    for (const auto& c : cases) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", c.limit);  // reads back to the same double
        const auto r = Run_cli(With(Best_pair, {c.option, text}));
        EXPECT_EQ(r.status, 0) << c.option << ' ' << text;
        EXPECT_EQ(r.out.find("End without any solution") == std::string::npos, c.admitted) << c.option << ' ' << text;
    }
    // The straight pipes test no limit.
    const auto sp = Run_cli({"--configuration", "SP", "--nd-min", "13", "--nd-max", "13", "--einj-min", "269",
                             "--einj-max", "269", "--heat-load-max", "1", "--beta-max", "1e-9"});
    EXPECT_EQ(sp.out.find("End without any solution"), std::string::npos);
}

TEST(CliParameters, TheSizingFollowsTheEfficienciesAndTheShape) {
    // The best point's powers (reference bits) and the plant built on them
    // from the textbook loop: two straight pipes of length L = 20 pi Rp, two
    // half-turn bends of radius r = 2 Rp.
    const long double Pfusion = std::bit_cast<double>(0x412dfc7aaa8cdcdeULL);
    const long double Pinput = std::bit_cast<double>(0x4120acbdab273e93ULL);
    const long double pi = 3.141592653589793238462643383279502884L, Rp = 4.5L;
    const long double Poutput = Pfusion + Pinput;
    const long double Pe_gross = 0.45L * 0.95L * Poutput;
    const long double Pe_injection = 1.1L * Pinput;
    const long double Ye = (0.9L * Pe_gross - Pe_injection) / Poutput;
    const long double r = 2 * Rp, L = 20 * pi * Rp;
    const long double V = 2 * pi * Rp * Rp * L + 2 * pi * pi * r * Rp * Rp;
    const long double Pe_plant = V * Poutput * Ye;
    const auto run = Run_cli(With(Best_pair, {"--thermal-efficiency", "0.45", "--conversion-efficiency", "0.95",
                                              "--recirculated-share", "0.1", "--injection-factor", "1.1",
                                              "--bend-ratio", "2", "--length-ratio", "20"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "thermal-efficiency = 0.45 (default 0.39)\nconversion-efficiency = 0.95 (default 0.9)\n"
              "recirculated-share = 0.1 (default 0.2)\ninjection-factor = 1.1 (default 1.25)\n"
              "bend-ratio = 2 Rp (default 3)\nlength-ratio = 20 pi Rp (default 30)\n");
    const std::string line = "Rp=4.50 r=" + zantroc::Format_fixed(r, 4, 2) + " W=" + zantroc::Format_fixed(2 * r, 2, 0) +
                             " L=" + zantroc::Format_fixed(L, 5, 1) + " H=" + zantroc::Format_fixed(L + 2 * r, 5, 1) +
                             " Vreactor=" + zantroc::Format_fixed(V, 7, 1) +
                             " Pe_plant(MW)=" + zantroc::Format_fixed(Pe_plant / 1e6L, 6, 0) + "\r\n";
    EXPECT_NE(run.out.find("\r\n" + line), std::string::npos) << line << run.out;
    EXPECT_NE(run.out.find("\r\nYe=" + zantroc::Format_fixed(Ye, 6, 3) + "  Gpa="), std::string::npos) << run.out;
}

TEST(CliParameters, ABadValueIsAUsageErrorThatWritesNothing) {
    const zantroc_test::Temp_folder dir;
    const std::string csv = dir / "parameters.csv";
    const struct {
        std::string option, value, range;
    } cases[] = {
        {"--field", "x", "a decimal number above 0"},
        {"--field", "0", "a decimal number above 0"},
        {"--field", "-5", "a decimal number above 0"},
        {"--field", "inf", "a decimal number above 0"},
        {"--field", "nan", "a decimal number above 0"},
        {"--field", "1e999", "a decimal number within the range of a double"},
        {"--field", "5,0", "a decimal number above 0"},
        {"--field", "", "a decimal number above 0"},
        {"--beta-max", "0x1p-1", "a decimal number above 0"},
        {"--thermal-efficiency", "1.01", "a decimal number above 0 and at most 1"},
        {"--recirculated-share", "0", "a decimal number above 0 and at most 1"},
        {"--length-ratio", "30 pi", "a decimal number above 0"},
        // A bend tighter than the pipe, an injector that gives more power
        // than it takes: no such plant.
        {"--bend-ratio", "0.5", "a decimal number of at least 1 (a bend's radius is at least the pipe's)"},
        {"--bend-ratio", "0.999", "a decimal number of at least 1 (a bend's radius is at least the pipe's)"},
        {"--injection-factor", "0.8", "a decimal number of at least 1 (an injector gives at most the power it takes)"},
    };
    for (const auto& c : cases) {
        std::remove(csv.c_str());
        const auto r = Run_cli({c.option, c.value, "--csv", csv});
        EXPECT_EQ(r.status, 2) << c.option << ' ' << c.value;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "zantroc-cli: option " + c.option + ": '" + c.value + "' is not " + c.range +
                             " (try 'zantroc-cli --help')\n");
        struct stat st;
        EXPECT_NE(stat(csv.c_str(), &st), 0) << "a CSV was made for " << c.option << ' ' << c.value;
    }
}

// The field reaches the solver through the scan: a point of the other-field
// reference, to the printed digits of its report.
TEST(CliParameters, TheFieldReachesTheSolver) {
    // WR, Kovrizhnikh, nD 1.1e20, E_inj 520 keV, Rp 4.5 m, no He3, B 4.2 T:
    // E_equi 177785.646 eV, ne 1.2337843e20.
    const auto r = Run_cli({"--field", "4.2", "--nd-min", "11", "--nd-max", "11", "--einj-min", "52", "--einj-max",
                            "52", "--beta-max", "1", "--csv", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "field = 4.2 T (default 5)\nbeta-max = 1 (default 0.5)\n");
    EXPECT_NE(r.out.find(",177785.64604284478,0.66762074001961835,731528.87514908961,"), std::string::npos) << r.out;
}

}  // namespace
