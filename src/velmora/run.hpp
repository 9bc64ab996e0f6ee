// The run driver: the phases of a velmora run and the exit statuses.
#pragma once

#include "readandwrite/readinput.hpp"
#include "resonances/airyroots.hpp"

#include <ostream>

namespace velmora {

// Configuration phase: the table of Airy zeros first (it prints nothing), then the run
// parameters from the working directory with their notices on `out`, then the start-up checks.
void configure(AiryZeros& airy, RunParameters& run, std::ostream& out);

// Runs velmora in the working directory: notices and progress lines on `out`, the one-line
// diagnostic of a failed run on `err`. Returns the exit status: 0 after a normal run, 2 after an
// input or output error, 1 when memory runs out.
int runvelmora(std::ostream& out, std::ostream& err);

} // namespace velmora
