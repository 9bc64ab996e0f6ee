// The cost of the Python binding: velmora.resonance on 1e5 points, called from an embedded
// interpreter, against the same loop of resonance positions in C++ over the same points. The difference
// per point is the binding's overhead (broadcasting, type conversion, the result array); the two
// figures come from one run, side by side; the call also on every core (threads=None).
#include "resonances/spheremodel.hpp"

#include <benchmark/benchmark.h>
#include <pybind11/embed.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <complex>
#include <vector>

namespace {

namespace py = pybind11;
using namespace velmora;

constexpr int points = 100000;

// A mix of modes: mode numbers 50..149, orders 1..3, both polarizations, relative RIs 1.1..1.6.
struct Points {
    std::vector<long long> n, l, t;
    std::vector<double> m;
    Points() {
        for (int k = 0; k < points; ++k) {
            n.push_back(50 + k % 100);
            l.push_back(1 + k % 3);
            t.push_back((k / 3) % 2);
            m.push_back(1.1 + 0.5 * (k % 101) / 100.0);
        }
    }
};

const Points& mix() {
    static const Points p;
    return p;
}

void BM_ResonanceLoopCpp(benchmark::State& state) {
    const Points& p = mix();
    const DielectricSphere model;
    std::vector<std::complex<double>> out(points);
    for (auto _ : state) {
        for (int k = 0; k < points; ++k)
            out[static_cast<std::size_t>(k)] = model.resonance(
                {static_cast<int>(p.n[k]), static_cast<int>(p.l[k]), static_cast<int>(p.t[k])}, p.m[k]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_ResonanceLoopCpp)->Unit(benchmark::kMillisecond);

// The package's call as a user writes it: arrays of mode numbers, orders, RIs and "TE"/"TM" texts.
void BM_ResonancePython(benchmark::State& state) {
    static py::scoped_interpreter interpreter;
    py::module_::import("sys").attr("path").attr("insert")(0, VELMORA_PYTHON_PATH);
    const py::module_ velmora = py::module_::import("velmora");
    const Points& p = mix();
    const py::object numpy = py::module_::import("numpy");
    const auto array = [&](const auto& values) { return numpy.attr("array")(py::cast(values)); };
    const py::object n = array(p.n), l = array(p.l), m = array(p.m);
    py::list names;
    for (long long t : p.t) names.append(t == 0 ? "TE" : "TM");
    const py::object pol = numpy.attr("array")(names);
    const py::object resonance = velmora.attr("resonance");
    // 1 thread, or every core (0: threads=None).
    const py::object threads = state.range(0) > 0 ? py::cast(state.range(0)) : py::none();
    for (auto _ : state) {
        py::object z = resonance(n, l, m, pol, py::arg("threads") = threads);
        benchmark::DoNotOptimize(z.ptr());
    }
    state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_ResonancePython)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
