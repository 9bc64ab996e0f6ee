// Throughput of the text rules on the mode-table file's traffic: rendering reals into their
// untrimmed field and reading such lines back.
#include "readandwrite/freeform.hpp"
#include "readandwrite/valuereader.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<double> samplevalues(std::size_t count) {
    std::mt19937_64 generator(7);
    std::uniform_real_distribution<double> position(5.0, 400.0);
    std::vector<double> values(count);
    for (double& value : values) value = position(generator);
    return values;
}

void BM_untrimmedfield(benchmark::State& state) {
    const std::vector<double> values = samplevalues(4096);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmora::FreeFormRecord().field(values[i++ & 4095]).line());
    }
    state.SetItemsProcessed(static_cast<long>(state.iterations()));
}
BENCHMARK(BM_untrimmedfield);

// One pass over a file of 120 800 lines, the size of a table with 200 modes and 100 RI points.
void BM_readmodetablefile(benchmark::State& state) {
    const std::size_t lines = 120800;
    const std::vector<double> values = samplevalues(lines);
    const std::string name =
        (std::filesystem::temp_directory_path() / "velmora-bench-mode-table.dat").string();
    {
        velmora::RecordFile file(name, velmora::RecordFile::Mode::create);
        for (double value : values) file.write(velmora::FreeFormRecord().field(value));
        file.close();
    }
    for (auto _ : state) {
        velmora::ValueReader in(name);
        double sum = 0;
        for (std::size_t i = 0; i < lines; ++i) {
            in.begingroup();
            sum += in.readreal("value");
        }
        benchmark::DoNotOptimize(sum);
    }
    std::remove(name.c_str());
    state.SetItemsProcessed(static_cast<long>(state.iterations() * lines));
}
BENCHMARK(BM_readmodetablefile)->Unit(benchmark::kMillisecond);

} // namespace
