// The CSV peak list: written and read back unchanged, recognised by its header beside the legacy
// peak list, and its bad rows refused naming the line and the column.
#include "core/errors.hpp"
#include "readandwrite/peaklistcsv.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace velmora {
namespace {

// Frames 1, 1 and 3 put two peaks in one frame and skip a frame number, both of which the reader
// must accept, as it refuses only numbers that decrease. The line entries stay 0 because these
// peaks come from no file.
PeakList sample() {
    PeakList list;
    list.frame = {1, 1, 3};
    list.wavelength = {600.123456789012, 612.5, 1e-3};
    list.line = {0, 0, 0};
    list.sigma = {1.5e-5, 0.01, 0.1};
    list.fwhm = {0.05, 0.5, 1};
    list.fwhm_sigma = {0, 0.002, 0.3};
    list.amplitude = {-1.25, 3000, 7};
    list.snr = {12.5, 400.25, 5};
    return list;
}

TEST(CsvPeakList, WrittenAndReadBackUnchanged) {
    testing::TempDir dir;
    const std::string file = dir.file("peaks.csv");
    writecsvpeaklist(sample(), file);
    // The whole file is compared as text. Numbers take the shortest form that reads back the same,
    // so 1.5e-5 becomes 1.5e-05 and 1e-3 becomes 0.001. The line field has no column.
    EXPECT_EQ(dir.read("peaks.csv"), "frame,wavelength,sigma,fwhm,fwhm_sigma,amplitude,snr\n"
                                     "1,600.123456789012,1.5e-05,0.05,0,-1.25,12.5\n"
                                     "1,612.5,0.01,0.5,0.002,3000,400.25\n"
                                     "3,0.001,0.1,1,0.3,7,5\n");
    std::ostringstream notices;
    const PeakList read = readpeaklist(file, false, notices);
    const PeakList expected = sample();
    // These comparisons are exact, with no tolerance for the wavelengths and other reals: a digit
    // lost in writing would fail here.
    EXPECT_EQ(read.frame, expected.frame);
    EXPECT_EQ(read.wavelength, expected.wavelength);
    EXPECT_EQ(read.line, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(read.sigma, expected.sigma);
    EXPECT_EQ(read.fwhm, expected.fwhm);
    EXPECT_EQ(read.fwhm_sigma, expected.fwhm_sigma);
    EXPECT_EQ(read.amplitude, expected.amplitude);
    EXPECT_EQ(read.snr, expected.snr);
    EXPECT_TRUE(read.known.empty());
    EXPECT_EQ(notices.str(), "");

    // Further columns, CR LF and a blank last line are read past.
    const PeakList more = readpeaklist(
        dir.write("more.csv",
                  "frame,wavelength,sigma,fwhm,fwhm_sigma,amplitude,snr,note\r\n2,601,0.1,1,0,5,9,x\r\n\r\n"),
        false, notices);
    EXPECT_EQ(more.frame, (std::vector<int>{2}));
    EXPECT_EQ(more.snr, (std::vector<wp>{9}));
}

TEST(CsvPeakList, TheLegacyListIsReadAsBefore) {
    testing::TempDir dir;
    std::ostringstream notices;
    const PeakList legacy = readpeaklist(dir.write("peaks.txt", "1 600.5\n1 610\n2 605\n"), false, notices);
    EXPECT_EQ(legacy.frame, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(legacy.wavelength, (std::vector<wp>{600.5, 610, 605}));
    // Two bare columns give frame and wavelength only. The vectors of the further CSV columns stay
    // empty instead of being filled with zeros.
    EXPECT_TRUE(legacy.sigma.empty());
    // A header that only resembles the CSV one is no CSV list: the legacy reader refuses its text.
    EXPECT_THROW(readpeaklist(dir.write("near.csv", "frame,wavelength,sigmas\n1,600,1\n"), false, notices),
                 InputOutputError);
}

TEST(CsvPeakList, BadRowsAreRefusedNamingLineAndColumn) {
    testing::TempDir dir;
    const std::string header = "frame,wavelength,sigma,fwhm,fwhm_sigma,amplitude,snr\n";
    // Each case is the text after a valid header and the message expected after the file name. A
    // field that is no number is quoted as it stands in the file, while a number out of range is
    // written anew, so inf is reported as Infinity.
    const struct {
        const char* rows;
        const char* message;
    } cases[] = {
        {"", "the peak list holds no peak"},
        {"1,600,0.1,1,0,5\n", "line 2: 6 fields, but the header row has 7"},
        {"1,600,0.1,1,0,5,x\n", "line 2, column 7 (snr): \"x\" is not a number"},
        {"1,600,,1,0,5,9\n", "line 2, column 3 (sigma): \"\" is not a number"},
        {"0,600,0.1,1,0,5,9\n", "line 2, column 1 (frame): 0 is not a whole number from 1"},
        {"1.5,600,0.1,1,0,5,9\n", "line 2, column 1 (frame): 1.5 is not a whole number from 1"},
        {"2,600,0.1,1,0,5,9\n1,600,0.1,1,0,5,9\n",
         "line 3, column 1 (frame): 1 follows frame 2, but frame numbers must not decrease"},
        {"1,-600,0.1,1,0,5,9\n", "line 2, column 2 (wavelength): -600 is not a positive finite number"},
        {"1,600,0,1,0,5,9\n", "line 2, column 3 (sigma): 0 is not a positive finite number"},
        {"1,600,0.1,inf,0,5,9\n", "line 2, column 4 (fwhm): Infinity is not a positive finite number"},
        {"1,600,0.1,1,-1,5,9\n", "line 2, column 5 (fwhm_sigma): -1 is not a finite number of at least 0"},
        {"1,600,0.1,1,0,nan,9\n", "line 2, column 6 (amplitude): NaN is not a finite number"},
    };
    for (const auto& c : cases) {
        const std::string file = dir.write("bad.csv", header + c.rows);
        try {
            readcsvpeaklist(file, false);
            // ADD_FAILURE records the failure without leaving the test, so the remaining cases
            // still run.
            ADD_FAILURE() << c.rows << " was read";
        } catch (const InputOutputError& error) {
            EXPECT_EQ(std::string(error.what()), file + ": " + c.message) << c.rows;
        }
    }
    const std::string file = dir.write("known.csv", header + "1,600,0.1,1,0,5,9\n");
    // The row breaks none of the rules tried above, so the refusal comes from passing true as the
    // second argument.
    EXPECT_THROW(readcsvpeaklist(file, true), InputOutputError);
}

} // namespace
} // namespace velmora
