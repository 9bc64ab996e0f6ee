#include "run/buildmodetable.hpp"

#include "core/numbers.hpp"
#include "resonances/mieres.hpp"
#include "run/signals.hpp"

namespace velmora {

void buildmodetable(ModeTable& modetable, wp minri, wp iri, const ModeRanges& modes, const AiryZeros& airy,
                    int threads, std::ostream& console) {
    notice(console, "Constructing table of modes.");
    console.flush();
    const int nri = modetable.nri();
    const int orders = modes.maxl - modes.minl + 1;
    // Pass 1: one task per RI point and mode order, from the most costly (the first orders hold the
    // most mode numbers) on.
    const long long tasks = orders > 0 ? static_cast<long long>(nri + 2) * orders : 0;
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
    for (long long task = 0; task < tasks; ++task) {
        if (interruption() != 0) continue; // the run ends before any result is written
        const int m = static_cast<int>(task / orders);
        const int l = modes.minl + static_cast<int>(task % orders);
        const wp cri = static_cast<wp>(m - 1) * iri + minri;
        for (int n = modes.lowest(l); n <= modes.highest(l); ++n)
            for (int t = 0; t <= 1; ++t) modetable(m, n, l, t, 1) = mieres(n, airy[l], cri, t).real();
    }
    // Pass 2, once every position is there.
#pragma omp parallel for schedule(static) num_threads(threads)
    for (int m = 1; m <= nri; ++m) {
        const wp cri = static_cast<wp>(m - 1) * iri + minri;
        for (int l = modes.minl; l <= modes.maxl; ++l)
            for (int n = modes.lowest(l); n <= modes.highest(l); ++n)
                for (int t = 0; t <= 1; ++t) {
                    const wp slope =
                        (modetable(m + 1, n, l, t, 1) - modetable(m - 1, n, l, t, 1)) / (iri + iri);
                    modetable(m, n, l, t, 2) = slope;
                    modetable(m, n, l, t, 3) = modetable(m, n, l, t, 1) - cri * slope;
                }
    }
    notice(console, "Table of modes is built.");
    console.flush();
}

} // namespace velmora
