/*
 * Checks how formatinput turns the text of a peak list into columns of equal index, and which
 * texts it refuses with an InputOutputError. Most texts go through readlist, which writes them to
 * peaks.txt in a temporary folder and returns the list together with the notices printed while
 * reading. The withknown switch decides whether three mode values must follow the wavelength;
 * without it, further columns are passed over.
 */
#include "readandwrite/formatinput.hpp"

#include "core/errors.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace velmora {
namespace {

using testing::TempDir;

struct Read {
    PeakList list;
    std::string notices;
};

Read readlist(const TempDir& dir, const std::string& content, bool withknown = false) {
    Read r;
    std::ostringstream notices;
    r.list = formatinput(dir.write("peaks.txt", content), withknown, notices);
    r.notices = notices.str();
    return r;
}

TEST(Formatinput, FramesWavelengthsAndLinesAsRead) {
    TempDir dir;
    // Blank lines anywhere, comma or tab separators, a further column and no final line end.
    Read r = readlist(dir, "\n1 500\r\n1.0, 400 17\n\n  \n1.9\t250\n3 800\n3.7 1000 intensity\n\n \n");
    // Frame numbers are read as reals and cut, not rounded: 1.9 gives frame 1 and 3.7 gives frame
    // 3.
    EXPECT_EQ(r.list.frame, (std::vector<int>{1, 1, 1, 3, 3}));
    EXPECT_EQ(r.list.wavelength, (std::vector<wp>{500, 400, 250, 800, 1000}));
    EXPECT_EQ(r.list.line, (std::vector<int>{2, 3, 6, 7, 8}));
    EXPECT_EQ(r.list.source, dir.file("peaks.txt"));
    EXPECT_TRUE(r.list.known.empty());
    EXPECT_EQ(r.notices, "");

    r = readlist(dir, "1 500\n2.0 600\n2.9 700\n");
    EXPECT_EQ(r.list.frame, (std::vector<int>{1, 2, 2}));
}

TEST(Formatinput, ReadsTheGivenAssignments) {
    TempDir dir;
    // The 9.5 in the second row lies past the three mode values and is ignored.
    Read r = readlist(dir, "1 500 61 1 0\n1 510 60 2 1 9.5\n", true);
    EXPECT_EQ(r.notices, "The mode assignments are being read from the input file.\r\n");
    EXPECT_EQ(r.list.known, (std::vector<ModeAssignment>{{61, 1, 0}, {60, 2, 1}}));
}

TEST(Formatinput, RejectsWhatTheRunCannotUse) {
    struct Case {
        std::string content;
        // 1 asks for the mode values too, 0 for the frame and wavelength alone.
        int fknown;
        std::string message; // a part of the message
    } cases[] = {
        {"", 0, "holds no peak"},
        {"\n  \n\n", 0, "holds no peak"},
        {"0.5 500\n", 0, "line 1: frame number 0.5 is below 1"},
        {"1 500\n-2 500\n", 0, "line 2: frame number -2 is below 1"},
        {"1 500\nNaN 500\n", 0, "line 2"},
        {"1 500\n3 500\n\n2 500\n", 0, "line 4: frame 2 follows frame 3"},
        {"1 500\n1 0\n", 0, "line 2: wavelength 0 is not a positive finite number"},
        {"1 -500\n", 0, "line 1: wavelength -500"},
        {"1 Inf\n", 0, "line 1: wavelength"},
        {"1 NaN\n", 0, "line 1: wavelength"},
        {"frame wavelength\n1 500\n", 0, "line 1"},
        {"1 500 60 101 0\n", 1, "line 1: mode order 101 lies outside 1..100"},
        {"1 500 60 0 0\n", 1, "line 1: mode order 0"},
        {"1 500 0 1 0\n", 1, "line 1: mode number 0 is below 1"},
        {"1 500 60 1 x\n", 1, "line 1"},
        {"1 500 60 1 0\n1 510 61 1\n", 1, "end of file"},
        // Values continued on the next line use up a line of the peak count.
        {"1\n500\n2 600\n", 0, "line 4: end of file while reading the frame number"},
        {"1 500\n1 " + std::string(60000, 'x') + "\n", 0,
         "line 2: the wavelength: '" + std::string(80, 'x') + "... (60000 bytes)' is not a real number"},
        {"1 500\n" + std::string(70000, '1'), 0, "line 2: longer than 65536 bytes"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        try {
            readlist(dir, c.content, c.fknown == 1);
            // Cut to 80 bytes because some of the contents run to tens of thousands.
            ADD_FAILURE() << "accepted: " << c.content.substr(0, 80);
        } catch (const InputOutputError& error) {
            EXPECT_EQ(error.file(), dir.file("peaks.txt"));
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << error.what() << " lacks " << c.message;
        }
    }
    // Calls formatinput directly, since readlist would create the file that has to be missing
    // here.
    std::ostringstream notices;
    EXPECT_THROW(formatinput(dir.file("missing.txt"), false, notices), InputOutputError);
}

} // namespace
} // namespace velmora
