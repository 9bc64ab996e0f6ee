// The fast fit of a frame from the mode table: positions and slopes of the tabulated modes at any
// relative RI by interpolation, and Gauss-Newton refits of an assignment with them. The judgement
// of an assignment (its competitors, the one-to-one matching of peaks to modes, the outlier rule)
// refits many assignments; the table's positions make each refit cost arithmetic only, to a few
// 1e-10 in size parameter, far below any measured noise.
#pragma once

#include "analysis/plan.hpp"
#include "analysis/uncertainty.hpp"
#include "core/modes.hpp"
#include "core/modetable.hpp"
#include "working_precision/working_precision.hpp"

#include <limits>
#include <span>
#include <vector>

namespace velmora {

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

    bool stencil(wp mu, Stencil& s) const;

    bool has(const ModeAssignment& mode) const {
        const auto [n, l, t] = mode;
        return l >= modes_.minl && l <= modes_.maxl && n >= modes_.lowest(l) && n <= modes_.highest(l) &&
               (t == 0 || t == 1);
    }

    bool evaluate(const ModeAssignment& mode, const Stencil& s, wp& x, wp& q) const;

    const ModeRanges& modes() const { return modes_; }

  private:
    const ModeTable& table_;
    const Axis& ri_;
    const ModeRanges& modes_;
};

// One frame's peaks and RI function, fitted with positions from the mode table. With `weights` (one
// per peak, see residualweights) every residual and its Jacobian row are multiplied by the peak's
// weight: sums of squares are then chi^2, in units of the peaks' stated uncertainties.
class TableFit {
  public:
    TableFit(const SearchPlan& plan, const TableModel& model, std::span<const wp> vexp,
             std::span<const wp> weights = {})
        : plan_(plan), model_(model), vexp_(vexp), weights_(weights), rows_(static_cast<int>(vexp.size())),
          columns_(static_cast<int>(plan.rif.parameters())), v0t_(plan.rif.reference(vexp)) {}

    int rows() const { return rows_; }
    int columns() const { return columns_; }

    // Residuals, Jacobian and relative RIs at p; false when some peak's RI lies beyond the table or
    // a position is not finite.
    bool evaluate(std::span<const ModeAssignment> modes, std::span<const wp> p, std::vector<wp>& r,
                  std::vector<wp>& j, std::vector<wp>* ri = nullptr) const;

    // Gauss-Newton from p towards the least residual sum of squares of a sphere inside the search
    // ranges: a step that would take the radius beyond its range widened by one grid step, or the
    // relative RI at some peak beyond the mode table's RI points, is halved until it does not (up to
    // six times), and a step that gains nothing ends the iteration, so that a competitor whose best
    // fit lies outside the ranges ends on their border. A refit whose linearised minimum exceeds
    // `bound` is given up (infinity): it cannot be the best competitor. NaN when p itself lies
    // outside or the problem is singular; p receives the result.
    wp refit(std::span<const ModeAssignment> modes, std::vector<wp>& p,
             wp bound = std::numeric_limits<wp>::infinity()) const;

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

    wp observed(std::size_t peak, std::span<const wp> p) const;
    wp ri(std::size_t peak, std::span<const wp> p) const;

  private:
    const SearchPlan& plan_;
    const TableModel& model_;
    std::span<const wp> vexp_;
    std::span<const wp> weights_;
    int rows_, columns_;
    wp v0t_;
};

// A mode and its position at a stencil.
struct Placed {
    ModeAssignment mode;
    wp position = 0;
};

// The mode of order l and polarization t whose position at stencil s lies nearest to the observed
// size parameter x, with that position, found by bisection since the positions of one order and
// polarization increase with the mode number; n = 0 when the order has no mode with a finite
// position there.
Placed nearestinfamily(const TableModel& model, const TableModel::Stencil& s, int l, int t, wp x);

} // namespace velmora
