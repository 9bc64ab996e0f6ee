/*
 * Matches the peaks of a frame to modes so that no two peaks share one, at each of several trial
 * spheres. For a sphere, every peak collects candidate modes near its size parameter, the squared
 * distances fill a cost matrix with spare columns for leaving peaks out, and a least-cost
 * assignment picks the pairs. The spheres come from the caller, for instance a grid point and its
 * neighbours as built here, and equal matchings are returned once. Nothing is refitted: the
 * distances hold for each sphere as given.
 */
#include "analysis/matching.hpp"

#include "core/numbers.hpp"
#include "core/rifunction.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>

namespace velmora {

// Adds one row at a time along a shortest augmenting path, so earlier rows may change columns.
// With costs 1, 2 in the first row and 1, 5 in the second, row one first takes column 0, then
// yields it to row two and moves to column 1: total 3 instead of 6. Needs finite costs and at
// least as many columns as rows, or the search finds no free column and does not end.
std::vector<int> leastcostassignment(std::span<const wp> cost, int rows, int columns) {
    // Potentials u (rows) and v (columns), 1-based with row 0 and column 0 as the search's root;
    // owner[j] is the row matched to column j.
    constexpr wp infinity = std::numeric_limits<wp>::infinity();
    const auto at = [&](int i, int j) {
        return cost[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(columns) +
                    static_cast<std::size_t>(j - 1)];
    };
    std::vector<wp> u(static_cast<std::size_t>(rows) + 1, 0), v(static_cast<std::size_t>(columns) + 1, 0);
    std::vector<int> owner(static_cast<std::size_t>(columns) + 1, 0),
        way(static_cast<std::size_t>(columns) + 1, 0);
    for (int i = 1; i <= rows; ++i) {
        owner[0] = i;
        int j0 = 0;
        std::vector<wp> least(static_cast<std::size_t>(columns) + 1, infinity);
        std::vector<char> used(static_cast<std::size_t>(columns) + 1, 0);
        do {
            used[static_cast<std::size_t>(j0)] = 1;
            const int i0 = owner[static_cast<std::size_t>(j0)];
            wp delta = infinity;
            int j1 = 0;
            for (int j = 1; j <= columns; ++j) {
                const std::size_t c = static_cast<std::size_t>(j);
                if (used[c]) continue;
                const wp reduced = at(i0, j) - u[static_cast<std::size_t>(i0)] - v[c];
                if (reduced < least[c]) {
                    least[c] = reduced;
                    way[c] = j0;
                }
                if (least[c] < delta) {
                    delta = least[c];
                    j1 = j;
                }
            }
            // Shifting by delta keeps every matched pair at reduced cost zero and the others from
            // going negative, which is what makes the final matching the cheapest.
            for (int j = 0; j <= columns; ++j) {
                const std::size_t c = static_cast<std::size_t>(j);
                if (used[c]) {
                    u[static_cast<std::size_t>(owner[c])] += delta;
                    v[c] -= delta;
                } else {
                    least[c] -= delta;
                }
            }
            j0 = j1;
        } while (owner[static_cast<std::size_t>(j0)] != 0);
        // Walk back from the free column, handing each column the owner of its predecessor; column
        // 0 holds the new row, so the walk ends by placing it.
        do {
            const int j1 = way[static_cast<std::size_t>(j0)];
            owner[static_cast<std::size_t>(j0)] = owner[static_cast<std::size_t>(j1)];
            j0 = j1;
        } while (j0 != 0);
    }
    std::vector<int> column(static_cast<std::size_t>(rows), -1);
    for (int j = 1; j <= columns; ++j)
        if (owner[static_cast<std::size_t>(j)] != 0)
            column[static_cast<std::size_t>(owner[static_cast<std::size_t>(j)] - 1)] = j - 1;
    return column;
}

// An empty `assigned` counts all peaks. Otherwise unassigned ones must be skipped, since their
// common placeholder 0, 0, 0 would look like a shared mode.
bool sharesmode(std::span<const ModeAssignment> modes, const std::vector<bool>& assigned) {
    std::vector<ModeAssignment> used;
    for (std::size_t i = 0; i < modes.size(); ++i)
        if (assigned.empty() || assigned[i]) used.push_back(modes[i]);
    std::sort(used.begin(), used.end());
    return std::adjacent_find(used.begin(), used.end()) != used.end();
}

namespace {

// The matching of the peaks at the sphere p: radius p[0] and the RI function's terms p[1] ...
bool matchat(const SearchPlan& plan, const TableModel& model, std::span<const wp> vexp, wp v0t,
             std::span<const wp> p, wp leaveout, std::span<const wp> weights, Matching& matching) {
    const int rows = static_cast<int>(vexp.size());
    // The candidates of every peak, numbered as the columns of the cost matrix.
    std::map<ModeAssignment, int> columnof;
    std::vector<ModeAssignment> candidates;
    std::vector<std::vector<std::pair<int, wp>>> costs(vexp.size());
    TableModel::Stencil s;
    for (std::size_t i = 0; i < vexp.size(); ++i) {
        // One peak whose RI gets no stencil discards the whole sphere, not just that peak.
        if (!model.stencil(fri(p, plan.rif, vexp[i], v0t), s)) return false;
        const wp x = twopi * p[0] * vexp[i];
        // The weight multiplies the distance before squaring, so `leaveout` must be in the same
        // weighted, squared units.
        const wp weight = weights.empty() ? 1 : weights[i] * weights[i];
        for (int l = plan.modes.minl; l <= plan.modes.maxl; ++l)
            for (int t = 0; t <= 1; ++t) {
                const int nearest = nearestinfamily(model, s, l, t, x).mode[0];
                if (nearest == 0) continue;
                // Two modes on either side of the nearest give peaks that compete for the same
                // mode somewhere else to go.
                for (int n = nearest - 2; n <= nearest + 2; ++n) {
                    const ModeAssignment mode{n, l, t};
                    wp position, slope;
                    if (!model.has(mode) || !model.evaluate(mode, s, position, slope)) continue;
                    // A mode already met through another peak keeps its column; that single column
                    // is what stops two peaks from both getting it.
                    const auto [where, added] = columnof.emplace(mode, static_cast<int>(candidates.size()));
                    if (added) candidates.push_back(mode);
                    costs[i].push_back({where->second, (x - position) * (x - position) * weight});
                }
            }
    }
    // One column more per peak for leaving it without a mode; a pair that is no candidate costs
    // far more than any real one.
    constexpr wp never = 1e100;
    // As many spare columns as peaks guarantee enough columns for the assignment, and let all
    // peaks go without a mode at once. A spare is therefore free whenever a peak takes a mode, so
    // no chosen pair costs more than `leaveout`.
    const int columns = static_cast<int>(candidates.size()) + rows;
    std::vector<wp> cost(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), never);
    for (int i = 0; i < rows; ++i) {
        const std::size_t row = static_cast<std::size_t>(i) * static_cast<std::size_t>(columns);
        for (const auto& [column, value] : costs[static_cast<std::size_t>(i)])
            cost[row + static_cast<std::size_t>(column)] = value;
        for (int j = static_cast<int>(candidates.size()); j < columns; ++j)
            cost[row + static_cast<std::size_t>(j)] = leaveout;
    }
    const std::vector<int> column = leastcostassignment(cost, rows, columns);
    matching.modes.assign(vexp.size(), ModeAssignment{0, 0, 0});
    matching.assigned.assign(vexp.size(), false);
    for (std::size_t i = 0; i < vexp.size(); ++i) {
        const int j = column[i];
        // A spare column leaves the peak with the placeholder mode and `assigned` false.
        if (j < 0 || j >= static_cast<int>(candidates.size()) ||
            cost[i * static_cast<std::size_t>(columns) + static_cast<std::size_t>(j)] >= never)
            continue;
        matching.modes[i] = candidates[static_cast<std::size_t>(j)];
        matching.assigned[i] = true;
    }
    return true;
}

} // namespace

