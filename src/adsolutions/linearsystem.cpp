#include "adsolutions/linearsystem.hpp"

#include "core/rifunction.hpp"

namespace velmora {

namespace {

constexpr wp pi = 3.141592653589793;

} // namespace

void fillad(SquareMatrix& a, std::span<wp> d, std::span<const wp> q, std::span<const wp> b,
            std::span<const wp> v, wp v0, int setsize, const RIFunction& rif, std::span<const wp> weights) {
    const int size = static_cast<int>(rif.parameters());
    for (wp& element : a.elements) element = 0;
    for (int i = 0; i < size; ++i) d[i] = 0;
    // Every peak's terms times its weight; a weight of 1 leaves them as they are, bit for bit.
    const auto weight = [&](int j) { return weights.empty() ? wp(1) : weights[static_cast<std::size_t>(j)]; };

    // Column 0: the radius terms, scaled by 2*pi once the sums are complete.
    for (int j = 0; j < setsize; ++j) a(0, 0) += b[j] * v[j] * weight(j);
    for (int i = 1; i < size; ++i) {
        const int e = wval(i - 1, rif.form);
        for (int j = 0; j < setsize; ++j) a(i, 0) += ipow(v[j] - v0, e) * (v[j] * q[j]) * weight(j);
    }
    for (int i = 0; i < size; ++i) a(i, 0) *= pi * 2;

    for (int i = 1; i < size; ++i) {
        const int e = wval(i - 1, rif.form);
        wp sum = 0;
        for (int j = 0; j < setsize; ++j) sum += ipow(v[j] - v0, e) * (q[j] * b[j]) * weight(j);
        a(0, i) = -sum;
    }
    // The exponent of the product of basis terms i and i' is e(i + i'), which the rule makes equal
    // to e(i) + e(i').
    for (int i = 1; i < size; ++i) {
        for (int c = 1; c < size; ++c) {
            const int e = wval(i - 1 + c - 1, rif.form);
            wp sum = 0;
            for (int j = 0; j < setsize; ++j) sum += ipow(v[j] - v0, e) * (q[j] * q[j]) * weight(j);
            a(i, c) = -sum;
        }
    }

    for (int j = 0; j < setsize; ++j) d[0] += b[j] * b[j] * weight(j);
    for (int i = 1; i < size; ++i) {
        const int e = wval(i - 1, rif.form);
        for (int j = 0; j < setsize; ++j) d[i] += ipow(v[j] - v0, e) * (q[j] * b[j]) * weight(j);
    }
}

void findpar(SquareMatrix& a, std::span<const wp> d, std::span<wp> p, int k) {
    const int size = k + 2;
    SquareMatrix l(size);
    SquareMatrix u(size);
    std::vector<wp> y(size, 0);
    for (int i = 0; i < size; ++i) p[i] = 0;

    // Elimination; the entries on and below each eliminated column are left as they are, only the
    // upper triangle is read afterwards.
    for (int j = 0; j < size - 1; ++j) {
        for (int i = j + 1; i < size; ++i) {
            const wp f = a(i, j) / a(j, j);
            l(i, j) = f;
            for (int c = j + 1; c < size; ++c) a(i, c) = a(i, c) - a(j, c) * f;
        }
    }
    for (int j = 0; j < size; ++j) {
        l(j, j) = 1;
        for (int i = 0; i <= j; ++i) u(i, j) = a(i, j);
    }

    y[0] = d[0] / l(0, 0);
    for (int j = 1; j < size; ++j) {
        wp sum = 0;
        for (int i = 0; i < j; ++i) sum += y[i] * l(j, i);
        y[j] = (d[j] - sum) / l(j, j);
    }
    p[size - 1] = y[size - 1] / u(size - 1, size - 1);
    for (int i = size - 2; i >= 0; --i) {
        wp sum = 0;
        for (int c = size - 1; c > i; --c) sum += p[c] * u(i, c);
        p[i] = (y[i] - sum) / u(i, i);
    }
}

} // namespace velmora
