// The two legacy results files of a run and the console progress line of each frame. The writers
// only format: every value they print comes from the frame result.
//
// Main results file (outputname): a header block, then one block per fitted frame with the fitted
// parameters, the midpoint wavenumber, the mode assignment with observed and calculated positions,
// errors, RI and linewidths, and the frame's mean squared errors. Index-and-radius file
// (altoutputname): a heading line, then one row per fitted frame. Every line is a free-form record;
// a tab item is the only separator a reader sees.
#pragma once

#include "analysis/frame.hpp"
#include "core/modes.hpp"
#include "working_precision/working_precision.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace velmora {

// Creates both results files afresh (the index-and-radius file first) with their headers:
// parameter layout for k, the medium RI coefficients medri(0..ks) and the mode-number range of
// every mode order. Failures throw InputOutputError naming the file.
void writeheaders(const std::string& outputname, const std::string& altoutputname, int k,
                  const ModeRanges& modes, const std::vector<wp>& medri, int ks);

// The records of a fitted frame: its block of the main results file and its row of the
// index-and-radius file, line ends included.
struct LegacyRecords {
    std::string block, row;
};
LegacyRecords legacyrecords(const FrameResult& result);

// Appends the frame's block to the main results file and its row to the index-and-radius file.
void writeoutput(const std::string& outputname, const std::string& altoutputname, const FrameResult& result);

// The progress line of a frame, CR LF included: completed in t seconds (three decimals), or, for
// t < 0, too few modes for the chosen RI function.
std::string statusline(int cframe, int nframes, wp t);

// Writes statusline(cframe, nframes, t) to `console`.
void writestatus(int cframe, int nframes, wp t, std::ostream& console);

// The progress line of a frame for which the search found no grid point with a finite score; such
// a frame has no rows in the results files.
std::string noassignmentline(int cframe, int nframes);

// The progress lines of a fitted frame without a valid result (its rows are in the results files):
// a fit that gave no finite radius and RI terms, and one whose radius or m0 lies far outside the
// search ranges.
std::string fitfailedline(int cframe, int nframes);
std::string outofrangeline(int cframe, int nframes);

// The line after the last frame of a run in which `invalid` of the `selected` frames have no valid
// result (a status other than ok and ambiguous).
std::string summaryline(int invalid, int selected);

// The notice of a run whose frame selection holds no frame.
inline constexpr const char* noframenotice =
    "The frame selection holds no frame: the results files have their headers only.";

} // namespace velmora
