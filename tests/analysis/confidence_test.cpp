// The assignment confidence on frames whose true modes are known: reproductions of a glycerol-water
// droplet and a polystyrene bead whose frames the search misassigns, frames of a few peaks of one
// order designed to be ambiguous (tests/data/confidence_set, tools/make_confidence_set.py), and
// well-determined frames (tests/data/calibration_set and the bundled example).
#include "analysis/confidence.hpp"

#include "support/runfolder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

TEST(AmbiguityThreshold, NinetyNinePointNinePercentPointOfF) {
    EXPECT_NEAR(ambiguitythreshold(1), 405284.07, 0.01);
    EXPECT_NEAR(ambiguitythreshold(3), 167.03, 0.01);
    EXPECT_NEAR(ambiguitythreshold(15), 16.587, 0.001);
    EXPECT_NEAR(ambiguitythreshold(1000000), 10.828, 0.001); // the chi-square point of one degree
}

// No misassigned frame keeps the status ok, and at most a tenth of the correctly assigned,
// well-determined frames (two or more mode orders, ten or more peaks) are flagged. (The search
// misassigns some frames of the first two sets; the judgement after it mends several of them.)
TEST(AssignmentConfidence, FlagsMisassignedFramesAndSparesClearOnes) {
    const std::string data = VELMORA_TEST_DATA;
    const std::string folders[] = {data + "/confidence_set/glycerol", data + "/confidence_set/polystyrene",
                                   data + "/confidence_set/ambiguous", data + "/calibration_set",
                                   std::string(VELMORA_SOURCE_DIR) + "/examples/droplet"};
    int misassigned = 0, welldetermined = 0, flagged = 0;
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        const testing::AnalysedFolder run = testing::analysefolder(folder);
        const auto modes = testing::exactmodes(folder);
        for (const FrameResult& frame : run.frames) {
            SCOPED_TRACE("frame " + std::to_string(frame.frame));
            // The calibration set lists the exact peaks of each droplet with its first frame only.
            const auto exact = modes.count(frame.frame) ? modes.find(frame.frame)
                                                        : modes.find((frame.frame - 1) / 10 * 10 + 1);
            ASSERT_NE(exact, modes.end());
            // A peak the fit left out has no mode: it is not wrong, only unused.
            bool right = frame.peaks.size() == exact->second.size();
            for (std::size_t i = 0; right && i < frame.peaks.size(); ++i)
                right = frame.peaks[i].flag != PeakFlag::none || frame.peaks[i].mode == exact->second[i];
            if (!right) {
                ++misassigned;
                EXPECT_NE(frame.status, FrameStatus::ok) << "margin " << frame.margin;
            } else if (frame.orders >= 2 && frame.cmodes >= 10) {
                ++welldetermined;
                if (frame.status != FrameStatus::ok) ++flagged;
            }
        }
    }
    EXPECT_GT(misassigned, 0); // the set reproduces the faults it is made for
    EXPECT_LE(10 * flagged, welldetermined);
    RecordProperty("misassigned", misassigned);
    RecordProperty("welldetermined", welldetermined);
    RecordProperty("flagged", flagged);
}

} // namespace
} // namespace velmora
