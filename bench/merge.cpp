// Joining the pieces of a run: the time of velmora merge for 250 to 4000 pieces of one frame each,
// which grows with the number of pieces, not with its square (the fit of the counters below).
#include "run/merge.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// `count` pieces of one fitted frame each, in a folder of their own, as velmora run writes them.
std::vector<std::string> pieces(const fs::path& folder, int count) {
    fs::create_directories(folder);
    const std::string run = "velmora results\nformat 1\nprogram 0\nsettings sha256 " + std::string(64, 'a') +
                            "\npeak_list sha256 " + std::string(64, 'b') + "\n";
    std::vector<std::string> bases;
    for (int f = 1; f <= count; ++f) {
        const std::string n = std::to_string(f), base = (folder / ("piece-" + n)).string();
        write(base + ".txt", " Header\r\n\r\n Frame:\t" + n +
                                 "\r\n Parameters\r\n 5010.1\t1.33\r\n\r\n Mean error squared\t0\r\n\r\n");
        write(base + "-IndexAndRadius.txt", " Frame\tRadius\r\n " + n + "\t5010.1\t\r\n");
        write(base + "-frames.csv", "frame,status,peaks,peaks_left_out\n" + n + ",ok,2,0\n");
        write(base + "-peaks.csv", "frame,n,l\n" + n + ",63,1\n" + n + ",57,2\n");
        write(base + "-run.info", run);
        bases.push_back(base);
    }
    return bases;
}

void BM_merge(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("velmora-bench-merge-" + std::to_string(::getpid()));
    const std::vector<std::string> bases = pieces(folder, static_cast<int>(state.range(0)));
    const std::string out = (folder / "joined").string();
    for (auto _ : state) benchmark::DoNotOptimize(velmora::mergeresults(out, bases).frames);
    fs::remove_all(folder);
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(static_cast<long>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_merge)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
