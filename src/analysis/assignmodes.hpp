// The mode assignment search of one frame: a grid over radius, relative RI m0 and linear dispersion
// m1, scored by the squared distances between the observed size parameters and the nearest modes
// predicted from the mode table.
#pragma once

#include "core/modes.hpp"
#include "core/modetable.hpp"
#include "working_precision/working_precision.hpp"

#include <array>
#include <span>

namespace velmora {

// Searches the grid
//   radius  crad = (r - 1) * irad + minrad,     r = 1 .. nrad
//   RI      m0   = (m - mlow) * iri + minri,    table RI point m = mlow .. mlow + nri - 1
//   disp.   m1   = (d - 1) * idis + mindis,     d = 1 .. ndis
// with v0t = midpoint(v0, vexp, cmodes). At each grid point peak i is given the mode (n, l, t),
// over l = minl .. maxl, n = minn[l - minl] .. maxn[l - minl], t = 0, 1, that minimises
//   | (2 pi crad) * vexp[i] - ((vexp[i] - v0t) * m1 * q + x) |
// where x and q are the tabulated position and slope of the mode at point m; the grid point is
// scored by the sum of the squared distances in peak order. The best point writes every row of
// modeset (cmodes rows) and p[0] = crad, p[1] = m0 and, when p has more than two elements, p[2] = m1.
//
// Ties go to the first in the order of the loops above: per peak the lowest l, then the lowest n,
// then TE; among grid points the smallest radius, then RI, then dispersion. A distance that is NaN,
// infinite or not below the largest double never counts, and neither does a score that is not below
// it. Returns true when some grid point had such a finite score; otherwise (also for an empty grid)
// modeset and p are left untouched.
//
// The result is, bit for bit, that of scanning every mode for every peak at every grid point, but
// found faster: for each RI point, dispersion value and peak, the predicted positions that can be
// nearest to the peak at some radius (found with a safe bound on the dispersion term among the modes
// sorted by tabulated position) are sorted once, and the nearest one to each observed size
// parameter is found by a walk that follows the radius. Only the best point's assignment is found
// by the full scan, which also settles its ties.
//
// The table must hold the points mlow .. mlow + nri - 1 and the mode numbers of every l.
bool assignmodes(int cmodes, int minl, int maxl, std::span<const int> minn, std::span<const int> maxn,
                 std::span<const wp> vexp, wp v0, const ModeTable& modetable, std::span<wp> p, int nrad,
                 wp irad, wp minrad, int nri, wp iri, wp minri, int ndis, wp idis, wp mindis,
                 std::span<ModeAssignment> modeset, int mlow);

} // namespace velmora
