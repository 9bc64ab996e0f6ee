/*
 * Checks the two CSV tables of a run, one with a row per frame and one with a row per peak. Values
 * belong to their headings by position alone, so a missing value must still leave its empty field.
 * The row tests fill a FrameResult by hand, so no analysis runs and every expected digit is known.
 */
#include "readandwrite/tables.hpp"

#include "support/command.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::split;

TEST(Tables, HeaderRowsNameTheColumnsInOrder) {
    EXPECT_EQ(framestableheader(),
              "frame,status,peaks,orders,radius,radius_sd,m0,m0_sd,m1,m1_sd,m2,m2_sd,m3,m3_sd,"
              "ri_absolute,ri_absolute_sd,lambda_ref,radius_m0_corr,rms_residual_nm,margin\n");
    EXPECT_EQ(peakstableheader(),
              "frame,peak,wavelength_obs,n,l,pol,wavelength_calc,residual_nm,linewidth_nm,q\n");
    testing::TempDir dir;
    dir.write("run-frames.csv", "old rows\n");
    writetableheaders(dir.file("run-frames.csv"), dir.file("run-peaks.csv"));
    EXPECT_EQ(dir.read("run-frames.csv"), framestableheader());
    EXPECT_EQ(dir.read("run-peaks.csv"), peakstableheader());
}

// Shortest round-trip numbers, an empty field for what is not available (the RI terms beyond k, a
// NaN), no separator after the last field, LF.
TEST(Tables, RowsOfAFittedFrame) {
    FrameResult result;
    result.frame = 7;
    result.status = FrameStatus::ambiguous;
    result.cmodes = 2;
    result.orders = 2;
    result.p = {5010.2234, 1.3326, 8.0};
    result.sd = {0.125, 3.5e-05, notavailable};
    result.riabsolute = 1.3329598;
    result.riabsolutesd = 3.5e-05;
    result.lambdaref = 625.16875;
    result.radiusm0correlation = -0.9996;
    result.rmsresidual = 0.0019;
    result.margin = 0.5;
    PeakResult te, tm;
    te.mode = {63, 1, 0};
    te.listedwavelength = 604.0272;
    te.wavelengthcalc = 604.0263647942008;
    te.residual = 0.1 + 0.2; // 0.30000000000000004
    te.linewidthwavelength = 1e-3;
    te.quality = 604026.3647942008;
    // Copied so that the two peak rows differ only in mode and residual.
    tm = te;
    tm.mode = {57, 2, 1};
    tm.residual = -1.5e-07;
    result.peaks = {te, tm};

    // After m1 = 8 come five empty fields: m1_sd, which is not available, then m2, m2_sd, m3 and
    // m3_sd.
    EXPECT_EQ(framestablerow(result),
              "7,ambiguous,2,2,5010.2234,0.125,1.3326,3.5e-05,8,,,,,,1.3329598,3.5e-05,"
              "625.16875,-0.9996,0.0019,0.5\n");
    // The peak number is the position in result.peaks counted from 1, and the frame number is
    // repeated in each row.
    EXPECT_EQ(peakstablerows(result),
              "7,1,604.0272,63,1,TE,604.0263647942008,0.30000000000000004,0.001,604026.3647942008\n"
              "7,2,604.0272,57,2,TM,604.0263647942008,-1.5e-07,0.001,604026.3647942008\n");
}

TEST(Tables, RowOfAFrameWithoutAssignment) {
    FrameResult result;
    result.frame = 2;
    result.status = FrameStatus::too_few_peaks;
    result.cmodes = 1;
    const std::string row = framestablerow(result);
    EXPECT_EQ(row, "2,too_few_peaks,1,,,,,,,,,,,,,,,,,\n");
    // A frame without a fit keeps all 20 columns, 17 of them empty here, and adds no rows to the
    // peaks table.
    EXPECT_EQ(split(row, ",").size(), 20u);
    EXPECT_EQ(peakstablerows(result), "");
}

} // namespace
} // namespace velmora
