// A velmora run on the bundled example (examples/droplet: 30 frames of about 20 peaks, a 101 x 11 x 9
// search grid, mode orders 1 and 2): start-up with the mode table built and with it loaded from
// "mode-table.dat", the frame analysis with the parts of it that judge the result, and the writers,
// each reported in frames per second.
#include "analysis/confidence.hpp"
#include "analysis/frame.hpp"
#include "analysis/uncertainty.hpp"
#include "readandwrite/readinput.hpp"
#include "readandwrite/results.hpp"
#include "readandwrite/tables.hpp"
#include "run/driver.hpp"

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

// The run of the example in the working directory made ready for its frame loop, on one thread.
PreparedRun prepare() {
    std::ostringstream console;
    Preparation how;
    how.threads = 1;
    return preparerun(readinput(), how, console);
}

void StartUpTableBuilt(benchmark::State& state) {
    ExampleDirectory directory(0);
    for (auto _ : state) {
        const PreparedRun prepared = prepare();
        benchmark::DoNotOptimize(prepared.table.elements().data());
    }
}
BENCHMARK(StartUpTableBuilt)->Unit(benchmark::kMillisecond);

// Argument 1: the stored table with its description, checked by the digest; 0: a table of an earlier
// velmora, without its description, proven by its structure and a recomputed sample instead.
void StartUpTableLoaded(benchmark::State& state) {
    ExampleDirectory directory(1);
    prepare(); // writes mode-table.dat
    if (state.range(0) == 0) fs::remove("mode-table.dat.info");
    ExampleDirectory::setjsw(2);
    for (auto _ : state) {
        const PreparedRun prepared = prepare();
        benchmark::DoNotOptimize(prepared.table.elements().data());
    }
}
BENCHMARK(StartUpTableLoaded)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Frames per second of the analysis (assignment, fit and the results' values) and of the legacy
// writer's formatting: the item count is the number of frames processed.
void FrameAnalysis(benchmark::State& state) {
    ExampleDirectory directory(0);
    const PreparedRun prepared = prepare();
    for (auto _ : state)
        for (int f = 1; f <= prepared.plans.run.frames.last; ++f)
            benchmark::DoNotOptimize(
                analyseframe(prepared.plans.search, prepared.table, prepared.plans.search.peaks.of(f)));
    state.SetItemsProcessed(state.iterations() * prepared.plans.run.frames.last);
}
BENCHMARK(FrameAnalysis)->Unit(benchmark::kMillisecond);

void FrameWrite(benchmark::State& state) {
    ExampleDirectory directory(0);
    const PreparedRun prepared = prepare();
    std::vector<FrameResult> results;
    for (int f = 1; f <= prepared.plans.run.frames.last; ++f)
        results.push_back(
            analyseframe(prepared.plans.search, prepared.table, prepared.plans.search.peaks.of(f)));
    for (auto _ : state)
        for (const FrameResult& result : results) benchmark::DoNotOptimize(legacyrecords(result));
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(results.size()));
}
BENCHMARK(FrameWrite)->Unit(benchmark::kMillisecond);

// What a frame's trust costs, beside FrameAnalysis (which includes it): the assignment confidence,
// the uncertainties (from slopes of the exact positions, as the fit's final pass gives them) and the
// two tables' rows. Their sum against FrameAnalysis less that sum is the extra cost per frame.
struct TrustInputs {
    std::vector<FrameResult> results;
    std::vector<std::vector<ModeAssignment>> modes;
    std::vector<std::vector<wp>> positions, slopes;

    explicit TrustInputs(const PreparedRun& prepared) {
        const SearchPlan& plan = prepared.plans.search;
        for (int f = 1; f <= prepared.plans.run.frames.last; ++f) {
            const FrameResult& result =
                results.emplace_back(analyseframe(plan, prepared.table, plan.peaks.of(f)));
            auto& m = modes.emplace_back();
            auto& x = positions.emplace_back();
            auto& q = slopes.emplace_back();
            for (const PeakResult& peak : result.peaks) {
                m.push_back(peak.mode);
                x.push_back(peak.position.real());
                q.push_back(plan.model->slope(peak.mode, peak.relri, 1e-5 * peak.relri));
            }
        }
    }
};

void FrameConfidence(benchmark::State& state) {
    ExampleDirectory directory(0);
    const PreparedRun prepared = prepare();
    const TrustInputs inputs(prepared);
    for (auto _ : state)
        for (std::size_t i = 0; i < inputs.results.size(); ++i)
            benchmark::DoNotOptimize(
                assignmentconfidence(prepared.plans.search, prepared.table,
                                     prepared.plans.search.peaks.of(static_cast<int>(i) + 1).vexp,
                                     inputs.modes[i], inputs.results[i].p));
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(inputs.results.size()));
}
BENCHMARK(FrameConfidence)->Unit(benchmark::kMillisecond);

void FrameUncertainty(benchmark::State& state) {
    ExampleDirectory directory(0);
    const PreparedRun prepared = prepare();
    const TrustInputs inputs(prepared);
    const SearchPlan& plan = prepared.plans.search;
    for (auto _ : state)
        for (std::size_t i = 0; i < inputs.results.size(); ++i)
            benchmark::DoNotOptimize(fituncertainty(
                plan.peaks.of(static_cast<int>(i) + 1).vexp, inputs.results[i].midpointwavenumber, plan.rif,
                inputs.results[i].p, inputs.positions[i], inputs.slopes[i]));
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(inputs.results.size()));
}
BENCHMARK(FrameUncertainty)->Unit(benchmark::kMillisecond);

void FrameTables(benchmark::State& state) {
    ExampleDirectory directory(0);
    const PreparedRun prepared = prepare();
    const TrustInputs inputs(prepared);
    for (auto _ : state)
        for (const FrameResult& result : inputs.results) {
            benchmark::DoNotOptimize(framestablerow(result));
            benchmark::DoNotOptimize(peakstablerows(result));
        }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(inputs.results.size()));
}
BENCHMARK(FrameTables)->Unit(benchmark::kMillisecond);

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
