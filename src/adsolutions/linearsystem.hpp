// The linear problem of one least-squares pass: every assigned mode's resonance size parameter is
// replaced by its tangent line x = q*m + b in the relative RI m, and radius and RI coefficients are
// solved for at once.
//
// Unknowns p = (R, c0 .. ck), K = k + 2 of them, with w_ij = (v_j - v0)^e(i) and e the exponent
// rule wval of the RI function's form. Row 0 weights the residual r_j = 2*pi*R*v_j - q_j*sum_i c_i*w_ij - b_j
// with b_j, row i (i >= 1) is the normal equation of coefficient c_{i-1}.
#pragma once

#include "core/rifunction.hpp"
#include "working_precision/working_precision.hpp"

#include <span>
#include <vector>

namespace velmora {

// A K x K matrix stored row by row: element (row, column) at row * K + column, both from 0.
struct SquareMatrix {
    int size = 0;
    std::vector<wp> elements;

    explicit SquareMatrix(int n) : size(n), elements(static_cast<std::size_t>(n) * n, 0) {}
    wp& operator()(int row, int column) { return elements[static_cast<std::size_t>(row) * size + column]; }
    wp operator()(int row, int column) const {
        return elements[static_cast<std::size_t>(row) * size + column];
    }
};

// Assembles a*p = d from the tangent slopes q, intercepts b and wavenumbers v of the first setsize
// peaks, about the frame's reference wavenumber v0, for the degree and form of rif (its own v0 is
// not read). a must be (k+2) x (k+2) and d hold k+2 values; both are overwritten. Every sum runs
// over the peaks in increasing order. With `weights` (one per peak, the inverse variances of their
// residuals up to a common factor) every peak's terms are weighed by them: the weighted least
// squares; without, every peak weighs 1.
void fillad(SquareMatrix& a, std::span<wp> d, std::span<const wp> q, std::span<const wp> b,
            std::span<const wp> v, wp v0, int setsize, const RIFunction& rif,
            std::span<const wp> weights = {});

// Solves a*p = d by Gaussian elimination without pivoting (Doolittle form); a is overwritten. A
// zero pivot is not guarded against: it yields infinite or NaN parameters, which the caller's
// convergence test treats as the end of the iteration.
void findpar(SquareMatrix& a, std::span<const wp> d, std::span<wp> p, int k);

} // namespace velmora
