// The bound on the lines velmora reads from a user's files, and the stream they are read through
// (the quote of their text in messages is excerpt, core/errors.hpp).
//
// A line holds at most longestline bytes (its line end not counted): the longest line of any input
// velmora reads is a peak list's or a parameter file's few numbers, so a longer one is a file of
// another kind (a binary file, /dev/zero) and is refused before it takes more memory.
//
// Lines end with LF, with CR LF or with a lone CR; the three may mix in one file. A CR LF pair is
// one line end, so CR CR LF ends two lines (the second one empty).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::size_t longestline = 65536;

// The reason a line of `length` bytes is refused ("line N: longer than 65536 bytes ..."), or ""
// when it is within longestline; for readers that split lines of their own, such as one that
// follows a growing file.
std::string linelengthrefusal(long long line, std::size_t length);

// A file read once, from its start, as a stream of lines: a FIFO or /dev/stdin is read as a file
// is, and memory stays within a buffer and one line, whatever the file's size. Every failure
// throws InputOutputError naming the file: one that cannot be opened or read (with the system's
// reason; a read interrupted by a signal is "cannot read: Interrupted system call"), and a line
// longer than longestline.
class LineStream {
  public:
    explicit LineStream(const std::string& filename);
    // The lines of `text`, as if read from the file `filename` from its line `firstline` on (for a
    // reader that holds complete lines of a file still growing).
    LineStream(const std::string& filename, std::string text, int firstline);
    ~LineStream();
    LineStream(const LineStream&) = delete;
    LineStream& operator=(const LineStream&) = delete;

    // The next line without its line end, valid until the next call; false at the end of the file.
    bool next(std::string_view& line);

    // The file's first bytes, at most `count` of them (fewer when the file is shorter), without
    // consuming them; only before the first line is taken.
    std::string_view start(std::size_t count);

    const std::string& filename() const { return filename_; }
    // The number of the last line taken (from 1; 0 before the first).
    int linenumber() const { return linenumber_; }

  private:
    bool fill(); // more bytes into the buffer; false at the end of the file
    // Takes the line that ends at `end`, its line end reaching to `after`.
    bool take(std::string_view& line, std::size_t end, std::size_t after);

    std::string filename_;
    int descriptor_ = -1;
    std::string buffer_; // bytes read, those not yet taken from `at_` on
    std::size_t at_ = 0;
    bool ended_ = false; // the end of the file was read
    int linenumber_ = 0;
};

} // namespace velmora
