#include "core/rifunction.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace velmora {
namespace {

const wp nan = std::numeric_limits<wp>::quiet_NaN();

TEST(Fri, SeriesFormsAndTheirDegrees) {
    // p(1) is the radius and must not enter; dv = v - v0 = 2 in every row.
    const std::vector<wp> p{nan, 1.5, 0.25, 0.125};
    struct Case {
        int k;
        RIForm form;
        wp expected;
    } cases[] = {
        {0, RIForm::series, 1.5},            // k = 0: m0 alone
        {1, RIForm::series, 1.5 + 0.25 * 2}, // linear dispersion
        {2, RIForm::series, 1.5 + 0.25 * 2 + 0.125 * 4},
        {2, RIForm::cauchy, 1.5 + 0.25 * 4 + 0.125 * 16}, // Cauchy form: even powers
    };
    for (const Case& c : cases) EXPECT_EQ(fri(p, RIFunction{c.k, c.form, 1.0}, 3.0, 1.0), c.expected) << c.k;
}

TEST(Fri, AtTheReferenceWavenumberGivesM0) {
    const std::vector<wp> p{7.0, 1.25, 3.0, -2.0, 5.0};
    EXPECT_EQ(fri(p, RIFunction{3, RIForm::series, 0.5}, 0.5, 0.5), 1.25);
    EXPECT_EQ(fri(p, RIFunction{3, RIForm::cauchy, 0.5}, 0.5, 0.5), 1.25);
}

TEST(Fri, TermsAreAddedInIncreasingOrder) {
    // 1 + 1e16 loses the 1 before -1e16 cancels the big term.
    const std::vector<wp> p{0.0, 1.0, 1e16, -1e16};
    EXPECT_EQ(fri(p, RIFunction{2, RIForm::series, 1.0}, 2.0, 1.0), 0.0);
}

TEST(Midpoint, NegativeReferenceTakesTheMeanOfTheFrame) {
    const std::vector<wp> vexp{1.0, 2.0, 4.5, 100.0};
    EXPECT_EQ(midpoint(-1.0, vexp, 3), 2.5);
    EXPECT_EQ(midpoint(-0.5, vexp, 3), 2.5);
    // Summed in index order from 0: both ones are lost against 1e16.
    EXPECT_EQ(midpoint(-1.0, std::vector<wp>{1e16, 1.0, 1.0, -1e16}, 4), 0.0);
    EXPECT_TRUE(std::isnan(midpoint(-1.0, vexp, 0)));
}

TEST(Midpoint, OtherReferencesAreKeptWithoutLookingAtThePeaks) {
    const std::vector<wp> vexp{nan, nan};
    EXPECT_EQ(midpoint(0.0, vexp, 2), 0.0);
    EXPECT_EQ(midpoint(0.00125, vexp, 2), 0.00125);
    EXPECT_TRUE(std::isnan(midpoint(nan, vexp, 2)));
}

} // namespace
} // namespace velmora
