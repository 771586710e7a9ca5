// The six slowing-downs stepped together must give, bit for bit, what the plain
// loop gives for each product on its own.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "model/fp_env.h"
#include "model/fusion_products.h"
#include "model/slowing_down.h"

using namespace zantroc;

namespace {

const Slowing_product Six[6] = {{1, 5.00827e-27, 1.01e6},  {2, 5.00823e-27, 0.82e6},
                                {1, 1.67372e-27, 3.03e6},  {1, 1.67372e-27, 14.67e6},
                                {2, 6.64648e-27, 3.52e6}, {2, 6.64648e-27, 3.67e6}};

}  // namespace

TEST(InterleavedSlowing, MatchesThePlainLoopBitForBit) {
    Fp_init();
    // Energies from far below to far above the birth energies (so that some
    // products are born below E and take one step), densities from none (every
    // product reaches the cap) to dense plasmas, and the density where the
    // D-He3 proton alone fails.
    const double energies[] = {1e3, 1.5e4, 6e4, 1e5, 1.5e5, 3e5, 1e6, 2e6, 5e6, 2e7};
    const double densities[] = {0.0, 1e19, 5e19, 1e20, 1.7e20, 1e21};
    for (double E : energies) {
        for (double nD : densities) {
            SCOPED_TRACE("E=" + std::to_string(E) + " nD=" + std::to_string(nD));
            Slowing_outcome out[6];
            ASSERT_TRUE(Slowing_down_interleaved(Six, 6, E, nD, out));
            for (int k = 0; k < 6; ++k) {
                double T = 0.0;
                bool Ok = false;
                unsigned steps = 0;
                Slowing_down(Six[k].Z, Six[k].M, Six[k].Ef_eV, E, nD, T, Ok, &steps);
                EXPECT_EQ(out[k].Ok, Ok) << "product " << k + 1;
                EXPECT_EQ(out[k].steps, steps) << "product " << k + 1;
                EXPECT_EQ(std::bit_cast<std::uint64_t>(out[k].T_ion_slowing), std::bit_cast<std::uint64_t>(T))
                    << "product " << k + 1;
            }
        }
    }
}

TEST(InterleavedSlowing, AFaultIsLeftToTheProductsInTurn) {
    Fp_init();
    Slowing_outcome out[6];
    EXPECT_FALSE(Slowing_down_interleaved(Six, 6, 0.0, 1e20, out));
    EXPECT_EQ(Fp_flags() & Fp_fault_flags, 0u);
    // Through the fusion products, the first product's own slowing-down then
    // raises the division by zero.
    try {
        Fusion_products("WR", 0.0, 1e20, 0.0, 60.0);
        FAIL() << "no error";
    } catch (const Run_error& e) {
        EXPECT_STREQ(e.what(), Text_fp_div_by_zero);
    }
}
