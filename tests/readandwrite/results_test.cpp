/*
 * Checks the text that the legacy results files and the run's messages are made of, down to tabs,
 * CR LF and digits. The header tests let writeheaders start the main file and the index file in a
 * temporary directory and read both back. The message tests compare the lines made from a frame's
 * status, reasons and time, and from the counts of a run. The record tests build a fitted frame
 * from peaks, modes and parameters, turn it into a block and a row with legacyrecords, and split
 * these at line ends and tabs to check each field.
 */
#include "readandwrite/results.hpp"

#include "core/errors.hpp"
#include "resonances/spheremodel.hpp"
#include "support/command.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::TempDir;

TEST(WriteHeaders, BothFilesByteForByte) {
    TempDir dir;
    const std::string main = dir.file("run.txt");
    const std::string index = dir.file("run-IndexAndRadius.txt");
    // The main file exists beforehand, so the comparison below also proves that the old content is
    // replaced and not appended to.
    dir.write("run.txt", "old content that must go\n");
    // The degree 1 gives the columns m0 and m1. The mode ranges hold the first and last order,
    // then the lower and the upper bounds by order: order 1 runs from 52 to 71 and order 2 from 50
    // to 69.
    writeheaders(main, index, 1, ModeRanges{1, 2, {52, 50}, {71, 69}}, Medium{{1.00027, -0.0012}});

    EXPECT_EQ(dir.read("run-IndexAndRadius.txt"),
              " Frame\tRadius\tm0\tm1\tMidpoint wavenumber\tMidpoint wavelength\tMean error wavenumber^2\t"
              "Mean error wavelength^2\r\n");
    // Reals carry 17 significant digits, which shows the binary value: -0.0012 appears as
    // -1.1999999999999999E-003, with a three-digit exponent. A tab follows each medium term, the
    // last one too.
    EXPECT_EQ(dir.read("run.txt"),
              " Note: to change the RI function into one of wavelength replace v with 1/wavelength.\r\n"
              " The RI function is the relative RI of the sphere.\r\n"
              "\r\n"
              " The RI of the medium (the terms in ms0 + ms1*v + ... + msk0*v^k0):\r\n"
              " 1.0002700000000000\t-1.1999999999999999E-003\t\r\n"
              "\r\n"
              " Mode range during search\r\n"
              " l =\t1\tn =\t52\tto\t71\r\n"
              " l =\t2\tn =\t50\tto\t69\r\n"
              "\r\n");
}

TEST(WriteHeaders, DegreeAndEmptyModeOrderRange) {
    TempDir dir;
    // k 3 gives m0..m3; no mode order at all leaves the range heading followed by the empty line.
    writeheaders(dir.file("a.txt"), dir.file("a-IndexAndRadius.txt"), 3, ModeRanges{2, 1, {}, {}},
                 Medium{{0.0}});
    EXPECT_EQ(dir.read("a-IndexAndRadius.txt"),
              " Frame\tRadius\tm0\tm1\tm2\tm3\tMidpoint wavenumber\tMidpoint wavelength\t"
              "Mean error wavenumber^2\tMean error wavelength^2\r\n");
    const std::string header = dir.read("a.txt");
    EXPECT_NE(header.find(" 0.0000000000000000\t\r\n\r\n Mode range during search\r\n\r\n"),
              std::string::npos);
    // The heading has 25 characters and the two line ends 4, so 29 characters from its start to
    // the end of the file mean that nothing follows it.
    EXPECT_EQ(header.size() - header.rfind(" Mode range during search\r\n\r\n"), 29u);
}

TEST(WriteHeaders, UnwritableFileNamesTheFileAndLeavesTheOtherUntouched) {
    TempDir dir;
    dir.write("run.txt", "kept");
    try {
        // The directory "missing" was never made, so the index file cannot be opened. The main
        // file must not be emptied before that is known, or the "kept" checked at the end would be
        // gone.
        writeheaders(dir.file("run.txt"), dir.file("missing/run-IndexAndRadius.txt"), 0,
                     ModeRanges{1, 1, {5}, {6}}, Medium{{1.0}});
        FAIL() << "no error";
    } catch (const InputOutputError& error) {
        EXPECT_NE(std::string(error.what()).find("missing/run-IndexAndRadius.txt"), std::string::npos);
    }
    EXPECT_EQ(dir.read("run.txt"), "kept");
}

