// The command velmora peaks as a library call: the spectra read, the peaks of the selected frames
// found on every thread, the CSV peak list written.
#pragma once

#include "analysis/plan.hpp"
#include "core/inputs.hpp"
#include "run/plan.hpp"
#include "spectra/findpeaks.hpp"
#include "spectra/spectra.hpp"

#include <optional>
#include <ostream>
#include <string>

namespace velmora {

struct PeaksRequest {
    std::string spectra;               // a text matrix, a folder of per-frame files or an HDF5 file
    std::optional<std::string> output; // the CSV peak list's file; without it, standard output
    PeakOptions options;
    SpectraNames names;                   // the datasets of an HDF5 file
    std::optional<FrameSelection> frames; // frames first, first + step, ... up to last (-1: every one)
    int threads = 0;                      // as FrameLoopOptions::threads
};

// Leaves in `spectra` only the frames of `frames` (step at least 1).
void selectframes(Spectra& spectra, const FrameSelection& frames);

// The peaks of the request's spectra as a peak list with the line-shape columns, in frame order, and
// the number of frames searched.
struct SpectraPeaks {
    PeakList peaks;
    std::size_t frames = 0;
};
SpectraPeaks findspectrapeaks(const PeaksRequest& request);

// The peaks of a run's spectra (its [spectra] settings): the spectra read, the peaks of the frames
// the run's frame loop visits found on `threads` threads, and the number of frames searched. The
// list names the found-peaks file (ResultsNames::foundpeaks) as its source, with the lines it will
// have there, the spectra's last frame as its lastframe and their wavelengths within the window as
// its span. Refuses (InputOutputError naming the spectra) a frame selection beyond the spectra or
// holding none of their frames, and spectra in which no peak is found.
SpectraPeaks runspectrapeaks(const Settings& settings, int threads);

// Writes the peaks a run found (RunPlan::foundpeaks) as a CSV peak list to its found-peaks file,
// then on `out` the record "Found P peaks in F frames (E without a peak); wrote FILE.".
void writefoundpeaks(const RunPlan& run, std::ostream& out);

// How the peaks of a run's spectra are found: its [spectra] settings.
PeakOptions peakoptions(const Settings& settings);

// The frame loop of a run over its spectra (their frames read, no peak found), as runspectrapeaks
// checks it.
FrameLoop spectraframes(const Settings& settings);

// The command: the CSV peak list written to request.output, followed on `out` by the line "Found P
// peaks in F frames (E without a peak); wrote FILE." (the parenthesis only when some frames have
// none), or, without an output file, the CSV peak list itself on `out`. Returns the exit status: 0
// done, 2 after an input or output error (its one-line message on `err`), 1 when memory runs out.
int runpeaks(const PeaksRequest& request, std::ostream& out, std::ostream& err);

} // namespace velmora
