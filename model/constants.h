// SPDX-License-Identifier: GPL-3.0-or-later
// The physical constants of the model and the six charged fusion products.
#pragma once

#include <cstdint>

namespace zantroc {

inline constexpr double qe = 1.602176462e-19;  // elementary charge, J/eV
inline constexpr double eps0 = 8.85419e-12;      // vacuum permittivity, F/m
inline constexpr double lnL = 15;                // Coulomb logarithm
inline constexpr double Profile_factor = 1.2;

// Masses, kg.
inline constexpr double me = 9.10938e-31;
inline constexpr double MD = 3.34449e-27;
inline constexpr double MT = 5.00827e-27;
inline constexpr double MHe3 = 5.00823e-27;
inline constexpr double Mp = 1.67372e-27;
inline constexpr double MHe4 = 6.64648e-27;

// Birth energies of the charged products, eV.
inline constexpr double Ef_DD_T_eV = 1.01e6;
inline constexpr double Ef_DD_He3_eV = 0.82e6;
inline constexpr double Ef_DD_p_eV = 3.03e6;
inline constexpr double Ef_DHe3_p_eV = 14.67e6;
inline constexpr double Ef_DD_He4_eV = 3.52e6;  // the He4 of the D-T reactions
inline constexpr double Ef_DHe3_He4_eV = 3.67e6;

// Energy of the neutrons, eV: the mean over both D-D branches, and the D-T one.
inline constexpr double Ef_DD_n_eV = 1225000.0;
inline constexpr double Ef_DT_n_eV = 14060000.0;
// Energy of the charged products per reaction, eV: the mean over both D-D
// branches, then D-T and D-He3 (which makes no neutron).
inline constexpr double Ef_DD_charged_eV = 2430000.0;
inline constexpr double Ef_DT_charged_eV = 3520000.0;
inline constexpr double Ef_DHe3_eV = 18340000.0;

// A charged fusion product as the slowing-down follows it.
struct Slowing_product {
    std::uint8_t Z;
    double M;      // kg
    double Ef_eV;  // birth energy
};

inline constexpr int Product_count = 6;

// The six charged products, in the order in which they are always processed;
// `name` is how the console and the record name a product.
struct Fusion_product {
    const char* name;
    Slowing_product slowing;
};
inline constexpr Fusion_product Fusion_product_table[Product_count] = {
    {"MT/Ef_DD_T_eV", {1, MT, Ef_DD_T_eV}},       {"MHe3/Ef_DD_He3_eV", {2, MHe3, Ef_DD_He3_eV}},
    {"Mp/Ef_DD_p_eV", {1, Mp, Ef_DD_p_eV}},       {"Mp/Ef_DHe3_p_eV", {1, Mp, Ef_DHe3_p_eV}},
    {"MHe4/Ef_DD_He4_eV", {2, MHe4, Ef_DD_He4_eV}}, {"MHe4/Ef_DHe3_He4_eV", {2, MHe4, Ef_DHe3_He4_eV}},
};

// The same six as the slowing-down takes them, contiguous.
inline constexpr Slowing_product Fusion_slowing_products[Product_count] = {
    Fusion_product_table[0].slowing, Fusion_product_table[1].slowing, Fusion_product_table[2].slowing,
    Fusion_product_table[3].slowing, Fusion_product_table[4].slowing, Fusion_product_table[5].slowing,
};

}  // namespace zantroc
