// A velmora run on the bundled example (examples/droplet: 30 frames of about 20 peaks, a 101 x 11 x 9
// search grid, mode orders 1 and 2): start-up with the mode table built and with it loaded from
// "mode-table.dat", and the frame loop split into its three stages, each reported in frames per
// second.
#include "velmora/run.hpp"
#include "analysis/assignmodes.hpp"
#include "analysis/identifyparameters.hpp"
#include "readandwrite/results.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace velmora;

// A private copy of the example as the working directory, with "advanced.in" set to use the
// mode-table file in mode jsw (0 builds the table without storing it).
class ExampleDirectory {
  public:
    explicit ExampleDirectory(int jsw) {
        std::random_device seed;
        path_ = fs::temp_directory_path() /
                ("velmora-bench-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
        fs::create_directories(path_);
        const fs::path example = fs::path(VELMORA_SOURCE_DIR) / "examples" / "droplet";
        for (const char* name : {"parameters.in", "advanced.in", "peaks.txt"})
            fs::copy_file(example / name, path_ / name);
        previous_ = fs::current_path();
        fs::current_path(path_);
        setjsw(jsw);
    }

    // Rewrites the mode-table line "jsw, 595, 655" of advanced.in.
    static void setjsw(int jsw) {
        std::ifstream in("advanced.in");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text[text.find(", 595, 655") - 1] = static_cast<char>('0' + jsw);
        std::ofstream("advanced.in") << text;
    }
    ~ExampleDirectory() {
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }

  private:
    fs::path path_, previous_;
};

// The set-up of a run as the frame loop finds it.
struct PreparedRun {
    AiryZeros airy{};
    RunParameters run;
    SearchSetup setup;
    std::ostringstream console;

    PreparedRun() {
        configure(airy, run, console);
        setup = setupsearch(airy, run, console);
    }

    // The frames of the peak list with their peaks, ready for the search.
    std::vector<FrameState> frames() const {
        std::vector<FrameState> all;
        for (int f = 1; f <= setup.peaks.nframes; ++f) {
            FrameState frame;
            frame.cframe = f;
            frame.cmodes = setup.peaks.nmodes[f - 1].count;
            frame.sposn = setup.peaks.nmodes[f - 1].start;
            const auto first = setup.peaks.obsmodes.begin() + (frame.sposn - 1);
            frame.vexp.assign(first, first + frame.cmodes);
            frame.modeset.assign(frame.cmodes, ModeAssignment{0, 0, 0});
            all.push_back(std::move(frame));
        }
        return all;
    }
};

void StartUpTableBuilt(benchmark::State& state) {
    ExampleDirectory directory(0);
    for (auto _ : state) {
        PreparedRun prepared;
        benchmark::DoNotOptimize(prepared.setup.modetable->elements().data());
    }
}
BENCHMARK(StartUpTableBuilt)->Unit(benchmark::kMillisecond);

void StartUpTableLoaded(benchmark::State& state) {
    ExampleDirectory directory(1);
    { PreparedRun store; } // writes mode-table.dat
    ExampleDirectory::setjsw(2);
    for (auto _ : state) {
        PreparedRun prepared;
        benchmark::DoNotOptimize(prepared.setup.modetable->elements().data());
    }
}
BENCHMARK(StartUpTableLoaded)->Unit(benchmark::kMillisecond);

// Frames per second of each stage: the item count is the number of frames processed.
void FrameSearch(benchmark::State& state) {
    ExampleDirectory directory(0);
    PreparedRun prepared;
    std::vector<FrameState> frames = prepared.frames();
    for (auto _ : state)
        for (FrameState& frame : frames)
            benchmark::DoNotOptimize(assignframe(prepared.run, prepared.setup, frame));
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(frames.size()));
}
BENCHMARK(FrameSearch)->Unit(benchmark::kMillisecond);

void FrameFit(benchmark::State& state) {
    ExampleDirectory directory(0);
    PreparedRun prepared;
    std::vector<FrameState> frames = prepared.frames();
    std::vector<std::vector<wp>> start;
    for (FrameState& frame : frames) {
        assignframe(prepared.run, prepared.setup, frame);
        start.push_back(prepared.setup.p);
    }
    const RunParameters& run = prepared.run;
    for (auto _ : state)
        for (std::size_t i = 0; i < frames.size(); ++i) {
            std::vector<wp> p = start[i];
            identifyparameters(frames[i].vexp, run.v0, frames[i].cmodes, run.iri, frames[i].modeset, run.k, p,
                               prepared.airy, run.fcau);
            benchmark::DoNotOptimize(p.data());
        }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(frames.size()));
}
BENCHMARK(FrameFit)->Unit(benchmark::kMillisecond);

void FrameWrite(benchmark::State& state) {
    ExampleDirectory directory(0);
    PreparedRun prepared;
    std::vector<FrameState> frames = prepared.frames();
    std::vector<std::vector<wp>> fitted;
    const RunParameters& run = prepared.run;
    for (FrameState& frame : frames) {
        assignframe(prepared.run, prepared.setup, frame);
        identifyparameters(frame.vexp, run.v0, frame.cmodes, run.iri, frame.modeset, run.k, prepared.setup.p,
                           prepared.airy, run.fcau);
        fitted.push_back(prepared.setup.p);
    }
    for (auto _ : state) {
        state.PauseTiming();
        writeheaders(run.outputname, run.altoutputname, run.k, run.minl, run.maxl,
                     std::span<const int>(prepared.setup.minn).subspan(run.minl),
                     std::span<const int>(prepared.setup.maxn).subspan(run.minl), run.medri, run.ks);
        std::vector<FrameState> copies = frames;
        state.ResumeTiming();
        for (std::size_t i = 0; i < copies.size(); ++i)
            writeoutput(run.outputname, run.altoutputname, copies[i].cframe, copies[i].cmodes, fitted[i],
                        run.k, copies[i].modeset, copies[i].vexp, prepared.airy, run.v0, run.fcau, run.medri,
                        run.ks);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(frames.size()));
}
BENCHMARK(FrameWrite)->Unit(benchmark::kMillisecond);

// The whole program on the example, console output discarded.
void WholeRun(benchmark::State& state) {
    ExampleDirectory directory(0);
    for (auto _ : state) {
        std::ostringstream out, err;
        benchmark::DoNotOptimize(runvelmora(out, err));
    }
    state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(WholeRun)->Unit(benchmark::kMillisecond);

} // namespace
