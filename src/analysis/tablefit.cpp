/*
 * Fits sphere parameters to peaks whose modes are already assigned, taking resonance positions
 * from a precomputed table. A stencil turns a relative RI into interpolation weights, which then
 * give the position and RI slope of any mode. The fit turns these into residuals and Jacobian rows
 * and repeats linearised least-squares steps on them. A stencil depends on the RI alone, so one
 * can serve many modes, as the nearest-mode search does.
 */
#include "analysis/tablefit.hpp"

#include "adsolutions/leastsquares.hpp"
#include "analysis/uncertainty.hpp"
#include "core/numbers.hpp"
#include "core/rifunction.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velmora {

namespace {

// As a result of refit, NaN means no usable fit, while infinity means the fit was given up because
// of the bound.
constexpr wp nan = std::numeric_limits<wp>::quiet_NaN();
constexpr wp infinity = std::numeric_limits<wp>::infinity();

} // namespace

// Returns false for an RI outside the table, and the negated test also catches NaN. Table point 1
// lies at ri_.min, so one extra point on each side keeps the range's ends interpolable.
bool TableModel::stencil(wp mu, Stencil& s) const {
    const int points = ri_.count + 2; // table points 0 .. count + 1
    const wp u = (mu - ri_.min) / ri_.step + 1;
    if (!(u >= 0 && u <= points - 1)) return false;
    s.count = points < 4 ? points : 4;
    // The clamp shifts the nodes inward at the table's ends. With 12 points, u = 5.3 gives first 4
    // and x = 1.3, while u = 11 gives first 8 and x = 3.
    s.first = std::clamp(static_cast<int>(std::floor(u)) - 1, 0, points - s.count);
    const wp x = u - s.first; // the position among the nodes 0 .. count - 1
    // Cubic Lagrange weights in closed form; at x = 1.5 the values are -1/16, 9/16, 9/16, -1/16.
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
                // The slope is updated before this line because it needs the product without the
                // current factor.
                value *= (x - j) / (i - j);
            }
            s.value[i] = value;
            s.slope[i] = slope;
        }
    }
    // The slopes were per grid step; dividing makes them per unit of RI.
    for (int i = 0; i < s.count; ++i) s.slope[i] /= ri_.step;
    return true;
}

bool TableModel::evaluate(const ModeAssignment& mode, const Stencil& s, wp& x, wp& q) const {
    const auto [n, l, t] = mode;
    x = 0;
    q = 0;
    for (int i = 0; i < s.count; ++i) {
        const wp position = table_(s.first + i, n, l, t, 1);
        x += s.value[i] * position;
        q += s.slope[i] * position;
    }
    // A table entry that is not finite makes the result unusable, so the caller must check the
    // return value before using x or q.
    return std::isfinite(x) && std::isfinite(q);
}

// On false, r and j may be partly overwritten, which is why refit evaluates trial points into
// separate buffers.
bool TableFit::evaluate(std::span<const ModeAssignment> modes, std::span<const wp> p, std::vector<wp>& r,
                        std::vector<wp>& j, std::vector<wp>* ri) const {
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
        const std::span<wp> row = std::span<wp>(j).subspan(i * width, width);
        fitjacobianrow(vexp_[i], v0t_, plan_.rif, q, row);
        // Residual and row take the same weight, so that the Jacobian stays that of the weighted
        // residual.
        if (!weights_.empty()) {
            r[i] *= weights_[i];
            for (wp& element : row) element *= weights_[i];
        }
        if (ri) (*ri)[i] = mu;
    }
    return true;
}

// Gauss-Newton from the start in p, which is updated in place, at most 12 steps. Returns the last
// accepted sum of squares.
wp TableFit::refit(std::span<const ModeAssignment> modes, std::vector<wp>& p, wp bound) const {
    std::vector<wp> r, j, trial(p.size()), rtrial, jtrial;
    if (!inside(p) || !evaluate(modes, p, r, j)) return nan;
    wp rss = sumofsquares(r);
    for (int step = 0; step < 12; ++step) {
        const LeastSquares problem(j, rows_, columns_);
        if (problem.singular()) return nan;
        wp predicted = nan;
        const std::vector<wp> d = problem.solve(r, &predicted);
        // Tested before the step is tried, so a hopeless assignment costs no further table
        // lookups.
        if (predicted > bound) return infinity;
        wp next = nan;
        // Halving only brings the trial back to where it can be evaluated; the first such point is
        // taken, even if its sum is larger. In that case, or when no fraction works and next stays
        // NaN, the loop below ends with p unchanged.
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

// Bisection over the mode number, which relies on positions rising with n at fixed l and t. Mode
// number 0 in the result means none was found.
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
    // The nearest mode is one of the two around x. For positions 10.0, 10.8, 11.6 and x = 11.1,
    // low ends at the third, and its predecessor wins by 0.3 to 0.5. A tie keeps the lower mode
    // number.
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

// The measured size parameter, without the weight that evaluate applies to residuals.
wp TableFit::observed(std::size_t peak, std::span<const wp> p) const {
    return twopi * p[0] * vexp_[peak];
}

wp TableFit::ri(std::size_t peak, std::span<const wp> p) const {
    return fri(p, plan_.rif, vexp_[peak], v0t_);
}

} // namespace velmora
