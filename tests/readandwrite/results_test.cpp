#include "readandwrite/results.hpp"

#include "readandwrite/errors.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace velmora {
namespace {

using testing::TempDir;

TEST(WriteHeaders, BothFilesByteForByte) {
    TempDir dir;
    const std::string main = dir.file("run.txt");
    const std::string index = dir.file("run-IndexAndRadius.txt");
    dir.write("run.txt", "old content that must go\n");
    const std::vector<int> minn = {52, 50}, maxn = {71, 69};
    writeheaders(main, index, 1, 1, 2, minn, maxn, {1.00027, -0.0012}, 1);

    EXPECT_EQ(dir.read("run-IndexAndRadius.txt"),
              " Frame\tRadius\tm0\tm1\tMidpoint wavenumber\tMidpoint wavelength\tMean error wavenumber^2\t"
              "Mean error wavelength^2\r\n");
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
    writeheaders(dir.file("a.txt"), dir.file("a-IndexAndRadius.txt"), 3, 2, 1, {}, {}, {0.0}, 0);
    EXPECT_EQ(dir.read("a-IndexAndRadius.txt"),
              " Frame\tRadius\tm0\tm1\tm2\tm3\tMidpoint wavenumber\tMidpoint wavelength\t"
              "Mean error wavenumber^2\tMean error wavelength^2\r\n");
    const std::string header = dir.read("a.txt");
    EXPECT_NE(header.find(" 0.0000000000000000\t\r\n\r\n Mode range during search\r\n\r\n"),
              std::string::npos);
    EXPECT_EQ(header.size() - header.rfind(" Mode range during search\r\n\r\n"), 29u);
}

TEST(WriteHeaders, UnwritableFileNamesTheFileAndLeavesTheOtherUntouched) {
    TempDir dir;
    dir.write("run.txt", "kept");
    try {
        writeheaders(dir.file("run.txt"), dir.file("missing/run-IndexAndRadius.txt"), 0, 1, 1,
                     std::vector<int>{5}, std::vector<int>{6}, {1.0}, 0);
        FAIL() << "no error";
    } catch (const InputOutputError& error) {
        EXPECT_NE(std::string(error.what()).find("missing/run-IndexAndRadius.txt"), std::string::npos);
    }
    EXPECT_EQ(dir.read("run.txt"), "kept");
}

TEST(StatusLine, CompletedAndTooFewModes) {
    struct Case {
        int cframe, nframes;
        wp t;
        const char* line;
    };
    const Case cases[] = {
        {7, 120, 0.03125, "Frame: 7 of 120 was completed in 0.031 seconds.\r\n"},
        {1, 3, 0.015625, "Frame: 1 of 3 was completed in 0.016 seconds.\r\n"},
        {2, 3, 0.0, "Frame: 2 of 3 was completed in 0.000 seconds.\r\n"},
        {3, 3, 2.0, "Frame: 3 of 3 was completed in 2.000 seconds.\r\n"},
        {12, 30, -1.0, "Frame: 12 of 30 had too few modes for the chosen RI function.\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(statusline(c.cframe, c.nframes, c.t), c.line);
    std::ostringstream console;
    writestatus(4, 9, -1, console);
    writenoassignment(5, 9, console);
    EXPECT_EQ(console.str(), "Frame: 4 of 9 had too few modes for the chosen RI function.\r\n"
                             "Frame: 5 of 9 found no mode assignment in the search ranges.\r\n");
}

} // namespace
} // namespace velmora
