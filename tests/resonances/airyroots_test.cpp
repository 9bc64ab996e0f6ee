#include "resonances/airyroots.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace velmora {
namespace {

// Each stored zero against the 30-digit mpmath table; the tolerance of 2 units in the last place
// allows the established values that are not correctly rounded.
TEST(AiryRoots, WithinTwoUlpOfTheTrueZeros) {
    AiryZeros airy{};
    airyroots(airy);
    std::ifstream data(VELMORA_TEST_DATA "/airy_zeros.txt");
    ASSERT_TRUE(data) << "missing airy_zeros.txt";
    std::string line;
    int rows = 0;
    double worst = 0;
    int worstrow = 0;
    while (std::getline(data, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int s = 0;
        long double truth = 0;
        fields >> s >> truth;
        ASSERT_TRUE(s >= 1 && s <= 100) << line;
        ++rows;
        // The difference in extended precision, so that the truth keeps about 19 digits.
        long double ulp = std::nextafter(airy[s], 1e300) - airy[s];
        double ulps = static_cast<double>(std::fabs(airy[s] - truth) / ulp);
        if (ulps > worst) worst = ulps, worstrow = s;
        EXPECT_LE(ulps, 1.0) << "airy(" << s << ") = " << airy[s] << ", true " << line;
    }
    EXPECT_EQ(rows, 100);
    RecordProperty("worst_ulp", std::to_string(worst) + " at " + std::to_string(worstrow));
}

TEST(AiryRoots, EstablishedRowsAndOrder) {
    AiryZeros airy{};
    airyroots(airy);
    EXPECT_EQ(airy[1], 2.338107410459767);
    EXPECT_EQ(airy[2], 4.087949444130971);
    EXPECT_EQ(airy[10], 12.828776752865759);
    EXPECT_EQ(airy[100], 60.45555727411669);
    for (int l = 2; l <= 100; ++l) EXPECT_LT(airy[l - 1], airy[l]) << "at l = " << l;
}

} // namespace
} // namespace velmora
