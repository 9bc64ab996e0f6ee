#include "resonances/medium.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora {
namespace {

TEST(Ris, PolynomialInIncreasingPowers) {
    EXPECT_EQ(ris({1.33}, 0, 0.0), 1.33);
    EXPECT_EQ(ris({1.33}, 0, 1e300), 1.33);
    EXPECT_EQ(ris({2, 0.5, 0.25}, 2, 4.0), 2 + 0.5 * 4 + 0.25 * 16);
    EXPECT_EQ(ris({1.5, 0, 0, 2}, 3, 0.1), 1.5 + 2 * (0.1 * 0.1 * 0.1));
}

// The inverse of the peak list's conversion w -> w * ris(w) gives every vacuum wavenumber back to
// the last bit or two, for a constant medium exactly by one division.
TEST(VacuumWavenumber, InvertsTheMediumScale) {
    EXPECT_EQ(vacuumwavenumber({1.33}, 0, 0.0016), 0.0016 / 1.33);
    const struct {
        std::vector<wp> medri;
        int ks;
    } media[] = {{{1.3174, 9.08}, 1}, {{1.3199, 0, 6878}, 2}, {{1.0, 200.0}, 1}, {{1.5, -20, 3000, 1e5}, 3}};
    for (const auto& medium : media)
        for (wp lambda = 200; lambda <= 2000; lambda *= 1.37) {
            const wp w = 1 / lambda;
            const wp back = vacuumwavenumber(medium.medri, medium.ks, w * ris(medium.medri, medium.ks, w));
            EXPECT_NEAR(back, w, 4e-16 * w) << medium.ks << " " << lambda;
        }
}

TEST(VacuumWavenumber, NoRootIsNaN) {
    // w * (1 - 1e6 w) never exceeds 2.5e-7.
    EXPECT_TRUE(std::isnan(vacuumwavenumber({1.0, -1e6}, 1, 1e-6)));
    EXPECT_TRUE(std::isnan(vacuumwavenumber({1.3174, 9.08}, 1, std::nan(""))));
}

} // namespace
} // namespace velmora
