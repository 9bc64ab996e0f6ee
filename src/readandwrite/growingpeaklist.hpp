// A peak list that an experiment is still writing, read as it grows: the bytes appended to the file
// are handed in as they arrive, and every complete line is read with the line rules of the batch
// readers (formatinput's groups of values for the legacy list, readcsvrow's rows for the CSV list),
// so that the peaks and the refusals are those of a run of the finished file.
//
// A line is complete once its line end has arrived (LF, CR LF or a lone CR; CSV rows end with LF).
// The bytes after the last line end, a line still being written, are held back and never read as a
// value. Each legacy peak stands on one line, as the batch reader requires.
#pragma once

#include "core/inputs.hpp"
#include "readandwrite/peaklistcsv.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

class GrowingPeakList {
  public:
    // The peak list `filename` (named in messages), with the mode of every peak when `withknown`.
    GrowingPeakList(std::string filename, bool withknown);

    // Reads the bytes that follow those handed in before. Throws InputOutputError naming the file
    // and the line for what the batch readers refuse (a legacy line with too few values among it),
    // for a line of a frame already taken (see take), and for a line longer than maxline bytes.
    void append(std::string_view bytes);

    // The frame of the last peak read; 0 before the first.
    int lastframe() const { return previous_; }

    // Whether bytes are held back: a line not yet ended.
    bool pending() const { return !partial_.empty(); }

    // The peaks read of the frames up to `frame`, in file order, removed from those held; from now on a
    // line of one of these frames is refused, since they were analysed.
    PeakList take(int frame);

    // The longest line read, in bytes: longer ones are refused, so that a file without line ends
    // cannot fill the memory.
    static constexpr std::size_t maxline = 65536;

  private:
    void line(std::string_view text);
    void legacyline(std::string_view text);

    enum class Format { unknown, legacy, csv };

    std::string filename_;
    bool withknown_;
    Format format_ = Format::unknown;
    CsvLayout layout_;         // what the CSV header says of the rows
    std::string partial_;      // the line not yet ended
    bool afterreturn_ = false; // the last line ended with CR: an LF right after it belongs to it
    int lines_ = 0;            // the complete lines read
    int previous_ = 0;         // the frame of the last peak
    int taken_ = 0;            // frames up to this one were taken
    PeakList peaks_;           // the peaks read and not yet taken
};

} // namespace velmora
