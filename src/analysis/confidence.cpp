#include "analysis/confidence.hpp"

#include "adsolutions/leastsquares.hpp"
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

// Positions and slopes of the tabulated modes at any relative RI between the table's outer points,
// by Lagrange interpolation over the four points around it (three for a one-point grid).
class TableModel {
  public:
    TableModel(const ModeTable& table, const Axis& ri, const ModeRanges& modes)
        : table_(table), ri_(ri), modes_(modes) {}

    struct Stencil {
        int first = 0, count = 0;
        wp value[4] = {}, slope[4] = {};
    };

    bool stencil(wp mu, Stencil& s) const {
        const int points = ri_.count + 2; // table points 0 .. count + 1
        const wp u = (mu - ri_.min) / ri_.step + 1;
        if (!(u >= 0 && u <= points - 1)) return false;
        s.count = points < 4 ? points : 4;
        s.first = std::clamp(static_cast<int>(std::floor(u)) - 1, 0, points - s.count);
        const wp x = u - s.first; // the position among the nodes 0 .. count - 1
        if (s.count == 4) {
            const wp a = x, b = x - 1, c = x - 2, d = x - 3;
            s.value[0] = -b * c * d / 6;
            s.value[1] = a * c * d / 2;
            s.value[2] = -a * b * d / 2;
            s.value[3] = a * b * c / 6;
            s.slope[0] = -(c * d + b * d + b * c) / 6;
            s.slope[1] = (c * d + a * d + a * c) / 2;
            s.slope[2] = -(b * d + a * d + a * b) / 2;
            s.slope[3] = (b * c + a * c + a * b) / 6;
        } else {
            for (int i = 0; i < s.count; ++i) {
                wp value = 1, slope = 0;
                for (int j = 0; j < s.count; ++j) {
                    if (j == i) continue;
                    // Product rule for the derivative of the running product.
                    slope = slope * (x - j) / (i - j) + value / (i - j);
                    value *= (x - j) / (i - j);
                }
                s.value[i] = value;
                s.slope[i] = slope;
            }
        }
        for (int i = 0; i < s.count; ++i) s.slope[i] /= ri_.step;
        return true;
    }

    bool has(const ModeAssignment& mode) const {
        const auto [n, l, t] = mode;
        return l >= modes_.minl && l <= modes_.maxl && n >= modes_.lowest(l) && n <= modes_.highest(l) &&
               (t == 0 || t == 1);
    }

    bool evaluate(const ModeAssignment& mode, const Stencil& s, wp& x, wp& q) const {
        const auto [n, l, t] = mode;
        x = 0;
        q = 0;
        for (int i = 0; i < s.count; ++i) {
            const wp position = table_(s.first + i, n, l, t, 1);
            x += s.value[i] * position;
            q += s.slope[i] * position;
        }
        return std::isfinite(x) && std::isfinite(q);
    }

    const ModeRanges& modes() const { return modes_; }

  private:
    const ModeTable& table_;
    const Axis& ri_;
    const ModeRanges& modes_;
};

// One frame's peaks and RI function, fitted with positions from the mode table.
class TableFit {
  public:
    TableFit(const SearchPlan& plan, const TableModel& model, std::span<const wp> vexp)
        : plan_(plan), model_(model), vexp_(vexp), rows_(static_cast<int>(vexp.size())),
          columns_(static_cast<int>(plan.rif.parameters())), v0t_(midpoint(plan.rif.v0, vexp, rows_)) {}

    int rows() const { return rows_; }
    int columns() const { return columns_; }

    // Residuals, Jacobian and relative RIs at p; false when some peak's RI lies beyond the table or
    // a position is not finite.
    bool evaluate(std::span<const ModeAssignment> modes, std::span<const wp> p, std::vector<wp>& r,
                  std::vector<wp>& j, std::vector<wp>* ri = nullptr) const {
        const std::size_t width = static_cast<std::size_t>(columns_);
        r.resize(static_cast<std::size_t>(rows_));
        j.resize(r.size() * width);
        if (ri) ri->resize(r.size());
        TableModel::Stencil s;
        for (std::size_t i = 0; i < r.size(); ++i) {
            const wp mu = fri(p, plan_.rif, vexp_[i], v0t_);
            wp x, q;
            if (!model_.stencil(mu, s) || !model_.evaluate(modes[i], s, x, q)) return false;
            r[i] = twopi * p[0] * vexp_[i] - x;
            fitjacobianrow(vexp_[i], v0t_, plan_.rif, q, std::span<wp>(j).subspan(i * width, width));
            if (ri) (*ri)[i] = mu;
        }
        return true;
    }

