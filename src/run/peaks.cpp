/*
 * Turns spectra into a CSV peak list, either for a standalone command or as a step of a larger
 * run. The command goes through runpeaks and findspectrapeaks, which filter frames by the
 * request's own selection. A run goes through runspectrapeaks, which takes its frames from the
 * run's frame loop and fills in the source, line numbers and wavelength span as if the list had
 * been read from its file. writefoundpeaks later writes that list from the plan. Both paths share
 * findpeaks and the summary line.
 */
#include "run/peaks.hpp"

#include "analysis/setup.hpp"
#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "core/threads.hpp"
#include "readandwrite/peaklistcsv.hpp"
#include "run/driver.hpp"
#include "run/plan.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <set>
#include <utility>

namespace velmora {

// With first 10, step 5 and last 20, frame 20 is kept (offset 10), while 12 (offset 2) and 5
// (offset -5) are dropped. A step of zero would divide by zero. Kept frames are moved, not copied,
// and stay in their original order.
void selectframes(Spectra& spectra, const FrameSelection& frames) {
    std::vector<Spectra::Frame> kept;
    for (Spectra::Frame& frame : spectra.frames) {
        // Widened before subtracting, so that frame numbers far apart cannot overflow int.
        const long long offset = static_cast<long long>(frame.number) - frames.first;
        if (offset >= 0 && (frames.last == -1 || frame.number <= frames.last) && offset % frames.step == 0)
            kept.push_back(std::move(frame));
    }
    spectra.frames = std::move(kept);
}

namespace {

// "Found P peaks in F frames (E without a peak); wrote FILE." (the parenthesis only when some of the
// frames searched have none).
std::string foundline(const PeakList& peaks, std::size_t frames, const std::string& file) {
    // The set reduces the per-peak frame column to distinct frames: peaks in frames 1, 1, 3 of 4
    // searched leave 2 without a peak. `frames` must count at least those distinct frames, as the
    // subtraction is unsigned.
    const std::set<int> withpeaks(peaks.frame.begin(), peaks.frame.end());
    const std::size_t without = frames - withpeaks.size();
    return "Found " + std::to_string(peaks.frame.size()) + (peaks.frame.size() == 1 ? " peak" : " peaks") +
           " in " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
           (without > 0 ? " (" + std::to_string(without) + " without a peak)" : std::string()) + "; wrote " +
           file + ".";
}

} // namespace

SpectraPeaks findspectrapeaks(const PeaksRequest& request) {
    const int threads = threadcount(request.threads);
    Spectra spectra = readspectra(request.spectra, request.names);
    // Selecting before the search spares the work on unwanted frames and makes the returned count
    // that of the frames searched.
    if (request.frames) selectframes(spectra, *request.frames);
    return {findpeaks(spectra, request.options, threads), spectra.frames.size()};
}

namespace {

// The frame loop of a run over its spectra, checked against their last frame.
FrameLoop visitedframes(const Settings& settings, const Spectra& spectra) {
    // A peak list without peaks stands in here: it gives frameloop the source and last frame of
    // the spectra before any search has been made.
    PeakList frames;
    frames.source = spectra.source;
    // Takes the final element as the last frame, so the frames must be in ascending order; 0
    // stands for no frames.
    frames.lastframe = spectra.frames.empty() ? 0 : spectra.frames.back().number;
    return frameloop(settings, frames);
}

} // namespace

PeakOptions peakoptions(const Settings& settings) {
    PeakOptions options;
    options.instrumentfwhm = settings.instrumentfwhm;
    options.minsnr = settings.minsnr;
    options.minseparation = settings.minseparation;
    options.baselinewidth = settings.baselinewidth;
    options.windowmin = settings.windowmin;
    // A windowmax of 0 or less sets no upper limit and leaves the default of PeakOptions in place;
    // runspectrapeaks reads the setting the same way for `longest`.
    if (settings.windowmax > 0) options.windowmax = settings.windowmax;
    return options;
}

FrameLoop spectraframes(const Settings& settings) {
    return visitedframes(settings, readspectra(settings.path(settings.spectraname)));
}

SpectraPeaks runspectrapeaks(const Settings& settings, int threads) {
    Spectra spectra = readspectra(settings.path(settings.spectraname));
    const FrameLoop loop = visitedframes(settings, spectra);
    // Checked before the search, so an empty selection gets its own message instead of the one
    // about no peak standing out.
    if (loop.passes == 0)
        throw InputOutputError(spectra.source,
                               "the frame selection holds none of its frames, which end with frame " +
                                   std::to_string(loop.last));
    std::set<int> numbers;
    // Gathers the frame numbers the loop will visit, so the frames searched are exactly those of
    // the spectra that the run uses.
    for (int pass = 0; pass < loop.passes; ++pass) numbers.insert(loop.frame(pass));
    std::erase_if(spectra.frames, [&](const Spectra::Frame& frame) { return !numbers.count(frame.number); });

    PeakList found = findpeaks(spectra, peakoptions(settings), threads);
    if (found.frame.empty())
        throw InputOutputError(spectra.source, "no peak stands out by " + shown(settings.minsnr) +
                                                   " noise standard deviations in the " +
                                                   std::to_string(spectra.frames.size()) +
                                                   " frames searched");
    found.source = resultsnames(settings).foundpeaks;
    found.line.resize(found.frame.size());
    for (std::size_t i = 0; i < found.line.size(); ++i) found.line[i] = static_cast<int>(i) + 2;
    found.lastframe = loop.last;
    // The range the spectra may hold peaks in: their wavelengths within the window.
    wp shortest = std::numeric_limits<wp>::infinity(), longest = 0;
    // Goes over all axes, whichever frames were kept above. The starting values, infinity and 0,
    // give way to the first positive finite wavelength.
    for (const std::vector<wp>& axis : spectra.axes)
        for (wp wavelength : axis)
            shortest = std::min(shortest, wavelength), longest = std::max(longest, wavelength);
    found.shortest = std::max(shortest, settings.windowmin);
    // With axes from 350 to 900 and a window from 400 to 700, the span becomes 400 to 700; with
    // windowmax 0 it becomes 400 to 900.
    found.longest = settings.windowmax > 0 ? std::min(longest, settings.windowmax) : longest;
    return {std::move(found), spectra.frames.size()};
}

void writefoundpeaks(const RunPlan& run, std::ostream& out) {
    // The file is written before the notice, so the line saying "wrote" is not printed if the
    // writing throws.
    writecsvpeaklist(run.foundpeaks, run.results.foundpeaks);
    notice(out, foundline(run.foundpeaks, run.framessearched, run.results.foundpeaks));
    checkconsole(out);
}

// Exceptions of the three kinds caught below become exit statuses with a message on `err`; others
// pass to the caller.
int runpeaks(const PeaksRequest& request, std::ostream& out, std::ostream& err) {
    try {
        const auto [peaks, frames] = findspectrapeaks(request);
        if (!request.output) {
            // Without an output file, `out` carries the list alone, with no summary line, so that
            // it can be piped as plain CSV.
            out << csvpeaklist(peaks) << std::flush;
        } else {
            writecsvpeaklist(peaks, *request.output);
            out << foundline(peaks, frames, *request.output) << "\n" << std::flush;
        }
        // Comes after the flush, when buffered output has been handed on and a failure can show in
        // the stream. Being inside the try, an InputOutputError thrown here ends in status 2.
        checkconsole(out);
        return 0;
    } catch (const InputOutputError& error) {
        err << error.what() << "\n";
        return 2;
    } catch (const MemoryError& error) {
        err << "velmora: out of memory: " << error.what() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        err << "velmora: out of memory\n";
        return 1;
    }
}

} // namespace velmora
