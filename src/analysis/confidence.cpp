#include "analysis/confidence.hpp"

#include "adsolutions/leastsquares.hpp"
#include "analysis/tablefit.hpp"
#include "analysis/uncertainty.hpp"
#include "core/numbers.hpp"

#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace velmora {

namespace {

constexpr wp nan = std::numeric_limits<wp>::quiet_NaN();
constexpr wp infinity = std::numeric_limits<wp>::infinity();

// A hash of an assignment, to tell tried ones apart quickly.
std::size_t fingerprint(const std::vector<ModeAssignment>& modes) {
    std::size_t key = 0;
    for (const auto& [n, l, t] : modes)
        key = key * 1000003u + static_cast<std::size_t>(n) * 263u + static_cast<std::size_t>(l) * 2u +
              static_cast<std::size_t>(t);
    return key;
}

// The number of distinct modes among the peaks' modes.
std::size_t distinctmodes(std::vector<ModeAssignment> modes) {
    std::sort(modes.begin(), modes.end());
    return static_cast<std::size_t>(std::unique(modes.begin(), modes.end()) - modes.begin());
}

} // namespace

wp ambiguitythreshold(int dof) {
    const boost::math::students_t distribution(static_cast<wp>(dof));
    const wp t = boost::math::quantile(boost::math::complement(distribution, 0.0005));
    return t * t;
}

