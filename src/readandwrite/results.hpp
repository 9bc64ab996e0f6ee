// The two results files of a run and the console progress line of each frame.
//
// Main results file (outputname): a header block, then one block per processed frame with the
// fitted parameters, the midpoint wavenumber, the mode assignment with observed and calculated
// positions, errors, RI and linewidths, and the frame's mean squared errors. Index-and-radius file
// (altoutputname): a heading line, then one row per processed frame. Every line is a free-form
// record; a tab item is the only separator a reader sees.
#pragma once

#include "analysis/assignmodes.hpp"
#include "resonances/airyroots.hpp"
#include "working_precision/working_precision.hpp"

#include <array>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace velmora {

// Creates both results files afresh (the index-and-radius file first) with their headers:
// parameter layout for k, the medium RI coefficients medri(0..ks) and the mode-number range
// minn(l)..maxn(l) of every mode order l = minl..maxl (minn[l - minl], maxn[l - minl]).
// Failures throw InputOutputError naming the file.
void writeheaders(const std::string& outputname, const std::string& altoutputname, int k, int minl, int maxl,
                  std::span<const int> minn, std::span<const int> maxn, const std::vector<wp>& medri, int ks);

// Appends the block of frame cframe to the main results file and its row to the index-and-radius
// file. The calculated position and linewidth of every peak come from the resonance model at the
// fitted parameters p (k + 2 values). vexp holds the frame's cmodes medium-scale wavenumbers on
// entry and, on return, the same peaks divided by the medium RI (the values written).
void writeoutput(const std::string& outputname, const std::string& altoutputname, int cframe, int cmodes,
                 std::span<const wp> p, int k, std::span<const ModeAssignment> modeset, std::span<wp> vexp,
                 const AiryZeros& airy, wp v0, int fcau, const std::vector<wp>& medri, int ks);

// The progress line of a frame, CR LF included: completed in t seconds (three decimals), or, for
// t < 0, too few modes for the chosen RI function.
std::string statusline(int cframe, int nframes, wp t);

// Writes statusline(cframe, nframes, t) to `console`.
void writestatus(int cframe, int nframes, wp t, std::ostream& console);

// The progress line of a frame for which the search found no grid point with a finite score; such
// a frame has no rows in the results files.
std::string noassignmentline(int cframe, int nframes);
void writenoassignment(int cframe, int nframes, std::ostream& console);

} // namespace velmora
