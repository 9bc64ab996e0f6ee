#include "resonances/spheremodel.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

// The analytic slope of a dielectric sphere's peak against the RI, checked against a Richardson
// extrapolation of central differences of the peak itself (error of order h^4), over deep and
// shallow modes of both polarizations, a low-Q mode of high order and a large sphere.
TEST(DielectricSphere, SlopeIsTheDerivativeOfThePeak) {
    const DielectricSphere model;
    struct Case {
        ModeAssignment mode;
        wp m;
    };
    const Case cases[] = {
        {{60, 1, 0}, 1.333}, {{60, 1, 1}, 1.333}, {{60, 3, 0}, 1.2},   {{36, 6, 1}, 1.333},
        {{12, 2, 1}, 1.5},   {{400, 2, 0}, 1.1},  {{1500, 5, 1}, 2.0},
    };
    for (const auto& [mode, m] : cases) {
        SCOPED_TRACE(testing::Message()
                     << "n " << mode[0] << " l " << mode[1] << " t " << mode[2] << " m " << m);
        const wp h = 1e-4 * m;
        const auto difference = [&](wp step) {
            return (model.peak(mode, m + step) - model.peak(mode, m - step)) / (2 * step);
        };
        const wp reference = (4 * difference(h / 2) - difference(h)) / 3;
        const SphereModel::Tangent tangent = model.tangent(mode, m, 1.0);
        ASSERT_TRUE(std::isfinite(reference));
        EXPECT_EQ(tangent.position, model.peak(mode, m));
        EXPECT_NEAR(tangent.slope, reference, 1e-8 * std::fabs(reference));
        EXPECT_EQ(model.slope(mode, m, 1.0), tangent.slope);
    }
}

TEST(DielectricSphere, SlopeOfAModeThatDoesNotExistIsNaN) {
    const DielectricSphere model;
    EXPECT_TRUE(std::isnan(model.tangent({60, 1, 0}, 0.9, 1e-3).slope));
    EXPECT_TRUE(std::isnan(model.tangent({60, 0, 0}, 1.3, 1e-3).slope));
}

} // namespace
} // namespace velmora
