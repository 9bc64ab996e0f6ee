// The run driver: the phases of a velmora run and the exit statuses.
//
// A run reads its settings (configuration), prepares the search (peak list, final frame, mode-number
// ranges, results headers, grid counts, mode table) and then walks the selected frames: mode
// assignment by the grid search (plain or reduced) or from the peak list, the least-squares fit, the
// frame's results and its progress line with the processor time the frame took.
#pragma once

#include "analysis/assignmodes.hpp"
#include "readandwrite/formatinput.hpp"
#include "readandwrite/readinput.hpp"
#include "reduced/reduced.hpp"
#include "resonances/airyroots.hpp"
#include "velmora/modetable.hpp"

#include <array>
#include <optional>
#include <ostream>
#include <vector>

namespace velmora {

// What the search set-up prepares for the frame loop. The search ranges themselves stay in
// RunParameters (relative RI after the peak list is read; narrowed and restored by the reduced
// search within a frame).
struct SearchSetup {
    PeakList peaks;              // obsmodes, nmodes, nframes (as read), nmax, known
    int nframes = 0;             // final frame of the loop and the "of" figure of the progress lines
    std::vector<wp> p;           // radius, m0 .. mk
    std::vector<int> minn, maxn; // per mode order, indexed by l (entries below minl unused)
    int nrad = 0, nri = 0, ndis = 0;
    std::optional<ModeTable> modetable;
};

// The state of the frame being processed.
struct FrameState {
    int cframe = 0;
    int cmodes = 0;
    int sposn = 0; // position of the frame's first peak in obsmodes, from 1
    std::vector<wp> vexp;
    std::vector<ModeAssignment> modeset;
    int mlow = 1;
    SavedRanges origval{};
    wp t1 = 0, t2 = 0;
};

// Configuration phase: the table of Airy zeros first (it prints nothing), then the run
// parameters from the working directory with their notices on `out`, then the start-up checks.
void configure(AiryZeros& airy, RunParameters& run, std::ostream& out);

// Search set-up: peak list, final frame, mode-number ranges, both results headers, grid counts,
// and the mode table built (notices on `out`), built and stored, or loaded and checked.
SearchSetup setupsearch(const AiryZeros& airy, RunParameters& run, std::ostream& out);

// Mode assignment of one frame into frame.modeset and setup.p: the grid search (with the reduced
// search's narrowing and restore when fred is 1) or the peak list's assignments. Returns false
// when the search found no grid point with a finite score.
bool assignframe(RunParameters& run, SearchSetup& setup, FrameState& frame);

// Frame loop: every selected frame assigned, fitted, written and reported on `out`.
void runframes(const AiryZeros& airy, RunParameters& run, SearchSetup& setup, std::ostream& out);

// Processor time used by the process so far, user plus system, each to whole microseconds.
wp processortime();

// Runs velmora in the working directory: notices and progress lines on `out`, the one-line
// diagnostic of a failed run on `err`. Returns the exit status: 0 after a normal run, 2 after an
// input or output error, 1 when memory runs out.
int runvelmora(std::ostream& out, std::ostream& err);

} // namespace velmora
