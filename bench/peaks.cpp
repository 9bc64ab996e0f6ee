// Finding and fitting the peaks of one 5000-pixel frame with 30 lines (bench/data/peaks-frame.txt, made
// by bench/peaks_vs_scipy.py, which times scipy's find_peaks and curve_fit on the same frame), on one
// core; and 64 such frames on 1 thread and on every core the process may use, whose peaks are the same.
#include "core/threads.hpp"
#include "spectra/findpeaks.hpp"
#include "spectra/spectra.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace velmora;

const Spectra& frame() {
    static const Spectra spectra =
        readspectra(std::string(VELMORA_SOURCE_DIR) + "/bench/data/peaks-frame.txt");
    return spectra;
}

const Spectra& frames() {
    static const Spectra many = [] {
        Spectra s = frame();
        for (int f = 2; f <= 64; ++f) s.frames.push_back({f, 0, s.frames.front().intensity});
        return s;
    }();
    return many;
}

void OneFrameOneCore(benchmark::State& state) {
    const Spectra& s = frame();
    std::size_t peaks = 0;
    for (auto _ : state) {
        const std::vector<FoundPeak> found =
            findpeaks(s.wavelength(s.frames.front()), s.frames.front().intensity, {});
        peaks = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["peaks"] = static_cast<double>(peaks);
}
BENCHMARK(OneFrameOneCore)->Unit(benchmark::kMillisecond);

void SixtyFourFrames(benchmark::State& state) {
    const int threads = state.range(0) == 0 ? threadcount(0) : static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(findpeaks(frames(), PeakOptions{}, threads).frame.size());
    state.counters["threads"] = threads;
    state.counters["frames_per_second"] =
        benchmark::Counter(64, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(SixtyFourFrames)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
