// The line stream every line-ordered input is read through: line ends wherever the reads end, the
// bound on a line's length, a FIFO read once.
#include "readandwrite/inputtext.hpp"

#include "core/errors.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

std::vector<std::string> lines(const std::string& file) {
    LineStream in(file);
    std::vector<std::string> read;
    for (std::string_view line; in.next(line);) read.emplace_back(line);
    EXPECT_EQ(in.linenumber(), static_cast<int>(read.size()));
    return read;
}

// The reads take 64 KiB at a time: a CR LF pair split between two reads is still one line end.
TEST(LineStream, LineEndsWhereverTheReadsEnd) {
    const std::string filler(65535, 'a');
    const struct {
        std::string content;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"1\n2\r\n3\r4", {"1", "2", "3", "4"}},
        {"1\r\r\n\n", {"1", "", ""}},
        {"\r", {""}},
        {filler + "\r\n2", {filler, "2"}},
        {filler + "\r", {filler}},
        {filler + "\r\r", {filler, ""}},
        {filler.substr(1) + "\r\n\n", {filler.substr(1), ""}},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.substr(0, 20));
        EXPECT_EQ(lines(dir.write("text", c.content)), c.lines);
    }
}

// A line of up to 65536 bytes is read; a longer one is refused by its number, also where no line
// end ever comes (/dev/zero), before more than a line is held.
TEST(LineStream, LinesLongerThanTheBoundAreRefused) {
    testing::TempDir dir;
    const std::string longest(longestline, '7');
    EXPECT_EQ(lines(dir.write("longest", "1\n" + longest + "\n")).back(), longest);
    for (const std::string& file :
         {dir.write("long", "1\n2\n" + longest + "8\n"), dir.write("unended", "1\n2\n" + longest + "8")}) {
        LineStream in(file);
        std::string_view line;
        ASSERT_TRUE(in.next(line) && in.next(line));
        try {
            in.next(line);
            ADD_FAILURE() << "the long line was read";
        } catch (const InputOutputError& error) {
            EXPECT_EQ(std::string(error.what()), file + ": line 3: longer than 65536 bytes, which no line of "
                                                        "this file holds: it is not a file of this kind (a "
                                                        "binary file?)");
        }
    }
    LineStream zeros("/dev/zero");
    std::string_view line;
    EXPECT_THROW(zeros.next(line), InputOutputError);
}

// A FIFO is read once, its first bytes looked at before the lines are taken.
TEST(LineStream, AFifoIsReadOnce) {
    testing::TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << errno;
    std::thread writer([&] {
        const int descriptor = ::open(fifo.c_str(), O_WRONLY);
        const std::string text = "frame,wavelength\n1,600\n";
        for (const char c : text) EXPECT_EQ(::write(descriptor, &c, 1), 1);
        ::close(descriptor);
    });
    LineStream in(fifo);
    EXPECT_EQ(in.start(5), "frame");
    std::vector<std::string> read;
    for (std::string_view line; in.next(line);) read.emplace_back(line);
    writer.join();
    EXPECT_EQ(read, (std::vector<std::string>{"frame,wavelength", "1,600"}));
}

} // namespace
} // namespace velmora
