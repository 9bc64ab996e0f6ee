// A sphere's mode table as a run builds it, for the benchmarks: the bounds of the mode numbers over
// the radius range and the RI grid, then the table of every mode on that grid.
#pragma once

#include "analysis/bounds.hpp"
#include "core/modetable.hpp"
#include "run/buildmodetable.hpp"

#include <sstream>
#include <vector>

namespace velmora::testing {

struct TableBuild {
    wp minrad, maxrad;
    wp minri, maxri;
    int nri;
    int lmax;
    std::vector<wp> vexp; // the observed wavenumbers' range, lowest and highest
};

inline ModeRanges tablemodes(const TableBuild& c, const SphereModel& model) {
    return bounds(model, c.minrad, c.maxrad, c.minri, c.maxri, 1, c.lmax, c.vexp, "bench");
}

inline ModeTable buildtable(const TableBuild& c, const ModeRanges& modes, const SphereModel& model,
                            int threads) {
    const auto [nlow, nhigh] = modes.span();
    ModeTable table(c.nri, 1, c.lmax, nlow, nhigh);
    std::ostringstream console;
    buildmodetable(table, model, gridaxis(c.minri, c.maxri, (c.maxri - c.minri) / (c.nri - 1)), modes,
                   threads, console);
    return table;
}

// The number of resonance positions the build computes: both polarizations of every mode at the grid's points
// and the two outer points.
inline long long tableentries(const TableBuild& c, const ModeRanges& modes) {
    return 2LL * modes.count() * (c.nri + 2);
}

} // namespace velmora::testing
