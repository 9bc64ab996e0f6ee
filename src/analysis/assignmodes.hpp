// The mode assignment search of one frame: a grid over radius, relative RI m0 and linear dispersion
// m1, scored by the squared distances between the observed size parameters and the nearest modes
// predicted from the mode table.
#pragma once

#include "core/grid.hpp"
#include "core/modes.hpp"
#include "core/modetable.hpp"
#include "working_precision/working_precision.hpp"

#include <array>
#include <cstddef>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace velmora {

// The grid of trial spheres: the radius axis, the RI axis of m0 (its point i read at table RI point
// m = mlow + i - 1) and the dispersion axis of m1. Only the count, step and min of an axis are read.
struct SearchGrid {
    Axis radius, ri, dispersion;
    int mlow = 1;
};

// Searches the grid
//   radius  crad = radius.at(r),            r = 1 .. radius.count
//   RI      m0   = ri.at(m - mlow + 1),     table RI point m = mlow .. mlow + ri.count - 1
//   disp.   m1   = dispersion.at(d),        d = 1 .. dispersion.count
// with v0t = midpoint(v0, vexp, cmodes). At each grid point peak i is given the mode (n, l, t) of
// modes, over l = minl .. maxl, n = minn[l - minl] .. maxn[l - minl], t = 0, 1, that minimises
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
// The result is, bit for bit, that of scanning every mode for every peak at every grid point; the
// search runs as ModeSearch below describes, one RI point after the other.
//
// The table must hold the points mlow .. mlow + ri.count - 1 and the mode numbers of every l; vexp
// and modeset must have at least cmodes elements and p at least two (InternalError otherwise).
bool assignmodes(int cmodes, std::span<const wp> vexp, wp v0, const ModeTable& modetable,
                 const ModeRanges& modes, const SearchGrid& grid, std::span<wp> p,
                 std::span<ModeAssignment> modeset);

// The best grid point of part of a search: its score and its grid indices r, m (table RI point) and d.
// found is false while no point has a score below the largest double.
struct GridBest {
    bool found = false;
    wp score = std::numeric_limits<wp>::max();
    int r = 0, m = 0, d = 0;
};

// The better of two partial results in the tie order of the whole search: the lower score, then the
// smaller r, then m, then d; a result without a point loses. The merge is commutative and
// associative, so partial results may be merged in any grouping and order.
GridBest mergebest(const GridBest& a, const GridBest& b);

// Scratch arrays of ModeSearch::searchpoint, reused from one call to the next. One thread needs one.
class SearchWork {
  private:
    friend class ModeSearch;
    struct Window {
        std::size_t ia, ib; // the sorted modes ia .. ib - 1 can predict within a peak's span
        wp bound;           // a bound on the dispersion term and the rounding
    };
    struct Segment {
        int first;   // first radius index of the run
        wp position; // the prediction nearest to its size parameters
    };
    std::vector<std::pair<wp, std::size_t>> sorted; // (position, mode) by position, non-finite last
    std::vector<wp> tabx, tabq;                     // position and slope of the finite modes, sorted
    wp xmax = 0, qmax = 0;                          // their largest magnitudes
    std::vector<Window> windows;                    // per peak
    std::vector<wp> positions;                      // the predictions of one peak, sorted
    std::vector<Segment> segments;                  // the runs of radii of one peak
    std::vector<wp> score;                          // the scores of a block of radii
};

