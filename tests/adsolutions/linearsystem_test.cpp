#include "adsolutions/linearsystem.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora {
namespace {

constexpr wp twopi = 6.283185307179586;

struct Case {
    int k;
    int fcau;
    wp v0;
};

// Tangent lines built so that the residuals vanish at known parameters: the assembled system must
// give those parameters back. Wavenumbers of order one with a wide spread keep the normal equations
// well conditioned, irregular slopes keep the radius column apart from the RI columns; the
// tolerance covers rounding amplified by the condition of the normal equations.
TEST(FillAdFindPar, RecoverParametersOfConsistentTangentLines) {
    const Case cases[] = {{0, 0, 1.0}, {1, 0, 1.0}, {2, 0, 0.9}, {3, 0, 1.0},
                          {1, 1, 0.0}, {3, 1, 0.0}, {2, 2, 1.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("k " + std::to_string(c.k) + " fcau " + std::to_string(c.fcau));
        const int size = c.k + 2;
        std::vector<wp> truth = {2.5, 1.33, 0.2, -0.05, 0.01};
        truth.resize(size);
        const int setsize = 7;
        std::vector<wp> v(setsize), q(setsize), b(setsize);
        for (int j = 0; j < setsize; ++j) {
            v[j] = 0.5 + 0.17 * j;
            q[j] = -4.0 - std::sin(3.0 * j);
            wp m = 0;
            for (int i = 1; i < size; ++i) {
                const int e = c.fcau == 1 ? 2 * (i - 1) : i - 1;
                m += truth[i] * std::pow(v[j] - c.v0, e);
            }
            b[j] = twopi * truth[0] * v[j] - q[j] * m;
        }
        SquareMatrix a(size);
        std::vector<wp> d(size), p(size);
        const RIFunction rif{c.k, c.fcau == 1 ? RIForm::cauchy : RIForm::series, c.v0};
        fillad(a, d, q, b, v, c.v0, setsize, rif);
        findpar(a, d, p, c.k);
        for (int i = 0; i < size; ++i) EXPECT_NEAR(p[i], truth[i], 1e-11) << i;
    }
}

TEST(FindPar, SolvesWithoutPivoting) {
    // A non-symmetric system whose elimination needs no row exchange.
    SquareMatrix a(3);
    const wp rows[3][3] = {{4, -2, 1}, {3, 6, -4}, {2, 1, 8}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a(i, j) = rows[i][j];
    const std::vector<wp> x = {1.5, -2, 0.25};
    std::vector<wp> d(3, 0), p(3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) d[i] += rows[i][j] * x[j];
    findpar(a, d, p, 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], x[i], 1e-15) << i;
}

TEST(FindPar, ZeroPivotGivesNonFiniteParameters) {
    // A leading zero pivot: a row exchange would solve it, elimination without pivoting cannot.
    SquareMatrix a(2);
    a(0, 0) = 0;
    a(0, 1) = 1;
    a(1, 0) = 1;
    a(1, 1) = 1;
    const std::vector<wp> d = {1, 2};
    std::vector<wp> p(2);
    findpar(a, d, p, 0);
    EXPECT_FALSE(std::isfinite(p[0]) && std::isfinite(p[1]));
}

} // namespace
} // namespace velmora
