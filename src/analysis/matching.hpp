// One mode per peak: the one-to-one matching of a frame's peaks to the modes predicted for a sphere,
// for a frame whose search gave one mode to two peaks.
//
// The search gives every peak the mode nearest to it, so two peaks near one prediction (a spurious
// peak beside a mode's, a maximum of interference beside a resonance, two modes nearly coinciding
// that the grid point does not tell apart) can share a mode. The matching instead gives the peaks
// distinct modes, or none: the least total cost over all peaks, where a peak matched to a mode costs
// the square of its distance to the mode's prediction and a peak left without a mode costs a fixed
// `leaveout` (the square of three times the frame's noise), so that a peak far from every free
// prediction is left out rather than given a wrong mode.
#pragma once

#include "analysis/plan.hpp"
#include "analysis/tablefit.hpp"
#include "core/modes.hpp"
#include "working_precision/working_precision.hpp"

#include <span>
#include <vector>

namespace velmora {

// The least-cost assignment of rows to distinct columns, rows <= columns, by the Hungarian method
// with row and column potentials and shortest augmenting paths (O(rows^2 columns)); cost holds
// rows x columns values row by row. Returns the column of every row. Ties go to the lower column.
std::vector<int> leastcostassignment(std::span<const wp> cost, int rows, int columns);

// A one-to-one assignment of a frame's peaks: per peak its mode, or no mode (assigned false).
struct Matching {
    std::vector<ModeAssignment> modes;
    std::vector<bool> assigned;

    bool operator==(const Matching&) const = default;
};

// The matchings of the peaks vexp (medium-scale wavenumbers) at each of the spheres (radius, then the
// RI function's terms), each distinct matching once, in the spheres' order. A peak's candidates are
// the modes of every order and polarization within two mode numbers of the prediction nearest to
// it; its cost to a mode is the squared distance between its size parameter 2 pi R v and the mode's
// position at the relative RI the sphere's RI function gives at v (from the table), and `leaveout`
// leaves it without a mode; with `weights` (residualweights, one per peak) each squared distance is
// weighed by the square of its peak's weight. Spheres whose RI at some peak lies beyond the table's
// points are passed over.
std::vector<Matching> onetoonematchings(const SearchPlan& plan, const TableModel& model,
                                        std::span<const wp> vexp, std::span<const std::vector<wp>> spheres,
                                        wp leaveout, std::span<const wp> weights = {});

// The grid point of a search (radius, m0 and, for an RI function of degree 1 or more, m1) and its
// neighbours one grid step away on each axis of the plan, the grid point first.
std::vector<std::vector<wp>> gridneighbours(const SearchPlan& plan, std::span<const wp> gridpoint);

// Whether two peaks of the assignment share a mode (peaks without a mode passed over).
bool sharesmode(std::span<const ModeAssignment> modes, const std::vector<bool>& assigned = {});

} // namespace velmora
