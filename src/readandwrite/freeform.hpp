// The text rules of every line velmora writes: the free-form text of a number, the untrimmed
// 25-character field of the mode-table file, and the free-form record.
//
// Free-form text of a real: 17 significant digits of the exact binary value, correctly rounded
// with exact halves to even (std::to_chars with a precision rounds this way). Magnitudes m with
// 0.1 <= m < 1e17 are written in fixed notation with 17 - k decimals, k being the number of digits
// before the point (a single "0" below 1; the point is kept when no decimal follows); other
// nonzero magnitudes in scientific notation d.ddddddddddddddddE+xxx. Zero is 0.0000000000000000
// (with "-" for a negative zero); non-numbers are "NaN", "Infinity" and "-Infinity".
#pragma once

#include "working_precision/working_precision.hpp"

#include <string>
#include <string_view>

namespace velmora {

// Decimal digits with a minus sign when negative.
std::string freeformtext(int value);
std::string freeformtext(wp value);

// The 25-character field: fixed notation (and zero) right-aligned in 20 characters followed by
// 5 blanks; scientific notation, "NaN" and "Infinity" right-aligned in all 25.
std::string untrimmedfield(wp value);

// Processor time in seconds with exactly three decimals, halves to even, no sign: 0.015625
// gives 0.016.
std::string timetext(wp seconds);

// One free-form record: one leading blank when it holds any item, the items with no separator of
// their own, then CR LF. A record without items is CR LF alone.
class FreeFormRecord {
  public:
    FreeFormRecord& text(std::string_view text);
    FreeFormRecord& tab();
    FreeFormRecord& number(int value);
    FreeFormRecord& number(wp value);
    FreeFormRecord& field(wp value); // the untrimmed 25-character field

    // The whole line, line end included.
    std::string line() const;

  private:
    std::string items_;
    bool hasitems_ = false;
};

// A text file written byte for byte, created afresh or appended to, without a buffer of its own:
// every write reaches the file in one piece before it returns, so a run that ends at any moment
// leaves each file ending where a write ended. Failures to create or write throw InputOutputError
// naming the file and the system's reason.
//
// Mode::open opens it for appending without cutting it, created when missing, so that several files
// can all be opened before any of them is cut (truncate(0)): a file that cannot be opened then
// leaves the others as they were, and discard() removes those the opening created.
class RecordFile {
  public:
    enum class Mode { create, append, open };
    RecordFile(const std::string& filename, Mode mode);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    void write(const FreeFormRecord& record);
    void write(std::string_view bytes);
    // The file's present size, and the file cut back to an earlier size (after a failed write).
    long long end() const;
    void truncate(long long size) noexcept;
    // Closes, reporting a failure; the destructor closes silently.
    void close();
    // Closes, and removes the file when this object created it.
    void discard() noexcept;

  private:
    std::string filename_;
    int descriptor_ = -1;
    bool created_ = false;
};

} // namespace velmora