// The search of one frame, taken apart so that the RI points can be searched in any order (or at
// the same time, each thread with its own SearchWork) and the partial results merged by mergebest:
//
//   const ModeSearch search(vexp.first(cmodes), v0, modetable, modes, grid);
//   GridBest best;
//   SearchWork work;
//   for (int m = search.firstpoint(); m <= search.lastpoint(); ++m)
//       best = mergebest(best, search.searchpoint(m, work, best));
//   search.assign(best, p, modeset);
//
// gives what assignmodes gives, whatever the order of m. vexp holds the frame's peaks (cmodes of
// them). The constructor does what all RI points share: the reference wavenumber, the modes in loop
// order and, per peak, the observed size parameters over the radius grid; it throws
// InternalError when the RI points or the modes lie beyond the table. The object is read-only
// afterwards; vexp and modetable must outlive it.
//
// Method of searchpoint. For one RI point the finite modes are sorted by tabulated position once.
// For each dispersion value, block of radii and peak, the predictions that can be nearest at one of
// the radii are gathered: those within the span of the peak's size parameters there, found among
// the sorted modes with a safe bound on the dispersion term, and the nearest one outside the span
// on either side. Rounding is monotonic, so at a given radius the smallest computed distance belongs
// to one of the two predictions that enclose the size parameter; and since the size parameter
// 2 pi crad vexp grows linearly with the radius, the nearest prediction changes only at crossovers,
// the first radius at which the size parameter is as near to the next prediction up as to the one
// below. Each crossover is estimated from the linear relation and then settled by comparing the
// distances as computed, so the runs of radii between crossovers are exact. Over each run the
// squared distance to its prediction is added into the scores of the block by a branch-free loop,
// peak after peak, which sums every score in peak order from 0 as the plain loop does. Partial
// scores only grow, so the radii at the ends of the block whose partial score is already above the
// best score known (from this RI point or from known) are dropped before the next peak. A peak
// whose size parameters do not grow with the radius (a negative step or wavenumber, or values that
// are not finite) finds the enclosing pair at each radius by bisection instead.
class ModeSearch {
  public:
    ModeSearch(std::span<const wp> vexp, wp v0, const ModeTable& modetable, const ModeRanges& modes,
               const SearchGrid& grid);

    int firstpoint() const { return grid_.mlow; }
    int lastpoint() const { return grid_.mlow + grid_.ri.count - 1; }

    // The best grid point with table RI point m (firstpoint() <= m <= lastpoint()) among those that
    // can beat known, a result found elsewhere (by default none): points whose score is above
    // known.score may be skipped, so the result is exact once merged with known.
    GridBest searchpoint(int m, SearchWork& work, const GridBest& known = {}) const;

    // The score of every radius at RI point m and dispersion index d (1 .. ndis), as searchpoint
    // computes them but with none dropped; for tests and diagnostics.
    std::vector<wp> radiusscores(int m, int d, SearchWork& work) const;

    // When best.found, writes the assignment of the best point (found by the scan over all modes in
    // loop order, which settles its ties) to modeset and its radius, m0 and (when p has more than
    // two elements) m1 to p. Returns best.found; otherwise nothing is written.
    bool assign(const GridBest& best, std::span<wp> p, std::span<ModeAssignment> modeset) const;

  private:
    struct Peak {
        // The span of the finite observed size parameters (low > high if there is none).
        wp low = std::numeric_limits<wp>::infinity(), high = -std::numeric_limits<wp>::infinity();
        bool monotonic = false; // finite and non-decreasing over the radius grid
        wp slope = 0;           // r - 1 is about (xexp - low) * slope (the crossover estimate)
    };
    wp xexp(std::size_t i, int r) const { return scale_[static_cast<std::size_t>(r - 1)] * vexp_[i]; }
    void gathermodes(int m, SearchWork& work) const;
    void modewindow(std::size_t i, SearchWork& work) const;
    void nearpredictions(std::size_t i, wp m1exp, wp low, wp high, SearchWork& work) const;
    int crossover(std::size_t i, wp below, wp above, int lo, int hi) const;
    void segmentpeak(std::size_t i, int lo, int hi, SearchWork& work) const;
    void addpeakscores(std::size_t i, int r0, int lo, int hi, SearchWork& work) const;
    void preparepoint(int m, SearchWork& work) const;
    std::pair<int, int> scoreblock(wp m1, int r0, int r1, wp bound, SearchWork& work) const;

    std::span<const wp> vexp_;
    const ModeTable& modetable_;
    SearchGrid grid_;
    wp v0t_ = 0;
    std::vector<ModeAssignment> modes_; // in loop order
    std::vector<std::size_t> place_;    // offset of each mode's position within an RI point
    std::vector<wp> scale_;             // 2 pi crad for r = 1 .. radius.count
    std::vector<Peak> peaks_;
};

} // namespace velmora
