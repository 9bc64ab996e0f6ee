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

#include <string>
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

// The two tables of a run read back, and the notices of the reading.
struct ReadTables {
    Table frames, peaks;
    std::vector<std::string> notices;
};

// Reads BASE-frames.csv and BASE-peaks.csv (a missing peaks file reads as a table without rows) into
// the schema's columns, in its order; a column the file lacks is not present (no value in any row),
// and the file's further columns follow, each of the kind its fields show (integer, real, or else
// text). Fields may be quoted as CSV writers quote them. A last row that a killed run left cut off is
// left out, with a notice naming the file. Throws InputOutputError naming the file and the line for
// a file that cannot be read, a header row naming a column twice, a row with another number of
// fields than the header, and a field that is not of its column's kind.
ReadTables readtables(const std::string& framesname, const std::string& peaksname);

} // namespace velmora
