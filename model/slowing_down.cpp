#include "model/slowing_down.h"

#include <cmath>

#include "model/fp_env.h"
#include "model/xprec.h"

namespace zantroc {

namespace {
constexpr double me = 9.10938e-31;     // electron mass, kg
constexpr double eps0 = 8.85419e-12;   // vacuum permittivity, F/m
constexpr double lnL = 15;             // Coulomb logarithm
constexpr double dt = 0.01;            // time step, s
constexpr ext Two_thirds = 2.0L / 3.0L;
}  // namespace

void Slowing_down(std::uint8_t Z, double M, double Ef_eV, double E, double nD,
                  double& T_ion_slowing, bool& Ok, unsigned* steps_taken) {
    Ok = true;
    const double Te = Store(Two_thirds * E * qe);
    const double v0 = Store(std::sqrt(2.0L * Ef_eV * qe / M));
    const double v_end = Store(std::sqrt(2.0L * E * qe / M));

    // The deceleration constant and the electron factor do not change from
    // step to step. A is rounded to double as it is stored; the electron term is
    // ((me / (2 pi Te))^1.5 x (A / (3 me))) x v, whose first product is kept in
    // extended precision.
    const ext Zqq = static_cast<ext>(Z) * qe * qe;
    const double A = Store(-(Zqq * Zqq) * nD * lnL / (static_cast<ext>(eps0) * eps0 * M));
    const ext el_base = me / (Two_pi * Te);
    const ext el_factor = Power(el_base, 1.5L) * (A / (3.0L * me));
    Fp_check();

    // Inside the loop every operand is finite and A and the factor are negative
    // or zero; v stays above v_end > 0 until the loop ends. The only faults
    // that can arise are an overflow of a deceleration stored as a double or a
    // division by zero when v^2 underflows, and either one sends v to -inf,
    // which ends the loop at once. So one check after the loop reports it.
    double v = v0;
    unsigned steps = 0;
    unsigned ion_steps = 0;
    bool done = false;
    for (;;) {
        ++steps;
        const ext vv = static_cast<ext>(v) * v;
        const double a_ion = To_double(A / (vv * Four_pi * MD));
        const double a_el = To_double(el_factor * v);
        const double dv = To_double((static_cast<ext>(a_ion) + a_el) * dt);
        if (std::fabs(a_ion) > std::fabs(a_el)) ++ion_steps;
        v = To_double(static_cast<ext>(v) + dv);
        if (v < v_end) {
            done = true;
            break;
        }
        if (steps == Slowing_step_cap) break;
    }
    Fp_check();
    if (steps_taken) *steps_taken = steps;
    if (done)
        T_ion_slowing = Store(static_cast<ext>(ion_steps) * dt);
    else
        Ok = false;
}

}  // namespace zantroc
