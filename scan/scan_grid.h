// SPDX-License-Identifier: GPL-3.0-or-later
// The grid of one scan: what a run reads of the run settings at its start
// (the configuration, the scaling, the pipe radius, the He3 addition, the two
// ranges and the model's parameters) and the (nD, E_inj) pairs the ranges span, in scan order:
// density, then energy. Made once from the settings; the run's points, its
// record, the Q map's cells, the programs and the Python package all count
// and number the pairs through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/configuration.h"
#include "scan/run_settings.h"

namespace zantroc {

// One (nD, E_inj) pair of a run.
struct Scan_pair {
    int n = 0;         // density step, 1e19 m^-3
    int e = 0;         // energy step, 10 keV
    double nD = 0;     // n x 1e19 (m^-3), exact
    double E_inj = 0;  // the solver's argument: the integer product e x 1000, exact
};

// The columns of a pair, in the order the records write them: the two steps,
// the density passed to the solver, the injection energy in keV (10 x e,
// exactly). An integral column holds a whole number, written as one.
struct Pair_field {
    const char* name;
    const char* unit;
    bool integral;
    double (*value)(const Scan_pair&);
};
inline constexpr int Pair_field_count = 4;
inline constexpr Pair_field Pair_fields[Pair_field_count] = {
    {"n", "1e19 m^-3", true, [](const Scan_pair& p) { return static_cast<double>(p.n); }},
    {"e", "10 keV", true, [](const Scan_pair& p) { return static_cast<double>(p.e); }},
    {"nD", "m^-3", false, [](const Scan_pair& p) { return p.nD; }},
    {"E_inj_keV", "keV", true, [](const Scan_pair& p) { return static_cast<double>(static_cast<long long>(p.e) * 10); }},
};

struct Scan_grid {
    std::string Configuration;  // as the settings hold it: "SP" is the straight pipes, any other the whole reactor
    std::string Scaling;        // as the settings hold it: "Bohm", or any other for Kovrizhnikh's
    double Rp = 0;              // m
    double He3_ratio = 0;       // of nD
    int min_nD = 0, max_nD = 0;        // density steps, both included (1e19 m^-3)
    int min_E_inj = 0, max_E_inj = 0;  // energy steps, both included (10 keV)
    Model_parameters model;            // the field, the limits, the plant's efficiencies and shape

    Scan_grid() = default;
    explicit Scan_grid(const Run_settings& settings);

    Plasma_configuration Model_configuration() const { return Configuration_named(Configuration); }
    Scaling_law Model_scaling() const { return Scaling_named(Scaling); }
    // The limit test is off for the straight pipes.
    bool Straight_pipes() const { return Model_configuration() == Plasma_configuration::Straight_pipes; }

    // Density steps, energy steps per density (0 when a lower bound is above
    // its upper one), and pairs.
    unsigned Densities() const;
    std::uint64_t Energies() const;
    std::uint64_t Count() const { return Densities() * Energies(); }

    // The d-th density step.
    int Density_step(unsigned d) const { return min_nD + static_cast<int>(d); }
    // The steps of pair i (i < Count()): density step i / Energies(), energy
    // step i % Energies(). (Integers only: no floating-point flag is read.)
    int n_of(std::uint64_t i) const { return min_nD + static_cast<int>(i / Energies()); }
    int e_of(std::uint64_t i) const { return min_E_inj + static_cast<int>(i % Energies()); }
    // Pair i, with the solver's nD and E_inj.
    Scan_pair Pair(std::uint64_t i) const;
    // The index of the pair of steps n and e, if the grid holds it.
    std::optional<std::uint64_t> Index(int n, int e) const;

    // n x 1e19, exact in double.
    static double nD_of(int n);
};

}  // namespace zantroc
