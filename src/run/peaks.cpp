#include "run/peaks.hpp"

#include "core/errors.hpp"
#include "readandwrite/peaklistcsv.hpp"
#include "run/driver.hpp"
#include "core/threads.hpp"

#include <new>
#include <set>
#include <utility>

namespace velmora {

void selectframes(Spectra& spectra, const FrameSelection& frames) {
    std::vector<Spectra::Frame> kept;
    for (Spectra::Frame& frame : spectra.frames) {
        const long long offset = static_cast<long long>(frame.number) - frames.first;
        if (offset >= 0 && (frames.last == -1 || frame.number <= frames.last) && offset % frames.step == 0)
            kept.push_back(std::move(frame));
    }
    spectra.frames = std::move(kept);
}

SpectraPeaks findspectrapeaks(const PeaksRequest& request) {
    const int threads = threadcount(request.threads);
    Spectra spectra = readspectra(request.spectra, request.names);
    if (request.frames) selectframes(spectra, *request.frames);
    return {findpeaks(spectra, request.options, threads), spectra.frames.size()};
}

int runpeaks(const PeaksRequest& request, std::ostream& out, std::ostream& err) {
    try {
        const auto [peaks, frames] = findspectrapeaks(request);
        if (!request.output) {
            out << csvpeaklist(peaks) << std::flush;
        } else {
            writecsvpeaklist(peaks, *request.output);
            const std::set<int> withpeaks(peaks.frame.begin(), peaks.frame.end());
            const std::size_t without = frames - withpeaks.size();
            out << "Found " << peaks.frame.size() << (peaks.frame.size() == 1 ? " peak" : " peaks") << " in "
                << frames << (frames == 1 ? " frame" : " frames")
                << (without > 0 ? " (" + std::to_string(without) + " without a peak)" : std::string())
                << "; wrote " << *request.output << ".\n"
                << std::flush;
        }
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