TEST(FrameLine, EveryStatusAndTheSummary) {
    struct Case {
        int cframe, nframes;
        FrameStatus status;
        wp t;
        const char* line;
        Reasons reasons = 0;
    };
    // The reasons are joined into one bit set, which keeps no order. That is why residual_high,
    // given first below, is still written after shared_mode.
    const auto reasons = [](std::initializer_list<Reason> words) {
        Reasons bits = 0;
        for (Reason word : words) bits |= static_cast<Reasons>(word);
        return bits;
    };
    // Only ok and ambiguous frames show their time, rounded to three decimals: 0.03125 gives 0.031
    // and 0.015625 gives 0.016. A failed fit is said not to converge only if not_converged stands
    // alone; with not_finite beside it, or with no reason at all, the line speaks of no finite
    // radius and RI.
    const Case cases[] = {
        {7, 120, FrameStatus::ok, 0.03125, "Frame: 7 of 120 was completed in 0.031 seconds.\r\n"},
        {1, 3, FrameStatus::ambiguous, 0.015625,
         "Frame: 1 of 3 is ambiguous (competitor_close), completed in 0.016 seconds.\r\n",
         reasons({Reason::competitor_close})},
        {4, 9, FrameStatus::ambiguous, 0.5,
         "Frame: 4 of 9 is ambiguous (shared_mode;residual_high), completed in 0.500 seconds.\r\n",
         reasons({Reason::residual_high, Reason::shared_mode})},
        {8, 9, FrameStatus::fit_failed, 0.5, "Frame: 8 of 9 gave a fit that did not converge.\r\n",
         reasons({Reason::not_converged})},
        {9, 9, FrameStatus::fit_failed, 0.5, "Frame: 9 of 9 gave no finite radius and RI.\r\n",
         reasons({Reason::not_converged, Reason::not_finite})},
        {2, 3, FrameStatus::ok, 0.0, "Frame: 2 of 3 was completed in 0.000 seconds.\r\n"},
        {3, 3, FrameStatus::ok, 2.0, "Frame: 3 of 3 was completed in 2.000 seconds.\r\n"},
        {12, 30, FrameStatus::too_few_peaks, 1.0,
         "Frame: 12 of 30 had too few modes for the chosen RI function.\r\n"},
        {5, 9, FrameStatus::no_assignment, 1.0,
         "Frame: 5 of 9 found no mode assignment in the search ranges.\r\n"},
        {3, 10, FrameStatus::fit_failed, 1.0, "Frame: 3 of 10 gave no finite radius and RI.\r\n"},
        {12, 120, FrameStatus::out_of_range, 1.0,
         "Frame: 12 of 120 gave a radius or RI outside the search ranges.\r\n"},
    };
    for (const Case& c : cases) {
        FrameResult result;
        result.frame = c.cframe;
        result.status = c.status;
        result.reasons = c.reasons;
        EXPECT_EQ(frameline(result, c.nframes, c.t), c.line);
    }
    EXPECT_EQ(summaryline(10, 10), "10 of 10 frames have no valid result.\r\n");
    // The counts are placed by status, and a status with count 0 is left out of the line, even ok,
    // as the next case shows.
    const int counts[] = {37, 2, 0, 0, 1, 0};
    EXPECT_EQ(statusesline(counts), "Statuses: 37 ok, 2 ambiguous, 1 fit_failed.\r\n");
    const int failed[] = {0, 0, 3, 0, 0, 0};
    EXPECT_EQ(statusesline(failed), "Statuses: 3 too_few_peaks.\r\n");
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

using testing::split;

// A frame result as the analysis makes it, for the given peaks, modes and parameters.
FrameResult result(int frame, const std::vector<wp>& vexp, const std::vector<ModeAssignment>& modeset,
                   std::vector<wp> p, wp v0, int fcau, std::vector<wp> medri) {
    SearchPlan plan;
    // The parameters are the radius followed by m0 to mk, so the degree is their number less 2:
    // {5010, 1.3326, 8.0} gives k = 1.
    plan.rif = RIFunction{static_cast<int>(p.size()) - 2, fcau == 1 ? RIForm::cauchy : RIForm::series, v0};
    plan.model = spheremodel(Medium{std::move(medri)});
    FramePeaks peaks;
    peaks.frame = frame;
    peaks.vexp = vexp;
    return fittedframe(plan, peaks, modeset, std::move(p));
}

TEST(LegacyRecords, BlockAndRowLayout) {
    // Three peaks of a 5 um droplet in a medium of constant RI 1.00027; the third carries the
    // polarization code 2, which is written as TM.
    const std::vector<ModeAssignment> modeset = {{60, 1, 0}, {60, 1, 1}, {55, 2, 2}};
    // Observed wavenumbers are scaled by the RI of the medium: 1.00027 divided by the wavelength.
    // The block must undo this scale to show 632.16 again.
    const std::vector<wp> vexp = {1.0 / 632.16 * 1.00027, 1.0 / 626.67 * 1.00027, 1.0 / 624.185 * 1.00027};
    const LegacyRecords records =
        legacyrecords(result(7, vexp, modeset, {5010, 1.3326, 8.0}, 0.0016, 0, {1.00027}));

    // Each after the file's header, as the run appends them.
    const std::vector<std::string> lines = split("HEADER\r\n" + records.block, "\r\n");
    ASSERT_EQ(lines.size(), 1u + 11 + 3 + 1); // header, 11 + c lines, the piece after the last CR LF
    EXPECT_EQ(lines[1], " Frame:\t7");
    EXPECT_EQ(lines[2], " Parameters (radius, m0, m1, ...)");
    EXPECT_EQ(lines[3], " 5010.0000000000000\t1.3326000000000000\t8.0000000000000000\t");
    EXPECT_EQ(lines[4], "");
    // The wavelength is the reciprocal of the reference wavenumber, here 1 / 0.0016 = 625.
    EXPECT_EQ(lines[5], " Midpoint -- Wavenumber:\t1.6000000000000001E-003\tWavelength:\t625.00000000000000");
    EXPECT_EQ(lines[7], " Mode assignment");
    EXPECT_EQ(lines[8],
              " Mode number\tMode order\tPolarization\tWavenumber (Obs.)\tWavenumber (Calc.)\tError\t"
              "Wavelength (Obs.)\tWavelength (Calc.)\tError\tRI\tRelative RI\tLinewidth (wavenumber)\t"
              "Linewidth (wavelength)");
    const char* polarizations[] = {"TE", "TM", "TM"};
    const wp wavelengths[] = {632.16, 626.67, 624.185};
    for (int i = 0; i < 3; ++i) {
        const std::vector<std::string> fields = split(lines[9 + i], "\t");
        // Each of the 13 columns ends with a tab, so splitting gives a 14th, empty piece.
        ASSERT_EQ(fields.size(), 14u) << lines[9 + i];
        EXPECT_EQ(fields[0], std::string(1, ' ').append(std::to_string(modeset[i][0])));
        EXPECT_EQ(fields[1], std::to_string(modeset[i][1]));
        EXPECT_EQ(fields[2], polarizations[i]);
        EXPECT_EQ(fields[13], "");
        // The observed wavelength comes back from the medium scale; the calculated one lies near it.
        EXPECT_NEAR(std::stod(fields[6]), wavelengths[i], 1e-9);
        EXPECT_NEAR(std::stod(fields[7]), wavelengths[i], 0.1);
        // The RI column is the relative RI times the constant RI of the medium.
        EXPECT_DOUBLE_EQ(std::stod(fields[9]), std::stod(fields[10]) * 1.00027);
        EXPECT_GT(std::stod(fields[11]), 0);
        EXPECT_GT(std::stod(fields[12]), 0);
    }
    EXPECT_EQ(lines[12], "");
    EXPECT_EQ(lines[13].rfind(" Mean error squared -- Wavenumber^2:\t", 0), 0u);
    EXPECT_NE(lines[13].find("\tWavelength^2:\t"), std::string::npos);
    EXPECT_EQ(lines[14], "");

    const std::vector<std::string> rows = split("HEADING\r\n" + records.row, "\r\n");
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::string> fields = split(rows[1], "\t");
    ASSERT_EQ(fields.size(), 8u + 1); // k + 7 values, each followed by a tab
    // With k = 1 the frame, radius, m0 and m1 fill fields 0 to 3, which puts the midpoint
    // wavenumber at 4 and its wavelength at 5. A higher degree would shift both.
    EXPECT_EQ(fields[0], " 7");
    EXPECT_EQ(fields[4], "1.6000000000000001E-003");
    EXPECT_EQ(fields[5], "625.00000000000000");
    EXPECT_EQ(fields[8], "");
}

TEST(LegacyRecords, ZeroReferenceGivesAnInfiniteMidpointWavelength) {
    const std::vector<ModeAssignment> modeset = {{60, 1, 0}, {59, 1, 0}};
    const LegacyRecords records =
        legacyrecords(result(1, {1.0 / 632.16, 1.0 / 642.15}, modeset, {5010, 1.3326}, 0.0, 1, {1.0}));
    // A reference of 0 has no finite reciprocal. The block and the row must both write the word
    // Infinity.
    EXPECT_NE(records.block.find(" Midpoint -- Wavenumber:\t0.0000000000000000\tWavelength:\tInfinity\r\n"),
              std::string::npos);
    EXPECT_NE(records.row.find("\t0.0000000000000000\tInfinity\t"), std::string::npos);
}

} // namespace
} // namespace velmora