    // Gauss-Newton from p towards the least residual sum of squares of a sphere inside the search
    // ranges: a step that would take the radius beyond its range widened by one grid step, or the
    // relative RI at some peak beyond the mode table's RI points, is halved until it does not (up to
    // six times), and a step that gains nothing ends the iteration, so that a competitor whose best
    // fit lies outside the ranges ends on their border. A refit whose linearised minimum exceeds
    // `bound` is given up (infinity): it cannot be the best competitor. NaN when p itself lies
    // outside or the problem is singular; p receives the result.
    wp refit(std::span<const ModeAssignment> modes, std::vector<wp>& p, wp bound = infinity) const {
        std::vector<wp> r, j, trial(p.size()), rtrial, jtrial;
        if (!inside(p) || !evaluate(modes, p, r, j)) return nan;
        wp rss = sumofsquares(r);
        for (int step = 0; step < 12; ++step) {
            const LeastSquares problem(j, rows_, columns_);
            if (problem.singular()) return nan;
            wp predicted = nan;
            const std::vector<wp> d = problem.solve(r, &predicted);
            if (predicted > bound) return infinity;
            wp next = nan;
            for (wp fraction = 1; fraction >= 1.0 / 64; fraction /= 2) {
                for (std::size_t i = 0; i < p.size(); ++i) trial[i] = p[i] - fraction * d[i];
                if (inside(trial) && evaluate(modes, trial, rtrial, jtrial)) {
                    next = sumofsquares(rtrial);
                    break;
                }
            }
            // The positions are smooth in the RI, so that full steps converge quadratically once
            // near the minimum; the margin needs S to a few digits only.
            if (!(next < rss)) break;
            const bool settled = rss - next <= 1e-7 * rss;
            p = trial;
            r.swap(rtrial);
            j.swap(jtrial);
            rss = next;
            if (settled) break;
        }
        return rss;
    }

    // Whether p's radius lies in the search's radius range widened by one grid step.
    bool inside(std::span<const wp> p) const {
        const Axis& radius = plan_.radius;
        return p[0] >= radius.min - radius.step && p[0] <= radius.max + radius.step;
    }

    static wp sumofsquares(const std::vector<wp>& r) {
        wp sum = 0;
        for (wp value : r) sum += value * value;
        return sum;
    }

    wp observed(std::size_t peak, std::span<const wp> p) const { return twopi * p[0] * vexp_[peak]; }
    wp ri(std::size_t peak, std::span<const wp> p) const { return fri(p, plan_.rif, vexp_[peak], v0t_); }

  private:
    const SearchPlan& plan_;
    const TableModel& model_;
    std::span<const wp> vexp_;
    int rows_, columns_;
    wp v0t_;
};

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

// A mode and its position at a stencil.
struct Placed {
    ModeAssignment mode;
    wp position = 0;
};

// The mode of order l and polarization t whose position at stencil s lies nearest to the observed
// size parameter x, with that position, found by bisection since the positions of one order and
// polarization increase with the mode number; n = 0 when the order has no mode with a finite
// position there.
Placed nearestinfamily(const TableModel& model, const TableModel::Stencil& s, int l, int t, wp x) {
    int low = model.modes().lowest(l), high = model.modes().highest(l);
    wp position, slope;
    if (low > high) return {{0, l, t}};
    // The first mode number whose position is not below x (or the last one).
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (!model.evaluate({middle, l, t}, s, position, slope)) return {{0, l, t}};
        if (position < x) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    Placed best{{0, l, t}};
    wp distance = infinity;
    for (int n : {low - 1, low}) {
        if (n < model.modes().lowest(l) || !model.evaluate({n, l, t}, s, position, slope)) continue;
        if (std::fabs(position - x) < distance) {
            distance = std::fabs(position - x);
            best.mode[0] = n;
            best.position = position;
        }
    }
    return best;
}

} // namespace

wp ambiguitythreshold(int dof) {
    const boost::math::students_t distribution(static_cast<wp>(dof));
    const wp t = boost::math::quantile(boost::math::complement(distribution, 0.0005));
    return t * t;
}

wp assignmentconfidence(const SearchPlan& plan, const ModeTable& table, std::span<const wp> vexp,
                        std::span<const ModeAssignment> modeset, std::span<const wp> fitted) {
    const TableModel model(table, plan.ri, plan.modes);
    const TableFit fit(plan, model, vexp);
    const int dof = fit.rows() - fit.columns();
    const std::vector<ModeAssignment> chosen(modeset.begin(), modeset.end());
    const std::size_t distinct = distinctmodes(chosen);
    if (dof < 1) return nan;
    for (const ModeAssignment& mode : chosen)
        if (!model.has(mode)) return nan;

    std::vector<wp> best(fitted.begin(), fitted.end());
    const wp s0 = fit.refit(chosen, best);
    if (!std::isfinite(s0)) return nan;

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
            const wp s = fit.refit(modes, p, 2 * s1);
            if (!std::isfinite(s)) return;
            if (s < s1) s1 = s;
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
                    shift[at] = (x - r[peak]) - position; // own position minus the new one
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

    if (s1 == infinity) return infinity;
    if (s0 > 0) return (s1 - s0) / (s0 / dof * ambiguitythreshold(dof));
    return s1 > 0 ? infinity : nan;
}

} // namespace velmora