std::vector<Matching> onetoonematchings(const SearchPlan& plan, const TableModel& model,
                                        std::span<const wp> vexp, std::span<const std::vector<wp>> spheres,
                                        wp leaveout, std::span<const wp> weights) {
    const wp v0t = plan.rif.reference(vexp);
    std::vector<Matching> matchings;
    for (const std::vector<wp>& p : spheres) {
        Matching matching;
        if (!matchat(plan, model, vexp, v0t, p, leaveout, weights, matching)) continue;
        // Neighbouring spheres often agree; the first occurrence stays, so the result follows the
        // order of the spheres. It is empty when no sphere could be evaluated.
        if (std::find(matchings.begin(), matchings.end(), matching) == matchings.end())
            matchings.push_back(std::move(matching));
    }
    return matchings;
}

// Gives 9 spheres, or 27 with a dispersion axis, the unmoved grid point first because 0 leads each
// list. Steps are not clamped, so at the edge of the grid a neighbour may lie one step outside the
// search range.
std::vector<std::vector<wp>> gridneighbours(const SearchPlan& plan, std::span<const wp> gridpoint) {
    const bool dispersion = gridpoint.size() > 2 && plan.dispersion.count > 1;
    std::vector<std::vector<wp>> spheres;
    for (int dr : {0, -1, 1})
        for (int dm : {0, -1, 1})
            for (int dd : {0, -1, 1}) {
                if (dd != 0 && !dispersion) continue;
                std::vector<wp> p(gridpoint.begin(), gridpoint.end());
                p[0] += dr * plan.radius.step;
                p[1] += dm * plan.ri.step;
                if (dd != 0) p[2] += dd * plan.dispersion.step;
                spheres.push_back(std::move(p));
            }
    return spheres;
}

} // namespace velmora
