/*
 * Factorises a matrix once in the constructor, so that solve and inverse can reuse the result for
 * as many right-hand sides as needed. The copy of J in qr_ is overwritten with R and the
 * reflection vectors, which both methods only read. R belongs to the scaled columns, so each
 * method applies scale_ last. Once singular_ is set, both return NaN before touching the factors.
 */
#include "adsolutions/leastsquares.hpp"

#include <cmath>
#include <cstddef>
#include <limits>

namespace velmora {

namespace {

constexpr wp nan = std::numeric_limits<wp>::quiet_NaN();

// A scaled column shorter than this (relative to its unit length) after the others are removed from
// it is taken as lying in their span: the problem's condition number would exceed about 1e12, where
// no digit of the solution's smallest components can be trusted.
constexpr wp singulartolerance = 1e-12;

} // namespace

LeastSquares::LeastSquares(std::span<const wp> j, int rows, int columns)
    : rows_(rows), columns_(columns), qr_(j.begin(), j.end()), tau_(static_cast<std::size_t>(columns), 0),
      scale_(static_cast<std::size_t>(columns), 0) {
    const auto at = [this](int row, int column) -> wp& {
        return qr_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                   static_cast<std::size_t>(column)];
    };
    // Fewer rows than columns cannot give independent columns; the return after scaling also keeps
    // the reflections from indexing missing rows.
    if (rows < columns) singular_ = true;
    for (int c = 0; c < columns; ++c) {
        wp length = 0;
        for (int i = 0; i < rows; ++i) length += at(i, c) * at(i, c);
        length = std::sqrt(length);
        // The negated test catches NaN as well as zero, and a sum of squares that overflows ends
        // here too.
        if (!(length > 0) || !std::isfinite(length)) {
            singular_ = true;
            continue;
        }
        scale_[static_cast<std::size_t>(c)] = 1 / length;
        for (int i = 0; i < rows; ++i) at(i, c) /= length;
    }
    if (singular_) return;

    // Householder reflections H = I - tau v v^T with v(0) = 1, one per column.
    for (int c = 0; c < columns; ++c) {
        wp norm = 0;
        for (int i = c; i < rows; ++i) norm += at(i, c) * at(i, c);
        norm = std::sqrt(norm);
        // What is left of unit column c once the earlier columns are removed; NaN also fails this
        // test.
        if (!(norm > singulartolerance)) {
            singular_ = true;
            return;
        }
        const wp head = at(c, c);
        // Taking the sign opposite to head avoids cancellation in head - beta: head 0.6 and norm 1
        // give beta -1, divisor 1.6 and tau 1.6.
        const wp beta = head > 0 ? -norm : norm;
        const wp divisor = head - beta;
        for (int i = c + 1; i < rows; ++i) at(i, c) /= divisor;
        const wp tau = (beta - head) / beta;
        tau_[static_cast<std::size_t>(c)] = tau;
        at(c, c) = beta;
        for (int other = c + 1; other < columns; ++other) {
            // Starts from the bare element because v(0) = 1 is implied; its place on the diagonal
            // now holds R.
            wp s = at(c, other);
            for (int i = c + 1; i < rows; ++i) s += at(i, c) * at(i, other);
            s *= tau;
            at(c, other) -= s;
            for (int i = c + 1; i < rows; ++i) at(i, other) -= s * at(i, c);
        }
    }
}

std::vector<wp> LeastSquares::solve(std::span<const wp> r, wp* rss) const {
    const auto at = [this](int row, int column) {
        return qr_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                   static_cast<std::size_t>(column)];
    };
    std::vector<wp> d(static_cast<std::size_t>(columns_), nan);
    if (singular_) {
        if (rss) *rss = nan;
        return d;
    }
    std::vector<wp> y(r.begin(), r.end());
    // Applies the reflections in the order of the factorisation, turning y into Q^T r. r must hold
    // rows_ values.
    for (int c = 0; c < columns_; ++c) {
        wp s = y[static_cast<std::size_t>(c)];
        for (int i = c + 1; i < rows_; ++i) s += at(i, c) * y[static_cast<std::size_t>(i)];
        s *= tau_[static_cast<std::size_t>(c)];
        y[static_cast<std::size_t>(c)] -= s;
        for (int i = c + 1; i < rows_; ++i) y[static_cast<std::size_t>(i)] -= s * at(i, c);
    }
    // No choice of d can change the entries past the first columns_, so their squares are the
    // residual; a square J gives 0.
    if (rss) {
        wp sum = 0;
        for (int i = columns_; i < rows_; ++i)
            sum += y[static_cast<std::size_t>(i)] * y[static_cast<std::size_t>(i)];
        *rss = sum;
    }
    // Back substitution runs upwards because row c needs every later d; the pivots exceed
    // singulartolerance in size, so none is zero.
    for (int c = columns_ - 1; c >= 0; --c) {
        wp s = y[static_cast<std::size_t>(c)];
        for (int other = c + 1; other < columns_; ++other)
            s -= at(c, other) * d[static_cast<std::size_t>(other)];
        d[static_cast<std::size_t>(c)] = s / at(c, c);
    }
    // A column of length 4 has scale 0.25, so a scaled solution of 8 becomes 2.
    for (int c = 0; c < columns_; ++c) d[static_cast<std::size_t>(c)] *= scale_[static_cast<std::size_t>(c)];
    return d;
}

std::vector<wp> LeastSquares::inverse() const {
    const std::size_t n = static_cast<std::size_t>(columns_);
    std::vector<wp> result(n * n, nan);
    if (singular_) return result;
    // R^-1 column by column (upper triangular), then (R^T R)^-1 = R^-1 R^-T, scaled back.
    std::vector<wp> rinv(n * n, 0);
    for (std::size_t c = 0; c < n; ++c) {
        rinv[c * n + c] = 1 / qr_[c * n + c];
        // Counts an unsigned index down from c - 1 to 0, and does nothing for c = 0.
        for (std::size_t row = c; row-- > 0;) {
            wp s = 0;
            for (std::size_t k = row + 1; k <= c; ++k) s += qr_[row * n + k] * rinv[k * n + c];
            rinv[row * n + c] = -s / qr_[row * n + row];
        }
    }
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = 0; b < n; ++b) {
            wp s = 0;
            // rinv is zero below its diagonal, so terms before the larger of a and b vanish.
            for (std::size_t k = a > b ? a : b; k < n; ++k) s += rinv[a * n + k] * rinv[b * n + k];
            result[a * n + b] = s * scale_[a] * scale_[b];
        }
    return result;
}

} // namespace velmora
