// The standard uncertainties of the fit, checked where they matter: on synthetic frames with known
// Gaussian noise they must say how far the fitted values lie from the truth.
#include "analysis/uncertainty.hpp"

#include "support/runfolder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velmora {
namespace {

const std::string calibrationset = std::string(VELMORA_TEST_DATA) + "/calibration_set";

wp standarddeviation(const std::vector<wp>& values) {
    wp mean = 0, squares = 0;
    for (wp value : values) mean += value;
    mean /= static_cast<wp>(values.size());
    for (wp value : values) squares += (value - mean) * (value - mean);
    return std::sqrt(squares / static_cast<wp>(values.size() - 1));
}

// tests/data/calibration_set (tools/make_calibration_set.py): 200 frames of 18 peaks of 20 droplets
// with 0.003 nm of Gaussian noise, fitted with k 1 (15 degrees of freedom). Then (fitted - true) / sd
// follows Student's t with 15 degrees of freedom, standard deviation sqrt(15 / 13) = 1.07; with 200
// frames the sample's own standard deviation is uncertain by about 0.06 (it is 1.02 for radius and
// m0 in this set). The accepted band is 0.75 .. 1.33.
TEST(Uncertainty, CalibratedOnFramesWithKnownNoise) {
    const testing::AnalysedFolder run = testing::analysefolder(calibrationset);
    const auto truth = testing::truthtable(calibrationset);
    const auto modes = testing::exactmodes(calibrationset);
    ASSERT_EQ(run.frames.size(), 200u);
    std::vector<wp> radius, m0;
    for (const FrameResult& frame : run.frames) {
        SCOPED_TRACE("frame " + std::to_string(frame.frame));
        ASSERT_EQ(frame.status, FrameStatus::ok);
        // Every droplet's exact peaks are listed with its first frame.
        const std::vector<ModeAssignment>& exact = modes.at((frame.frame - 1) / 10 * 10 + 1);
        for (std::size_t i = 0; i < exact.size(); ++i) ASSERT_EQ(frame.peaks[i].mode, exact[i]);
        const std::vector<wp>& t = truth.at(frame.frame);
        radius.push_back((frame.p[0] - t[0]) / frame.sd[0]);
        m0.push_back((frame.p[1] - t[1]) / frame.sd[1]);
        // A constant medium (1.00027) and v0 = 1/625: lambda_ref is 625 nm times the medium RI, where
        // the absolute RI is m0 times it.
        EXPECT_NEAR(frame.lambdaref, 625 * 1.00027, 1e-9);
        EXPECT_NEAR(frame.riabsolute, frame.p[1] * 1.00027, 1e-15);
        EXPECT_NEAR(frame.riabsolutesd, frame.sd[1] * 1.00027, 1e-12 * frame.sd[1]);
    }
    const wp sdradius = standarddeviation(radius), sdm0 = standarddeviation(m0);
    EXPECT_GE(sdradius, 0.75);
    EXPECT_LE(sdradius, 1.33);
    EXPECT_GE(sdm0, 0.75);
    EXPECT_LE(sdm0, 1.33);
    RecordProperty("radius_z_sd", std::to_string(sdradius));
    RecordProperty("m0_z_sd", std::to_string(sdm0));
}

} // namespace
} // namespace velmora
