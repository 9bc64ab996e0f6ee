#include "adsolutions/leastsquares.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora {
namespace {

// A fit's shape: a radius column of size 0.01 beside RI columns of size 60 and 60 * 1e-5, the
// slopes of two mode orders 3 % apart, twelve rows.
std::vector<wp> fitmatrix(int rows) {
    std::vector<wp> j;
    for (int i = 0; i < rows; ++i) {
        const wp dv = (i - 5.5) * 1e-5;
        const wp slope = -60 * (1 + 0.03 * (i % 2)) * (1 + 600 * dv);
        j.push_back(6.283185307179586 * (1.6e-3 + dv));
        j.push_back(slope);
        j.push_back(slope * dv);
    }
    return j;
}

TEST(LeastSquares, ConsistentProblemIsSolvedExactly) {
    const std::vector<wp> j = fitmatrix(12);
    const std::vector<wp> d = {2.5, -0.01, 7.0};
    std::vector<wp> r(12);
    for (int i = 0; i < 12; ++i) r[i] = j[3 * i] * d[0] + j[3 * i + 1] * d[1] + j[3 * i + 2] * d[2];
    const LeastSquares problem(j, 12, 3);
    ASSERT_FALSE(problem.singular());
    wp rss = -1;
    const std::vector<wp> solved = problem.solve(r, &rss);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(solved[c], d[c], 1e-9 * std::fabs(d[c])) << c;
    EXPECT_LT(rss, 1e-20);
}

// The minimal sum of squares is that of the returned solution, whose residual is orthogonal to the
// columns; the inverse is (J^T J)^-1.
TEST(LeastSquares, InconsistentProblemAndInverse) {
    const std::vector<wp> j = fitmatrix(12);
    std::vector<wp> r(12);
    for (int i = 0; i < 12; ++i) r[i] = std::sin(1.7 * i) * 1e-3;
    const LeastSquares problem(j, 12, 3);
    wp rss = 0;
    const std::vector<wp> d = problem.solve(r, &rss);
    std::vector<wp> e(12);
    wp sum = 0;
    for (int i = 0; i < 12; ++i) {
        e[i] = r[i] - (j[3 * i] * d[0] + j[3 * i + 1] * d[1] + j[3 * i + 2] * d[2]);
        sum += e[i] * e[i];
    }
    EXPECT_NEAR(rss, sum, 1e-9 * sum);
    for (int c = 0; c < 3; ++c) {
        wp dot = 0, length = 0;
        for (int i = 0; i < 12; ++i) {
            dot += j[3 * i + c] * e[i];
            length += j[3 * i + c] * j[3 * i + c];
        }
        EXPECT_LT(std::fabs(dot), 1e-9 * std::sqrt(length * sum)) << c;
    }
    // (J^T J) times the inverse is the unit matrix, compared for the columns scaled to unit length
    // (entry (a, b) times |column b| / |column a|), to the accuracy that their condition number of
    // about 1e4 leaves.
    const std::vector<wp> inverse = problem.inverse();
    wp lengths[3] = {};
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 12; ++i) lengths[c] += j[3 * i + c] * j[3 * i + c];
        lengths[c] = std::sqrt(lengths[c]);
    }
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            wp product = 0;
            for (int c = 0; c < 3; ++c) {
                wp gram = 0;
                for (int i = 0; i < 12; ++i) gram += j[3 * i + a] * j[3 * i + c];
                product += gram * inverse[3 * c + b];
            }
            EXPECT_NEAR(product * lengths[b] / lengths[a], a == b ? 1 : 0, 1e-10) << a << " " << b;
        }
}

TEST(LeastSquares, DependentColumnsAreSingular) {
    std::vector<wp> j = fitmatrix(12);
    for (int i = 0; i < 12; ++i) j[3 * i + 2] = 1e-6 * j[3 * i + 1]; // a multiple of column 1
    const LeastSquares dependent(j, 12, 3);
    EXPECT_TRUE(dependent.singular());
    EXPECT_TRUE(std::isnan(dependent.solve(std::vector<wp>(12, 1.0))[0]));
    EXPECT_TRUE(std::isnan(dependent.inverse()[0]));
    for (int i = 0; i < 12; ++i) j[3 * i + 2] = 0;
    EXPECT_TRUE(LeastSquares(j, 12, 3).singular());
    EXPECT_TRUE(LeastSquares(fitmatrix(2), 2, 3).singular()); // fewer rows than columns
}

} // namespace
} // namespace velmora
