// Finding and fitting the peaks of one 5000-pixel frame with 30 lines (bench/data/peaks-frame.txt, made
// by bench/peaks_vs_scipy.py, which times scipy's find_peaks and curve_fit on the same frame), on one
// core; 64 such frames on 1 thread and on every core the process may use, whose peaks are the same;
// and the Faddeeva function of the Voigt profile in each of its methods, the points spread along x at
// a fixed y as a line's pixels are.
#include "core/threads.hpp"
#include "spectra/faddeeva.hpp"
#include "spectra/findpeaks.hpp"
#include "spectra/spectra.hpp"

#include <benchmark/benchmark.h>

#include <complex>
#include <string>
#include <vector>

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

// Arguments: the range of x and y, in hundredths.
void Faddeeva(benchmark::State& state) {
    const double from = static_cast<double>(state.range(0)) / 100,
                 to = static_cast<double>(state.range(1)) / 100;
    const double y = static_cast<double>(state.range(2)) / 100;
    std::vector<std::complex<double>> z(1000);
    for (std::size_t i = 0; i < z.size(); ++i)
        z[i] = {from + (to - from) * static_cast<double>(i) / 999.0, y};
    for (auto _ : state)
        for (const std::complex<double>& point : z) benchmark::DoNotOptimize(faddeeva(point));
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(z.size()));
}
// Weideman's core; the quadratures of 16, 8 and 4 points; 8 points with exp(-z^2) near the real axis.
BENCHMARK(Faddeeva)
    ->Args({0, 400, 100})
    ->Args({660, 790, 50})
    ->Args({1510, 2900, 300})
    ->Args({10100, 20000, 300})
    ->Args({660, 760, 1});

} // namespace
