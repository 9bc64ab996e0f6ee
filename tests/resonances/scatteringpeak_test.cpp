// The peaks of the scattering model against the maxima of single modes' Lorenz-Mie coefficients
// from an independent series at 50 digits (tests/data/scattering_peaks.txt,
// tools/make_scattering_peaks.py), and the slope against the positions it is the derivative of.
#include "resonances/spheremodel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

constexpr wp eps = std::numeric_limits<wp>::epsilon();

struct Row {
    wp m = 0;
    ModeAssignment mode{};
    wp peak = 0; // NaN: the mode has no peak of its own
    cwp pole;
    std::string line;
};

std::vector<Row> reference() {
    std::ifstream data(std::string(VELMORA_TEST_DATA) + "/scattering_peaks.txt");
    std::vector<Row> rows;
    std::string line;
    while (std::getline(data, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Row row;
        std::string m, peak, re, im;
        fields >> m >> row.mode[0] >> row.mode[1] >> row.mode[2] >> peak >> re >> im;
        if (fields.fail()) ADD_FAILURE() << line;
        row.m = std::strtod(m.c_str(), nullptr);
        row.peak = peak == "nan" ? std::numeric_limits<wp>::quiet_NaN() : std::strtod(peak.c_str(), nullptr);
        row.pole = {std::strtod(re.c_str(), nullptr), std::strtod(im.c_str(), nullptr)};
        row.line = line;
        rows.push_back(row);
    }
    return rows;
}

// Each maximum within 20 eps relative: the root of the condition carries the rounding of its two
// logarithmic derivatives over the condition's slope, a few eps of the position. Each lies blue of
// the pole (a larger size parameter) within its half width; a mode whose maximum lies beyond it
// has no peak (NaN). The pole model's peak is the pole itself, off by the shift.
TEST(ScatteringPeak, AgreesWithTheMieSeries) {
    const std::vector<Row> rows = reference();
    ASSERT_GT(rows.size(), 50u);
    const ScatteringSphere scattering;
    const DielectricSphere pole;
    wp worst = 0;
    std::string worstline;
    int nopeak = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const wp x = scattering.peak(row.mode, row.m);
        if (std::isnan(row.peak)) {
            EXPECT_TRUE(std::isnan(x)) << x;
            ++nopeak;
            continue;
        }
        const wp error = std::fabs(x - row.peak) / row.peak / eps;
        if (error > worst) worst = error, worstline = row.line;
        EXPECT_LE(error, 20) << x;
        EXPECT_GE(row.peak, row.pole.real());
        EXPECT_LE(row.peak - row.pole.real(), -row.pole.imag());
        EXPECT_EQ(pole.peak(row.mode, row.m), pole.resonance(row.mode, row.m).real());
    }
    EXPECT_GT(nopeak, 0);
    RecordProperty("worst_eps", std::to_string(worst) + " at " + worstline);
}

// The analytic slope against a central difference of the peaks (step 1e-6, whose truncation error
// is about 1e-12 of the slope), and tangent() gives the peak and slope together. The pole model's
// slope is its own central difference.
TEST(ScatteringPeak, SlopeIsTheDerivativeOfThePeak) {
    const ScatteringSphere scattering;
    const struct {
        ModeAssignment mode;
        wp m;
    } cases[] = {{{45, 1, 0}, 1.1927981995498875},
                 {{45, 1, 1}, 1.1927981995498875},
                 {{60, 2, 0}, 1.3326401871494695},
                 {{100, 1, 1}, 1.5},
                 {{300, 2, 0}, 1.1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode[0]);
        const wp h = 1e-6;
        const wp difference = (scattering.peak(c.mode, c.m + h) - scattering.peak(c.mode, c.m - h)) / (2 * h);
        const SphereModel::Tangent tangent = scattering.tangent(c.mode, c.m, 0.01);
        EXPECT_NEAR(tangent.slope, difference, 1e-7 * std::fabs(difference));
        EXPECT_EQ(tangent.position, scattering.peak(c.mode, c.m));
        EXPECT_EQ(scattering.slope(c.mode, c.m, 0.01), tangent.slope);
    }
}

// Modes that do not exist have no peak either, and the words of the models name them.
TEST(ScatteringPeak, NoModeNoPeakAndTheModelsByName) {
    const ScatteringSphere scattering;
    for (const auto& [mode, m] : {std::pair<ModeAssignment, wp>{{1, 1, 0}, 1.5},
                                  {{40, 1, 0}, 1.0},
                                  {{40, 0, 1}, 1.5},
                                  {{40, 101, 0}, 1.5},
                                  {{40, 1, 0}, std::numeric_limits<wp>::quiet_NaN()}}) {
        EXPECT_TRUE(std::isnan(scattering.peak(mode, m))) << mode[0] << " " << mode[1] << " " << m;
        EXPECT_TRUE(std::isnan(scattering.tangent(mode, m, 1e-3).slope));
    }
    for (const PeakModel model : {PeakModel::pole, PeakModel::scattering})
        EXPECT_EQ(peakmodelnamed(peakmodelname(model)), model);
    EXPECT_EQ(peakmodelnamed("Pole"), std::nullopt);
    EXPECT_NE(dynamic_cast<const ScatteringSphere*>(spheremodel({}, PeakModel::scattering).get()), nullptr);
    EXPECT_NE(dynamic_cast<const DielectricSphere*>(spheremodel({}).get()), nullptr);
}

} // namespace
} // namespace velmora
