// Assignment confidence of a frame: how clearly its assignment of modes to peaks beats the best
// different assignment that could explain the same peaks with a sphere inside the search ranges.
//
// Competitors. Starting from the frame's result, these assignments are refitted:
//   - each peak moved on its own to one of the two modes nearest to it that no other peak has; the
//     five best moves, ranked by their linearised sum of squares, are refitted;
//   - every mode number shifted by the same amount, -3 .. 3;
//   - with two or more mode orders, the mode numbers of one order shifted by -1 or 1;
//   - the peaks of one mode order and polarization, or all peaks, relabelled to the other
//     polarization, the neighbouring order or both, and with two orders the orders swapped (with or
//     without the polarization), each peak taking the mode of its new label nearest to it;
//   - each peak moved to the nearest prediction of every other mode order and polarization, and the
//     modes of two peaks neighbouring in size parameter swapped (the errors of a coarse grid): these
//     are judged first by their linearised sum of squares at the chosen fit and refitted only when
//     it comes within four thresholds (F below) of the noise of S0 or below the best competitor so
//     far.
// From each refit the search's own rule, every peak to its nearest mode of any order and
// polarization at the competitor's sphere, gives one more competitor, which carries relabellings
// that the transformations only start. An assignment with fewer distinct modes than the chosen one
// (a resonance makes one peak), or with a mode outside the mode table, is no competitor.
//
// Refits. Chosen and competitors are fitted alike by Gauss-Newton steps on the residuals
// 2 pi R v_j - x_j(m(v_j)) with the frame's RI function, the positions x_j and their slopes taken
// from the mode table by cubic interpolation over the four RI points around m(v_j) (the table holds
// exact positions at its points; the interpolation is good to a few 1e-10 in size parameter, far
// below any measured noise). A step that would take the radius beyond its range by more than a grid
// step, or the RI at some peak beyond the table's RI points, is shortened, so that a competitor
// whose best sphere lies outside the search ranges is judged on their border. A refit that cannot
// come below twice the best competitor's sum so far is given up. Each gives a residual sum of
// squares S.
//
// Margin. With S0 the chosen assignment's and S1 the best competitor's, N peaks and K = k + 2
// parameters, the noise variance is estimated as S0 / (N - K), and
//   margin = (S1 - S0) / (S0 / (N - K) * F),
// F the 99.9 % point of the F distribution with 1 and N - K degrees of freedom (10.8 for many
// degrees, 16.6 at 15, 167 at 3, 405000 at 1): the competitor's excess misfit in units of what noise
// alone makes with probability 0.001. A margin of 1 or more means every competitor is clearly worse;
// below 1 the assignment is ambiguous, and a negative margin means a competitor fits better. The
// margin is NaN (not available) with N <= K, and when the chosen assignment cannot be refitted from
// the mode table (a given mode outside it, a fitted radius more than a grid step beyond its range, a
// fitted RI beyond the table's points); infinite when no competitor exists or the chosen fit is
// exact.
//
// Limits: the competitors are the chosen assignment's neighbours. A wholly different sphere
// elsewhere in the search ranges (another minimum of the search's score) is not looked for.
#pragma once

#include "analysis/plan.hpp"
#include "analysis/widths.hpp"
#include "core/modes.hpp"
#include "core/modetable.hpp"
#include "working_precision/working_precision.hpp"

#include <limits>
#include <span>
#include <vector>

namespace velmora {

// What the judgement of an assignment found: the margin (NaN where not available), the residual sums
// of squares S0 of the chosen assignment and S1 of the best competitor (NaN where there is none),
// and that competitor with the sphere of its refit, empty when no competitor was refitted. A
// competitor with S1 < S0 fits the peaks better than the chosen assignment: the caller takes it.
struct Confidence {
    wp margin = std::numeric_limits<wp>::quiet_NaN();
    wp s0 = std::numeric_limits<wp>::quiet_NaN(), s1 = std::numeric_limits<wp>::quiet_NaN();
    std::vector<ModeAssignment> competitor;
    std::vector<wp> competitorp;

    bool betterfound() const { return !competitor.empty() && s1 < s0; }
};

// The judgement of the assignment modeset of a frame with medium-scale wavenumbers vexp, fitted
// (or, with the grid search alone, found) at p. The table must be the one of the plan. With
// `weights` (residualweights of the peaks) every sum of squares is weighted by them. With `widths`
// (the peaks' measured widths, judged at p) each assignment's misfit, the chosen one's and every
// competitor's, has its width term added (widths.hpp): S0 and S1 are then these sums, and the
// margin's noise scale stays the chosen assignment's residual sum of squares alone.
Confidence assignmentconfidence(const SearchPlan& plan, const ModeTable& table, std::span<const wp> vexp,
                                std::span<const ModeAssignment> modeset, std::span<const wp> p,
                                std::span<const wp> weights = {}, const WidthJudge* widths = nullptr);

// The 99.9 % point of the F distribution with 1 and dof degrees of freedom (dof >= 1).
wp ambiguitythreshold(int dof);

} // namespace velmora