Confidence assignmentconfidence(const SearchPlan& plan, const ModeTable& table, std::span<const wp> vexp,
                                std::span<const ModeAssignment> modeset, std::span<const wp> fitted,
                                std::span<const wp> weights, const WidthJudge* widths) {
    Confidence confidence;
    const TableModel model(table, plan.ri, plan.modes);
    const TableFit fit(plan, model, vexp, weights);
    const auto weight = [&](std::size_t peak) { return weights.empty() ? wp(1) : weights[peak]; };
    const int dof = fit.rows() - fit.columns();
    const std::vector<ModeAssignment> chosen(modeset.begin(), modeset.end());
    const std::size_t distinct = distinctmodes(chosen);
    if (dof < 1) return confidence;
    for (const ModeAssignment& mode : chosen)
        if (!model.has(mode)) return confidence;

    // Every assignment's misfit: its residual sum of squares, plus its width term where the peaks
    // have measured widths. The chosen one's sum alone is the noise scale.
    const auto widthcost = [&](std::span<const ModeAssignment> modes) {
        return widths ? widths->cost(modes) : 0.0;
    };
    std::vector<wp> best(fitted.begin(), fitted.end());
    const wp noise = fit.refit(chosen, best);
    const wp s0 = noise + widthcost(chosen);
    confidence.s0 = s0;
    if (!std::isfinite(s0)) return confidence;

    std::vector<wp> r, j, ri;
    fit.evaluate(chosen, best, r, j, &ri);
    const std::size_t rows = chosen.size(), width = static_cast<std::size_t>(fit.columns());
    std::vector<TableModel::Stencil> stencils(rows);
    for (std::size_t peak = 0; peak < rows; ++peak) model.stencil(ri[peak], stencils[peak]);

    // Every competitor is refitted once; from its fit, the search's own rule (every peak to its
    // nearest mode of any order and polarization) gives one more, which catches relabellings that
    // the transformations below only start.
    wp s1 = infinity;
    struct Tried {
        std::size_t key;
        std::vector<ModeAssignment> modes;
    };
    std::vector<Tried> tried{{fingerprint(chosen), chosen}};
    const auto consider = [&](const std::vector<ModeAssignment>& seed, std::vector<wp> p) {
        std::vector<ModeAssignment> modes = seed;
        for (int round = 0; round < 2; ++round) {
            for (const ModeAssignment& mode : modes)
                if (!model.has(mode)) return;
            const std::size_t key = fingerprint(modes);
            for (const Tried& other : tried)
                if (other.key == key && other.modes == modes) return;
            if (distinctmodes(modes) < distinct) return;
            tried.push_back({key, modes});
            // A competitor more than twice as bad as the best one so far is not followed further.
            const wp extra = widthcost(modes);
            const wp s = fit.refit(modes, p, 2 * s1 - extra) + extra;
            if (!std::isfinite(s)) return;
            if (s < s1) {
                s1 = s;
                confidence.competitor = modes;
                confidence.competitorp = p;
            }
            if (round == 1) return;
            for (std::size_t peak = 0; peak < rows; ++peak) {
                TableModel::Stencil at;
                if (!model.stencil(fit.ri(peak, p), at)) return;
                const wp x = fit.observed(peak, p);
                wp distance = infinity;
                for (int l = plan.modes.minl; l <= plan.modes.maxl; ++l)
                    for (int t = 0; t <= 1; ++t) {
                        const auto [mode, position] = nearestinfamily(model, at, l, t, x);
                        if (mode[0] == 0) continue;
                        if (std::fabs(position - x) < distance) {
                            distance = std::fabs(position - x);
                            modes[peak] = mode;
                        }
                    }
            }
        }
    };

    // Single peaks moved to a nearby free mode. Moving peak j changes its residual by the distance
    // d between its mode and the new one; at the chosen fit (where J^T r = 0) the linearised least
    // sum of squares becomes S0 + 2 d r_j + d^2 (1 - h_jj), h_jj the leverage of the peak, which
    // ranks the moves before the best are refitted.
    struct Move {
        wp rss;
        std::size_t peak;
        ModeAssignment mode;
    };
    std::vector<Move> moves;
    const std::vector<wp> inverse = LeastSquares(j, fit.rows(), fit.columns()).inverse();
    for (std::size_t peak = 0; peak < rows; ++peak) {
        const TableModel::Stencil& s = stencils[peak];
        const wp x = fit.observed(peak, best);
        const std::span<const wp> row = std::span<const wp>(j).subspan(peak * width, width);
        wp leverage = 0;
        for (std::size_t a = 0; a < width; ++a)
            for (std::size_t b = 0; b < width; ++b) leverage += row[a] * inverse[a * width + b] * row[b];
        // The two free modes nearest to the peak: the peak's own mode, and another peak's, are no
        // move. Each order and polarization offers the modes on either side of the peak.
        wp distance[2] = {infinity, infinity};
        ModeAssignment nearest[2] = {};
        wp shift[2] = {};
        for (int l = plan.modes.minl; l <= plan.modes.maxl; ++l)
            for (int t = 0; t <= 1; ++t) {
                const auto [middle, middleposition] = nearestinfamily(model, s, l, t, x);
                if (middle[0] == 0) continue;
                for (int n : {middle[0] - 1, middle[0], middle[0] + 1}) {
                    const ModeAssignment mode{n, l, t};
                    wp position = middleposition, slope;
                    if (n != middle[0] && (!model.has(mode) || !model.evaluate(mode, s, position, slope)))
                        continue;
                    const wp d = std::fabs(position - x);
                    if (!(d < distance[1]) || std::find(chosen.begin(), chosen.end(), mode) != chosen.end())
                        continue;
                    const int at = d < distance[0] ? 0 : 1;
                    if (at == 0) {
                        distance[1] = distance[0];
                        nearest[1] = nearest[0];
                        shift[1] = shift[0];
                    }
                    distance[at] = d;
                    nearest[at] = mode;
                    // Own position minus the new one, weighted as the residuals are.
                    shift[at] = ((x - r[peak] / weight(peak)) - position) * weight(peak);
                }
            }
        for (int c = 0; c < 2; ++c)
            if (std::isfinite(distance[c]))
                moves.push_back(
                    {s0 + 2 * shift[c] * r[peak] + shift[c] * shift[c] * (1 - leverage), peak, nearest[c]});
    }
    std::sort(moves.begin(), moves.end(), [](const Move& a, const Move& b) { return a.rss < b.rss; });
    for (std::size_t i = 0; i < moves.size() && i < 5; ++i) {
        std::vector<ModeAssignment> modes = chosen;
        modes[moves[i].peak] = moves[i].mode;
        consider(modes, best);
    }

    // Whole-frame shifts of the mode numbers.
    for (int shift = -3; shift <= 3; ++shift) {
        if (shift == 0) continue;
        std::vector<ModeAssignment> modes = chosen;
        for (ModeAssignment& mode : modes) mode[0] += shift;
        consider(modes, best);
    }

    // The mode orders and the groups of one order and polarization the frame has.
    std::vector<int> orders;
    std::vector<ModeAssignment> groups; // (0, l, t)
    for (const ModeAssignment& mode : chosen) {
        if (std::find(orders.begin(), orders.end(), mode[1]) == orders.end()) orders.push_back(mode[1]);
        const ModeAssignment group{0, mode[1], mode[2]};
        if (std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
    }
    if (orders.size() > 1)
        for (int l : orders)
            for (int shift : {-1, 1}) {
                std::vector<ModeAssignment> modes = chosen;
                for (ModeAssignment& mode : modes)
                    if (mode[1] == l) mode[0] += shift;
                consider(modes, best);
            }

    // Relabellings: the peaks of one group, or of all, given another polarization, the neighbouring
    // order, or both (or, with two orders, the orders swapped), each peak taking the mode of its new
    // order and polarization nearest to it.
    const auto relabel = [&](auto&& target) {
        std::vector<ModeAssignment> modes = chosen;
        for (std::size_t peak = 0; peak < rows; ++peak) {
            const auto [l, t] = target(chosen[peak][1], chosen[peak][2]);
            if (l == chosen[peak][1] && t == chosen[peak][2]) continue;
            if (l < plan.modes.minl || l > plan.modes.maxl) return;
            modes[peak] = nearestinfamily(model, stencils[peak], l, t, fit.observed(peak, best)).mode;
            if (modes[peak][0] == 0) return;
        }
        consider(modes, best);
    };
    std::vector<ModeAssignment> scopes = groups;
    scopes.push_back({0, 0, -1}); // every group
    for (const ModeAssignment& scope : scopes) {
        const auto applies = [&](int l, int t) { return scope[2] < 0 || (l == scope[1] && t == scope[2]); };
        for (int dl : {0, -1, 1})
            for (int flip : {0, 1}) {
                if (dl == 0 && flip == 0) continue;
                relabel([&](int l, int t) {
                    return applies(l, t) ? std::pair<int, int>{l + dl, flip ? 1 - t : t}
                                         : std::pair<int, int>{l, t};
                });
            }
    }
    if (orders.size() == 2)
        for (int flip : {0, 1})
            relabel([&](int l, int t) {
                return std::pair<int, int>{l == orders[0] ? orders[1] : orders[0], flip ? 1 - t : t};
            });

    // The competitors that a coarse grid or a wrong label make: each peak moved to the nearest
    // prediction of every other order and polarization, and the modes of two peaks neighbouring in
    // size parameter swapped. They are many, so each is judged first by its linearised sum of
    // squares at the chosen fit, rss(r - d) - the residuals changed by the distances d the move
    // makes, the linear model J refitted - and refitted only when that comes within four thresholds
    // of the noise of S0, or below the best competitor so far.
    const LeastSquares linear(j, fit.rows(), fit.columns());
    const wp close = s0 + 4 * (noise / dof) * ambiguitythreshold(dof);
    const auto worthrefit = [&](wp linearised) { return linearised <= close || linearised < s1; };
    std::vector<wp> changed(rows);
    for (std::size_t peak = 0; peak < rows; ++peak) {
        const wp x = fit.observed(peak, best);
        for (int l = plan.modes.minl; l <= plan.modes.maxl; ++l)
            for (int t = 0; t <= 1; ++t) {
                if (l == chosen[peak][1] && t == chosen[peak][2]) continue;
                const auto [mode, position] = nearestinfamily(model, stencils[peak], l, t, x);
                if (mode[0] == 0 || std::find(chosen.begin(), chosen.end(), mode) != chosen.end()) continue;
                changed = r;
                changed[peak] = (x - position) * weight(peak);
                wp linearised = nan;
                linear.solve(changed, &linearised);
                std::vector<ModeAssignment> modes = chosen;
                modes[peak] = mode;
                if (!worthrefit(linearised + widthcost(modes))) continue;
                consider(modes, best);
            }
    }
    std::vector<std::size_t> order(rows);
    for (std::size_t peak = 0; peak < rows; ++peak) order[peak] = peak;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return fit.observed(a, best) < fit.observed(b, best); });
    for (std::size_t k = 0; k + 1 < rows; ++k) {
        const std::size_t a = order[k], b = order[k + 1];
        if (chosen[a] == chosen[b]) continue;
        wp xa, xb, slope;
        if (!model.evaluate(chosen[b], stencils[a], xa, slope) ||
            !model.evaluate(chosen[a], stencils[b], xb, slope))
            continue;
        changed = r;
        changed[a] = (fit.observed(a, best) - xa) * weight(a);
        changed[b] = (fit.observed(b, best) - xb) * weight(b);
        wp linearised = nan;
        linear.solve(changed, &linearised);
        std::vector<ModeAssignment> modes = chosen;
        std::swap(modes[a], modes[b]);
        if (!worthrefit(linearised + widthcost(modes))) continue;
        consider(modes, best);
    }

    confidence.s1 = s1;
    if (s1 == infinity)
        confidence.margin = infinity;
    else if (noise > 0)
        confidence.margin = (s1 - s0) / (noise / dof * ambiguitythreshold(dof));
    else
        confidence.margin = s1 > 0 ? infinity : nan;
    return confidence;
}

} // namespace velmora
