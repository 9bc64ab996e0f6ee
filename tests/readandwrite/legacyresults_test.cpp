// Reading a legacy main results file back: the frames written by the legacy writer, with what
// follows from them, through any line end, a cut last frame and a broken line.
#include "readandwrite/legacyresults.hpp"

#include "core/errors.hpp"
#include "readandwrite/results.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velmora {
namespace {

constexpr wp medium = 1.00027;

PeakResult peak(int n, int l, int t, wp obs, wp calc, wp width) {
    PeakResult p;
    p.mode = {n, l, t};
    p.wavelengthobs = obs;
    p.wavelengthcalc = calc;
    p.linewidthwavelength = width;
    p.wavenumberobs = 1 / obs;
    p.wavenumbercalc = 1 / calc;
    return p;
}

// A file of two frames: one with the reference wavenumber 1/625 (medium scale) and modes of two
// orders, one of a constant RI function (k 0) without a reference, whose fit gave no finite radius.
class LegacyResultsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FrameResult a;
        a.frame = 3;
        a.p = {5010.25, 1.3326, 8.0};
        a.midpointwavenumber = 1.0 / 625;
        a.midpointwavelength = 625;
        a.peaks = {peak(63, 1, 0, 604.0272, 604.0263647942008, 1e-3), peak(57, 2, 1, 610.5, 610.5000001, 0)};
        FrameResult b;
        b.frame = 4;
        b.p = {notavailable, 1.33};
        b.midpointwavenumber = 0;
        b.midpointwavelength = INFINITY;
        b.peaks = {peak(63, 1, 0, 600.25, 600.5, 2e-3), peak(62, 1, 1, 606.5, 606.0, 1e-3)};
        writeheaders(dir.file("run.txt"), dir.file("run-IndexAndRadius.txt"), 1,
                     ModeRanges{1, 2, {50, 50}, {70, 70}}, Medium{{medium}});
        text = dir.read("run.txt");
        for (const FrameResult& result : {a, b}) text += legacyrecords(result).block;
    }
    std::vector<FrameResult> read(const std::string& bytes) const {
        const LegacyResults read = readlegacyresults(dir.write("run.txt", bytes));
        EXPECT_TRUE(read.notices.empty());
        return read.frames;
    }
    testing::TempDir dir;
    std::string text;
};

TEST_F(LegacyResultsTest, ReadsTheFramesAndWhatFollowsFromThem) {
    std::string lf = text;
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
    for (const std::string& bytes : {text, lf}) {
        const std::vector<FrameResult> frames = read(bytes);
        ASSERT_EQ(frames.size(), 2u);
        const FrameResult &a = frames[0], &b = frames[1];
        EXPECT_EQ(a.frame, 3);
        EXPECT_EQ(a.status, FrameStatus::ok);
        EXPECT_EQ(a.p, (std::vector<wp>{5010.25, 1.3326, 8.0}));
        EXPECT_EQ(a.cmodes, 2);
        EXPECT_EQ(a.orders, 2);
        ASSERT_EQ(a.peaks.size(), 2u);
        EXPECT_EQ(a.peaks[1].mode, (ModeAssignment{57, 2, 1}));
        EXPECT_EQ(a.peaks[0].listedwavelength, 604.0272);
        EXPECT_EQ(a.peaks[0].residual, 604.0272 - 604.0263647942008);
        EXPECT_EQ(a.peaks[0].quality, 604.0263647942008 / 1e-3);
        EXPECT_EQ(a.peaks[1].quality, INFINITY); // a linewidth of zero
        const wp r0 = a.peaks[0].residual, r1 = a.peaks[1].residual;
        EXPECT_EQ(a.rmsresidual, std::sqrt((r0 * r0 + r1 * r1) / 2));
        // At the reference the relative RI is m0; the vacuum wavenumber is the medium-scale one over
        // the medium's RI.
        EXPECT_EQ(a.lambdaref, 1 / ((1.0 / 625) / medium));
        EXPECT_EQ(a.riabsolute, 1.3326 * medium);
        EXPECT_TRUE(a.sd.empty() && std::isnan(a.margin) && std::isnan(a.riabsolutesd));

        EXPECT_EQ(b.status, FrameStatus::fit_failed);
        EXPECT_EQ(b.orders, 1);
        EXPECT_EQ(b.lambdaref, (600.25 + 606.5) / 2);
        EXPECT_EQ(b.riabsolute, 1.33 * medium);
    }
}

TEST_F(LegacyResultsTest, LeavesOutAFrameCutByAKill) {
    const std::string cut = text.substr(0, text.rfind(" Mode number"));
    const LegacyResults read = readlegacyresults(dir.write("run.txt", cut));
    ASSERT_EQ(read.frames.size(), 1u);
    EXPECT_EQ(read.frames[0].frame, 3);
    ASSERT_EQ(read.notices.size(), 1u);
    EXPECT_EQ(read.notices[0], dir.file("run.txt") +
                                   ": its last frame, 4, is cut off (the run that wrote it was killed while "
                                   "writing it); the frame is left out");
}

// Lines 13 (the parameters), 19 and 20 (the first frame's modes), each broken in its own way.
TEST_F(LegacyResultsTest, ABrokenLineNamesTheFileAndTheLine) {
    const struct {
        int line;
        std::string from, to;
    } cases[] = {
        {19, "\tTE\t", "\tXE\t"}, // a polarization that is neither
        {20, "\t2\t", "\t2.5\t"}, // a mode order that is not an integer
        {13, "\t8.", "\tx8."},    // a parameter that is not a number
        {13, " 5010", "\r\n"},    // no parameters at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        std::size_t at = 0;
        for (int line = 1; line < c.line; ++line) at = text.find("\r\n", at) + 2;
        std::string broken = text;
        const std::size_t from = broken.find(c.from, at);
        ASSERT_LT(from, broken.find("\r\n", at));
        broken.replace(from, c.to == "\r\n" ? broken.find("\r\n", at) + 2 - from : c.from.size(), c.to);
        try {
            read(broken);
            ADD_FAILURE() << "read";
        } catch (const InputOutputError& error) {
            EXPECT_EQ(std::string(error.what()), dir.file("run.txt") + ": line " + std::to_string(c.line) +
                                                     ": not a record of a velmora results file");
        }
    }
}

} // namespace
} // namespace velmora
