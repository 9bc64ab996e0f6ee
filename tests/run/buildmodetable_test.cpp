#include "run/buildmodetable.hpp"
#include "run/progress.hpp"

#include "resonances/spheremodel.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Mode orders 1 and 2 with different mode-number ranges, so that the n index spans more than
// each order's own range; nri = 1 has only the outer points around its single point.
TEST(BuildModeTable, PositionsSlopesInterceptsAndUnfilledZeros) {
    const DielectricSphere model;
    const ModeRanges modes{1, 2, {20, 22}, {24, 23}};
    for (int nri : {1, 3}) {
        const double minri = 1.33, iri = 0.01;
        ModeTable table(nri, 1, 2, 20, 24);
        std::ostringstream console;
        buildmodetable(table, model, Axis{minri, 0, iri, table.nri()}, modes, 1, console);
        EXPECT_EQ(console.str(), "Constructing table of modes.\r\nTable of modes is built.\r\n");
        // The same values on several threads.
        ModeTable parallel(nri, 1, 2, 20, 24);
        buildmodetable(parallel, model, Axis{minri, 0, iri, parallel.nri()}, modes, 3, console);
        EXPECT_EQ(parallel.elements(), table.elements());
        for (int m = 0; m <= nri + 1; ++m) {
            const double cri = (m - 1) * iri + minri;
            for (int l = 1; l <= 2; ++l)
                for (int n = 20; n <= 24; ++n)
                    for (int t = 0; t <= 1; ++t) {
                        const bool filled = n >= modes.lowest(l) && n <= modes.highest(l);
                        const double position = filled ? model.peak({n, l, t}, cri) : 0.0;
                        EXPECT_EQ(table(m, n, l, t, 1), position) << m << " " << n << " " << l << " " << t;
                        if (m == 0 || m == nri + 1 || !filled) {
                            EXPECT_EQ(table(m, n, l, t, 2), 0.0);
                            EXPECT_EQ(table(m, n, l, t, 3), 0.0);
                            continue;
                        }
                        const double slope =
                            (model.peak({n, l, t}, cri + iri) - model.peak({n, l, t}, cri - iri)) / (2 * iri);
                        EXPECT_NEAR(table(m, n, l, t, 2), slope, 1e-9 * std::abs(slope));
                        EXPECT_LT(table(m, n, l, t, 2), 0) << "positions fall as the RI grows";
                        EXPECT_DOUBLE_EQ(table(m, n, l, t, 3), position - cri * table(m, n, l, t, 2));
                    }
        }
    }
}

// The build tells its progress as shares within 0..1 and ends with 1, once, before its closing
// notice; the console lines stay as they are.
TEST(BuildModeTable, ProgressEndsWithTheWholeBeforeTheClosingNotice) {
    const DielectricSphere model;
    const ModeRanges modes{1, 2, {20, 22}, {24, 23}};
    ModeTable table(3, 1, 2, 20, 24);
    std::ostringstream console;
    std::vector<double> shares;
    std::string before;
    buildmodetable(table, model, Axis{1.33, 0, 0.01, table.nri()}, modes, 3, console, [&](double share) {
        shares.push_back(share);
        if (share == 1) before = console.str();
    });
    EXPECT_EQ(console.str(), "Constructing table of modes.\r\nTable of modes is built.\r\n");
    EXPECT_EQ(before, "Constructing table of modes.\r\n");
    ASSERT_FALSE(shares.empty());
    EXPECT_EQ(shares.back(), 1);
    for (std::size_t i = 0; i + 1 < shares.size(); ++i) {
        EXPECT_GE(shares[i], 0);
        EXPECT_LT(shares[i], 1);
    }
}

TEST(ProgressLine, RewritesItsLineAsThePercentageGrowsAndClearsIt) {
    std::ostringstream out;
    {
        ProgressLine line(out, "Work");
        line.show(0.421);
        line.show(0.425); // the same percentage
        line.show(0.3);   // a late report from another thread
        line.show(0.5);
        EXPECT_EQ(out.str(), "\rWork: 42%\rWork: 50%");
        line.show(1);
        EXPECT_EQ(out.str(), "\rWork: 42%\rWork: 50%\r          \r");
    }
    // Nothing shown, nothing cleared.
    std::ostringstream quiet;
    { ProgressLine line(quiet, "Work"); }
    EXPECT_EQ(quiet.str(), "");
}

} // namespace
} // namespace velmora
