// A peak list read as it grows gives the batch reader's peaks and refusals however its bytes arrive,
// never reads a line still being written, and refuses a line of a frame already taken.
#include "core/errors.hpp"
#include "readandwrite/growingpeaklist.hpp"
#include "readandwrite/peaklistcsv.hpp"

#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>

namespace velmora {
namespace {

// Compares the peak columns, the line numbers included. The source name is left out: the batch
// reader is given a path in the temporary folder, the growing list just "peaks.txt".
void expectsame(const PeakList& read, const PeakList& batch) {
    EXPECT_EQ(read.frame, batch.frame);
    EXPECT_EQ(read.wavelength, batch.wavelength);
    EXPECT_EQ(read.line, batch.line);
    EXPECT_EQ(read.known, batch.known);
    EXPECT_EQ(read.sigma, batch.sigma);
    EXPECT_EQ(read.snr, batch.snr);
}

// The peaks of `text` handed in as the pieces cut at `cuts`.
PeakList grown(const std::string& text, bool withknown, const std::vector<std::size_t>& cuts) {
    GrowingPeakList list("peaks.txt", withknown);
    std::size_t at = 0;
    // The cuts are byte offsets into the text and must not decrease, as cut - at is unsigned. A
    // cut at 0 or at the end of the text hands in an empty piece, which must change nothing.
    for (std::size_t cut : cuts) {
        list.append(std::string_view(text).substr(at, cut - at));
        at = cut;
    }
    list.append(std::string_view(text).substr(at));
    // Holds because every text given here ends in a line end; a lone CR as the last byte must
    // count as one, although an LF could still follow.
    EXPECT_FALSE(list.pending());
    // No frame number exceeds INT_MAX, so this takes all the peaks at once.
    return list.take(INT_MAX);
}

TEST(GrowingPeakList, EverySplitReadsAsTheBatchReader) {
    struct Case {
        const char* name;
        std::string text;
        bool withknown;
    } cases[] = {
        {"legacy, LF", "1 604.0272\n1\t604.8736 7.5\n\n2, 607.9266\n4 608.7510\n", false},
        {"legacy, CR LF and lone CR", "1 604.0272\r\n1 604.8736\r\r2 607.9266\r", false},
        {"legacy with modes", "1 604.0272 60 1 0\n1 604.8736 60 1 1\n3 607.9266 58 2 0 extra\n", true},
        {"CSV with CR LF",
         std::string(csvpeaklistheader) +
             "\r\n1,604.0272,0.001,0.02,0.002,10,50\r\n\r\n3,607.9266,0.001,0.02,0.002,9,40\r\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        std::ostringstream notices;
        PeakList batch = readpeaklist(dir.write("peaks.txt", c.text), c.withknown, notices);
        // Both ends are included, so a text of n bytes is split in n + 1 ways. One of them parts a
        // CR from its LF, which must not add a line, or the line numbers would differ from the
        // batch reader's.
        for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
            SCOPED_TRACE("cut at byte " + std::to_string(cut));
            expectsame(grown(c.text, c.withknown, {cut}), batch);
        }
        // Cuts at 1 to n - 1 hand the text in one byte at a time: three bytes are cut at 1 and 2.
        std::vector<std::size_t> everybyte;
        for (std::size_t cut = 1; cut < c.text.size(); ++cut) everybyte.push_back(cut);
        expectsame(grown(c.text, c.withknown, everybyte), batch);
    }
}

TEST(GrowingPeakList, ALineStillBeingWrittenIsHeldBack) {
    GrowingPeakList list("peaks.txt", false);
    // "2 60" would already read as frame 2 at wavelength 60; the missing line end alone shows that
    // the value may go on, here to 607.5.
    list.append("1 604.0\n2 60");
    EXPECT_EQ(list.lastframe(), 1);
    EXPECT_TRUE(list.pending());
    // Taking frame 1 leaves the held-back bytes in place, and the later take(2) returns the new
    // peak without repeating this one.
    PeakList first = list.take(1);
    EXPECT_EQ(first.wavelength, std::vector<wp>{604.0});
    list.append("7.5\n");
    EXPECT_FALSE(list.pending());
    EXPECT_EQ(list.lastframe(), 2);
    EXPECT_EQ(list.take(2).wavelength, std::vector<wp>{607.5});
}

TEST(GrowingPeakList, Refusals) {
    struct Case {
        const char* name;
        std::string before; // taken up to frame 2 after these bytes
        std::string after;
        bool withknown;
        const char* message;
    } cases[] = {
        {"a line of a frame taken", "1 604\n2 605\n", "2 606\n", false,
         "peaks.txt: line 3: frame 2 was already analysed"},
        {"frames that decrease", "1 604\n3 605\n", "2 606\n", false,
         "peaks.txt: line 3: frame 2 follows frame 3, but frame numbers must not decrease"},
        {"a header line, refused before the next line comes", "", "frame wavelength\n", false,
         "peaks.txt: line 1: the frame number: 'frame' is not a real number"},
        {"a line with too few values", "", "1 604 60\n", true,
         "peaks.txt: line 1: too few values; a peak line holds the frame number, the wavelength and the "
         "mode"},
        {"a mode order out of range", "", "1 604 60 101 0\n", true,
         "peaks.txt: line 1: mode order 101 lies outside 1..100"},
        {"a CSV field", std::string(csvpeaklistheader) + "\n", "1,604,x,0.02,0.002,10,50\n", false,
         "peaks.txt: line 2, column 3 (sigma): \"x\" is not a number"},
        {"a CSV list with modes", "", std::string(csvpeaklistheader) + "\n", true,
         "peaks.txt: the CSV peak list carries no mode assignments"},
        {"a line without end", "", std::string(GrowingPeakList::maxline + 1, '1'), false,
         "peaks.txt: line 1: longer than 65536 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrowingPeakList list("peaks.txt", c.withknown);
        // Stands outside the try block, so a refusal of these first bytes fails the test instead
        // of passing for the expected one.
        list.append(c.before);
        // Marks the frames up to 2 as taken. In the first case another line of frame 2 is in order
        // but comes too late; in the second, frame 3 stays in the list, and the message is about
        // the order of frames.
        list.take(2);
        try {
            // The refusal must come from append itself, without waiting for a take. The line
            // without end is one byte longer than maxline and is refused though its end never
            // arrives.
            list.append(c.after);
            ADD_FAILURE() << "not refused";
        } catch (const InputOutputError& error) {
            // rfind from position 0 tests for a prefix, so a message may go on after the part
            // given in the case.
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        }
    }
}

} // namespace
} // namespace velmora
