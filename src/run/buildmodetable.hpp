// Filling the mode table from the particle model: the peak position of every searched mode at every
// point of the relative-RI grid, then the slope of each position with respect to the RI and the
// intercept of its tangent line.
#pragma once

#include "core/grid.hpp"
#include "core/modes.hpp"
#include "core/modetable.hpp"
#include "resonances/spheremodel.hpp"
#include "working_precision/working_precision.hpp"

#include <functional>
#include <ostream>

namespace velmora {

// Told the share of a build that is done, from 0 to 1: a few times a second at most while the
// build runs (from one thread at a time), and once with 1 when the work is done, before the
// closing notice, so that a progress line can be cleared in time.
using BuildProgress = std::function<void(double share)>;

// Fills `modetable` (created zero-filled for nri = ri.count, the mode orders of `modes` and the union
// of their mode-number ranges) for the RI grid cri = ri.at(m) = (m - 1)*iri + minri. Pass 1 stores the
// model's peak(n, l, t) at cri as component 1 at every point m = 0 .. nri+1, for each mode order l,
// n = minn(l) .. maxn(l) and t = 0, 1 (RI point outermost, polarization innermost). Pass 2 stores,
// at the points 1 .. nri, the central-difference slope (component 2) and the tangent intercept
// position - cri*slope (component 3). Whatever the model returns is stored. Prints "Constructing table
// of modes." before and "Table of modes is built." after, each as one CR LF line on `console`.
// `progress`, when given, follows the positions of pass 1 (pass 2 is arithmetic alone). An interrupt
// (see signals.hpp) ends the build after pass 1, without pass 2 and without the closing notice, the
// table left part-filled; returns whether the table was built whole. `poll`, when given, is called
// between the tasks of pass 1 that the calling thread takes, and may throw to end the build (a
// Python caller's Ctrl-C): the exception is rethrown once the threads have left their tasks.
bool buildmodetable(ModeTable& modetable, const SphereModel& model, const Axis& ri, const ModeRanges& modes,
                    int threads, std::ostream& console, const BuildProgress& progress = {},
                    const std::function<void()>& poll = {});

} // namespace velmora
