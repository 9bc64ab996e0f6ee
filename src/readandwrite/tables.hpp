// The two tidy tables of a run, beside the legacy results files: BASE-frames.csv with one row per
// selected frame, and BASE-peaks.csv with one row per peak of every frame that has an assignment.
// Their columns are those of the column schema (readandwrite/columns.hpp); the writers only format,
// every value comes from the frame result.
//
// Format: comma-separated values with a header row of the schema's column names, integers as their
// digits, reals in their shortest text that reads back as the same double ("5010.2234", "1.6e-05",
// with a "." point), an empty field for a value that is not available or not a number, texts as they
// are, no separator after the last field, and LF line ends.
#pragma once

#include "analysis/frame.hpp"
#include "readandwrite/columns.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The header rows, LF included.
std::string framestableheader();
std::string peakstableheader();

// The frame's row of BASE-frames.csv, and its rows of BASE-peaks.csv (none without an
// assignment), LF included.
std::string framestablerow(const FrameResult& result);
std::string peakstablerows(const FrameResult& result);

// Creates both tables afresh with their header rows. Failures throw InputOutputError naming the file.
void writetableheaders(const std::string& framesname, const std::string& peaksname);

// The texts of a results set's files as read, each with its name; a file that is not there has no
// text.
struct ResultsTexts {
    std::string mainname, indexname, framesname, peaksname;
    std::optional<std::string_view> main, index, frames, peaks;
};

// A frame whose records disagree across the files of its results set, and how, naming the files.
struct FrameFault {
    int frame = 0;
    std::string reason;
};

// Checks every frame of a results set across its files against the way a run writes them: each
// selected frame has one row in the frames table; a frame with an assignment (its peaks_left_out
// given) also one row per peak in the peaks table (its peaks, flagged ones included), one block in
// the main file and one row in the index file; a frame without one nothing else. A record that a
// killed run left cut off at the end of a file does not count; without the frames table the main
// file's blocks and the index file's rows must name the same frames. The frames that break the rule,
// by increasing frame number. A file that is not a results file throws as dividerecords does.
std::vector<FrameFault> framefaults(const ResultsTexts& texts);

// The two tables of a run read back, and the notices of the reading.
struct ReadTables {
    Table frames, peaks;
    std::vector<std::string> notices;
};

// Reads BASE-frames.csv and BASE-peaks.csv (a missing peaks file reads as a table without rows) into
// the schema's columns, in its order; a column the file lacks is not present (no value in any row),
// and the file's further columns follow, each of the kind its fields show (integer, real, or else
// text). Fields may be quoted as CSV writers quote them. A last row that a killed run left cut off is
// left out, with a notice naming the file. Every frame is checked across the tables and the legacy
// files `mainname` and `indexname` where they are there (framefaults): a frame whose records
// disagree (a run killed between the files of a frame) is left out of both tables, with a notice.
// Throws InputOutputError naming the file and the line for a file that cannot be read, a header row
// naming a column twice, a row with another number of fields than the header, and a field that is
// not of its column's kind.
ReadTables readtables(const std::string& framesname, const std::string& peaksname,
                      const std::string& mainname = "", const std::string& indexname = "");

} // namespace velmora
