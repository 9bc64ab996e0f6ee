// Reading of velmora's line-ordered text files: the parameter files, the peak list and the
// mode-table file all share one syntax.
//
// - A label line is consumed whole, whatever it holds (skiplabel).
// - A group of values starts on a new line (begingroup). Values are separated by blanks or tabs,
//   or by a comma with optional blanks around it. While looking for the next value of a group,
//   lines that hold only blanks are skipped, so a group may continue over several lines. Once the
//   group is complete, the rest of its last line is ignored.
// - Integers have an optional sign and decimal digits only. Reals have an optional sign, digits
//   with an optional point and an optional exponent introduced by E or D; "NaN" and "Infinity"
//   (or "Inf", any case, optional sign) are read as well. Reals are correctly rounded.
// - A text value ends at a blank, tab, comma, slash or the line end, unless it is enclosed in
//   apostrophes or quotation marks (a doubled quote inside stands for one).
// - A line ends with LF, with CR LF or with a lone CR; the three may mix in one file. A CR LF pair is
//   one line end, so CR CR LF ends two lines (the second one empty).
// - The file is read once, as a stream (inputtext.hpp): a line holds at most longestline bytes.
//
// Every failure throws InputOutputError naming the file, the line and the item being read, quoting
// at most longestquote characters of the input.
#pragma once

#include "readandwrite/inputtext.hpp"
#include "working_precision/working_precision.hpp"

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace velmora {

// The whole content of a file, byte for byte; a file that cannot be opened or read throws
// InputOutputError with the system's reason, and so does one longer than `largest` bytes (a file
// of another kind, or /dev/zero), once that many are read.
std::string readwholefile(const std::string& filename,
                          std::size_t largest = std::numeric_limits<std::size_t>::max());

// A whole token read as a real by the rules above (a point, an exponent with E or D, NaN and
// Infinity); false when it is not one.
bool parsereal(std::string_view text, wp& value);

class ValueReader {
  public:
    // Opens the file; one that cannot be opened throws with the system's reason.
    explicit ValueReader(const std::string& filename);
    // Reads the lines of a stream already open (whose first bytes may have been looked at).
    explicit ValueReader(LineStream& in);

    // Reads `content`, the text of the file `filename` from its line `firstline` on (a part of a
    // file that is still growing), counting lines from there.
    ValueReader(const std::string& filename, std::string content, int firstline);

    // Consumes the next line as a label line. At the end of the file it throws, naming `item`.
    void skiplabel(std::string_view item = "a label line");

    // The next value read starts on a new line; the rest of the current line is dropped.
    void begingroup();

    int readinteger(std::string_view item);
    wp readreal(std::string_view item);
    // The text cut to `width` characters, without trailing blanks.
    std::string readtext(std::string_view item, std::size_t width = 100);

    // Moves to the next value of the current group (starting a new line after begingroup) and
    // tells whether one exists before the end of the file. Nothing is consumed but blank lines.
    bool valueahead();

    const std::string& filename() const { return in_.filename(); }
    // Number of the line the reader is on (1-based; 0 before the first line).
    int linenumber() const { return linenumber_; }

  private:
    bool nextline();
    void findvalue(std::string_view item);
    std::string_view token();
    [[noreturn]] void fail(const std::string& reason) const;
    void endvalue();

    std::unique_ptr<LineStream> own_; // the stream opened by the reader itself
    LineStream& in_;
    std::string_view line_;  // the current line without its line end (valid until the next one)
    std::size_t column_ = 0; // position within line_
    int linenumber_ = 0;
    bool needline_ = true;
};

} // namespace velmora
