// The pairs of one run and the solver's arguments of each, taken from the run
// settings once, at the start of the run.
#pragma once

#include <cstdint>

#include "engine/point_scheduler.h"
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

class Run_points {
public:
    static constexpr double Field_B = 5.0;  // T, the same for every point

    explicit Run_points(const Run_settings& settings);

    // Density steps, energy steps per density, and pairs (density, then
    // energy); point i is density step i / Energies(), energy step i % Energies().
    unsigned Densities() const { return densities_; }
    std::uint64_t Energies() const { return energies_; }
    std::uint64_t Count() const { return densities_ * energies_; }

    int Density_step(unsigned d) const { return min_nD_ + static_cast<int>(d); }
    // n x 1e19, exact in double.
    static double nD_of(int n);
    Scan_pair Pair(std::uint64_t i) const;
    // The solver's arguments of point i.
    void Request(std::uint64_t i, Point_request& r) const;

    Plasma_configuration Configuration() const { return Configuration_; }
    Scaling_law Scaling() const { return Scaling_; }
    // The limit test is off for the straight pipes.
    bool Straight_pipes() const { return Configuration_ == Plasma_configuration::Straight_pipes; }
    double Rp() const { return Rp_; }
    double He3_ratio() const { return He3_ratio_; }

private:
    Plasma_configuration Configuration_;
    Scaling_law Scaling_;
    double Rp_, He3_ratio_;
    int min_nD_, min_E_inj_;
    unsigned densities_;
    std::uint64_t energies_;
};

}  // namespace zantroc
