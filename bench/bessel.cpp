// Time per call of cbesj and cbesh as the Newton refinement of a resonance position calls them: five
// orders from n - 1.5, J at m z and H(1) at z, z a typical resonance position just below the real
// axis (first-order TE mode of a sphere with relative index 1.33). Target: under 5 us for the pair.
#include "complexbessel/complexbessel.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using velmora::complexbessel::cbesh;
using velmora::complexbessel::cbesj;
using velmora::complexbessel::cplx;

constexpr double relindex = 1.33;

// The first-order resonance of mode number n from the leading terms of its asymptotic expansion.
cplx resonance(int n) {
    const double nu = n + 0.5;
    const double x = (nu + 1.8557571 * std::cbrt(nu) - 1.0 / std::sqrt(relindex * relindex - 1.0)) / relindex;
    return cplx(x, -1e-8);
}

void pair(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const cplx z = resonance(n);
    const double fnu = n - 1.5;
    cplx cy[5];
    int nz = 0, ierr = 0;
    for (auto _ : state) {
        cbesj(relindex * z, fnu, 1, 5, cy, nz, ierr);
        benchmark::DoNotOptimize(cy);
        cbesh(z, fnu, 1, 1, 5, cy, nz, ierr);
        benchmark::DoNotOptimize(cy);
    }
}

void besselj(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const cplx mz = relindex * resonance(n);
    cplx cy[5];
    int nz = 0, ierr = 0;
    for (auto _ : state) {
        cbesj(mz, n - 1.5, 1, 5, cy, nz, ierr);
        benchmark::DoNotOptimize(cy);
    }
}

void hankel(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const cplx z = resonance(n);
    cplx cy[5];
    int nz = 0, ierr = 0;
    for (auto _ : state) {
        cbesh(z, n - 1.5, 1, 1, 5, cy, nz, ierr);
        benchmark::DoNotOptimize(cy);
    }
}

} // namespace

BENCHMARK(pair)->Arg(20)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(besselj)->Arg(20)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(hankel)->Arg(20)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);
