// Linear least squares for the small problems of one frame: the minimiser d of |r - J d| for an
// N x K matrix J with K <= 5 or so, the minimal residual sum of squares, and (J^T J)^-1.
//
// Method: Householder QR of J with every column first scaled to unit length, so that columns of
// very different size (the radius and the RI terms of a fit) lose nothing to their scale; the
// accuracy is then that of a backward-stable QR, about the machine epsilon times the condition
// number of the scaled J (not its square, as the normal equations would give).
#pragma once

#include "working_precision/working_precision.hpp"

#include <span>
#include <vector>

namespace velmora {

class LeastSquares {
  public:
    // Factorises J, given row by row (rows x columns values).
    LeastSquares(std::span<const wp> j, int rows, int columns);

    // True when a column of the scaled J lies within rounding of the span of the others (or is
    // zero or not finite): the problem has no unique solution, and solve and inverse give NaN.
    bool singular() const { return singular_; }

    // The minimiser d of |r - J d| (columns values); rss receives the minimal |r - J d|^2.
    std::vector<wp> solve(std::span<const wp> r, wp* rss = nullptr) const;

    // (J^T J)^-1, columns x columns values row by row.
    std::vector<wp> inverse() const;

  private:
    int rows_, columns_;
    std::vector<wp> qr_;    // the Householder vectors below the diagonal, R on and above it
    std::vector<wp> tau_;   // the Householder factors
    std::vector<wp> scale_; // 1 / (column length) of every column
    bool singular_ = false;
};

} // namespace velmora
