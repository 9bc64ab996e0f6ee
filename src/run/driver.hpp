// The run driver: a velmora run from its settings to its results, as a thin loop over the analysis.
//
// Road of a run: read the settings and print the notices of the overrides they ask for; read the peak
// list; resolve the settings with it into the search set-up; build the mode table (and store it) or
// load it and prove it; create the results files with their headers; then, for every selected frame
// in loop order, analyse it, append its results and print its progress line with the processor time
// it took.
#pragma once

#include "analysis/setup.hpp"
#include "core/modetable.hpp"
#include "resonances/airyroots.hpp"
#include "working_precision/working_precision.hpp"

#include <ostream>

namespace velmora {

// The mode table of a run: created for the set-up's RI grid and mode ranges, then built from the
// resonance model (notices on `out`) and, with jsw 1, stored; or, with jsw 2, loaded from the stored
// table and checked against recomputed entries. The "Using reduced search." notice of fred 1 comes
// between the creation and the build.
ModeTable preparemodetable(const SearchSetup& setup, const AiryZeros& airy, std::ostream& out);

// The frame loop: every selected frame analysed, its results appended to both results files and its
// progress line printed on `out`.
void runframes(const SearchSetup& setup, const ModeTable& modetable, const AiryZeros& airy,
               std::ostream& out);

// Processor time used by the process so far, user plus system, each to whole microseconds.
wp processortime();

// Runs velmora in the working directory from "parameters.in" (and "advanced.in"): notices and
// progress lines on `out`, the one-line diagnostic of a failed run on `err`. Returns the exit status:
// 0 after a normal run, 2 after an input or output error, 1 when memory runs out.
int runvelmora(std::ostream& out, std::ostream& err);

} // namespace velmora
