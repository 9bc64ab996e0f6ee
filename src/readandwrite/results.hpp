// The two legacy results files of a run and the console line of each frame. The writers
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
#include "resonances/medium.hpp"
#include "working_precision/working_precision.hpp"

#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace velmora {

// The headers of both results files, line ends included: the parameter layout for k, the medium RI
// coefficients ms0 .. msks and the mode-number range of every mode order.
struct LegacyHeaders {
    std::string main, index;
};
LegacyHeaders legacyheaders(int k, const ModeRanges& modes, const Medium& medium);

// Creates both results files afresh (the index-and-radius file first) with their headers
// (legacyheaders). Failures throw InputOutputError naming the file.
void writeheaders(const std::string& outputname, const std::string& altoutputname, int k,
                  const ModeRanges& modes, const Medium& medium);

// The records of a fitted frame: its block of the main results file and its row of the
// index-and-radius file, line ends included.
struct LegacyRecords {
    std::string block, row;
};
LegacyRecords legacyrecords(const FrameResult& result);

// The console line of a frame, CR LF included, by its status: "Frame: F of N was completed in T
// seconds." for ok (the processor time `seconds`, three decimals); "Frame: F of N is ambiguous
// (REASON), completed in T seconds." for ambiguous, REASON its reasons as the tables write them;
// for the others, in place of "was completed ...", "had too few modes for the chosen RI function."
// (too_few_peaks), "found no mode assignment in the search ranges." (no_assignment: the frame has
// no rows in the legacy results files), "gave no finite radius and RI." (fit_failed), or "gave a fit
// that did not converge." (fit_failed with finite values from a fit that stopped at its limit of
// passes), and "gave a radius or RI outside the search ranges." (out_of_range; the rows of these
// two are in the results files).
// With `nframes` 0 (a live run, which has no frame count) the lines start "Frame: F " without
// "of N".
std::string frameline(const FrameResult& result, int nframes, wp seconds);

// The line after the last frame of a run in which not every frame is ok: the count of every status
// that some frame has, in the order of FrameStatus, for instance "Statuses: 37 ok, 2 ambiguous.",
// CR LF included. counts holds the frames of each status, indexed by the status.
std::string statusesline(std::span<const int> counts);

// The line after the last frame of a run in which `invalid` of the `selected` frames have no valid
// result (a status other than ok and ambiguous).
std::string summaryline(int invalid, int selected);

// The notice of a run whose frame selection holds no frame.
inline constexpr const char* noframenotice =
    "The frame selection holds no frame: the results files have their headers only.";

} // namespace velmora
