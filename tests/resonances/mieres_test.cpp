#include "resonances/airyroots.hpp"
#include "resonances/mieres.hpp"

#include "support/plainrefinement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

bool isnanposition(cwp z) {
    return std::isnan(z.real()) && std::isnan(z.imag());
}

// A row "n l m t re im" of a table of roots in tests/data, with the line it came from.
struct RootRow {
    int n = 0, l = 0, t = 0;
    double m = 0;
    long double re = 0, im = 0;
    std::string line;
};

// The rows of the table of roots `name`; a failure for a missing file or a row that does not read.
std::vector<RootRow> readroots(const std::string& name) {
    std::vector<RootRow> rows;
    std::ifstream data(std::string(VELMORA_TEST_DATA) + "/" + name);
    if (!data) ADD_FAILURE() << "missing " << name;
    std::string line;
    while (std::getline(data, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        RootRow row;
        std::string m, re, im;
        fields >> row.n >> row.l >> m >> row.t >> re >> im;
        if (!fields || row.l < 1 || row.l > 100) {
            ADD_FAILURE() << name << ": " << line;
            continue;
        }
        // strtod, since the narrowest linewidths lie below the double range and read as 0.
        row.m = std::strtod(m.c_str(), nullptr);
        row.re = std::strtold(re.c_str(), nullptr);
        row.im = std::strtold(im.c_str(), nullptr);
        row.line = line;
        rows.push_back(row);
    }
    return rows;
}

// The asymptotic starting values of n = 100, l = 1, m = 1.33 to the last digit, and the refined
// roots to the digits known (30-digit roots: 80.99427702054674 - 1.678632871509043e-8 i for TE,
// 81.45510425910770 - 2.381660259234179e-8 i for TM).
TEST(Mieres, StartingValuesOfModeNumber100) {
    const wp a1 = airyzeros()[1];
    EXPECT_EQ(asymptoticstart(100, a1, 1.33, 0), 80.99512100457392);
    EXPECT_EQ(asymptoticstart(100, a1, 1.33, 1), 81.45635237794717);
}

TEST(Mieres, RootsOfModeNumber100) {
    const wp a1 = airyzeros()[1];
    const cwp te = mieres(100, a1, 1.33, 0);
    const cwp tm = mieres(100, a1, 1.33, 1);
    EXPECT_NEAR(te.real(), 80.99427702, 5e-9);
    EXPECT_NEAR(te.imag(), -1.68e-8, 0.005e-8);
    EXPECT_NEAR(tm.real(), 81.45510426, 5e-9);
    EXPECT_NEAR(tm.imag(), -2.38e-8, 0.005e-8);
}

// Every row of the 30-digit table of roots of the resonance condition. The real part must agree
// within 1e-10 (the last Newton step is at most 1e-9 and the convergence quadratic, so the error is
// far below). The imaginary part within 1e-10 relative or 1e-12 absolute: below the turning point
// H(1) is dominated by its imaginary part and double precision carries its tiny real part, which
// sets the linewidth, only to about 1e-16 of |H(1)|.
TEST(Mieres, AgreesWithExactRootsOfTheResonanceCondition) {
    const AiryZeros airy = airyzeros();
    const std::vector<RootRow> rows = readroots("resonance_roots.txt");
    std::string worstre, worstim;
    double maxre = 0, maxim = 0;
    std::vector<double> relre; // relative errors of the real part, in units of machine epsilon
    for (const RootRow& row : rows) {
        const cwp z = mieres(row.n, airy[row.l], row.m, row.t);
        const double errre = static_cast<double>(std::fabs(z.real() - row.re));
        const double errim = static_cast<double>(std::fabs(z.imag() - row.im));
        const double tolim = std::max(1e-10 * static_cast<double>(std::fabs(row.im)), 1e-12);
        EXPECT_LE(errre, 1e-10) << row.line << "\n  mieres " << z;
        EXPECT_LE(errim, tolim) << row.line << "\n  mieres " << z;
        relre.push_back(errre / static_cast<double>(row.re) / 2.220446049250313e-16);
        if (!(errre <= maxre)) maxre = errre, worstre = row.line;
        if (!(errim / tolim <= maxim)) maxim = errim / tolim, worstim = row.line;
    }
    ASSERT_GT(rows.size(), 400u);
    std::ostringstream worst;
    worst.precision(3);
    worst << maxre << " at " << worstre;
    RecordProperty("worst_real_error", worst.str());
    worst.str("");
    std::sort(relre.begin(), relre.end());
    worst << "typical " << relre[relre.size() / 2] << ", worst " << relre.back() << " eps";
    RecordProperty("real_relative_error", worst.str());
    worst.str("");
    worst << maxim << " at " << worstim;
    RecordProperty("worst_imag_error_in_tolerances", worst.str());
}

// Ordinary whispering-gallery modes of high-index spheres, far below the turning point outside:
// at n = 1000, m = 2 |h_n| is about 1e170 and the products of the Newton step would overflow; at
// n = 1500, m = 2.5 H(1) itself lies beyond the double range. Roots from the 30-digit table.
TEST(Mieres, HighModeNumbersAtHighRelativeRI) {
    const AiryZeros airy = airyzeros();
    struct Case {
        int n, l;
        double m;
        int t;
        double root;
    } cases[] = {{1000, 5, 2.0, 0, 531.7838634839738806},
                 {900, 2, 2.0, 1, 465.9285578070219676},
                 {1500, 3, 2.5, 1, 620.3938144870833933}};
    for (const Case& c : cases) {
        const cwp z = mieres(c.n, airy[c.l], c.m, c.t);
        EXPECT_NEAR(z.real(), c.root, 1e-10) << "n = " << c.n;
        EXPECT_NEAR(z.imag(), 0.0, 1e-12) << "n = " << c.n;
    }
}

TEST(Mieres, AnyNonZeroPolarizationIsTm) {
    const wp a2 = airyzeros()[2];
    for (int n : {20, 60}) {
        const cwp tm = mieres(n, a2, 1.45, 1);
        const cwp other = mieres(n, a2, 1.45, 2);
        EXPECT_EQ(tm.real(), other.real());
        EXPECT_EQ(tm.imag(), other.imag());
        EXPECT_LT(mieres(n, a2, 1.45, 0).real(), tm.real()) << "TE lies below TM for m > 1";
    }
}

// Positions that are not defined come back as NaN in both parts, never as values read from a
// buffer the Bessel functions did not write.
TEST(Mieres, UndefinedPositionsAreNaN) {
    const wp a1 = airyzeros()[1];
    const wp inf = std::numeric_limits<wp>::infinity();
    for (int n : {1, 0, -1, -50}) EXPECT_TRUE(isnanposition(mieres(n, a1, 1.33, 0))) << "n = " << n;
    // A sphere of relative RI 1 or less confines no light; non-finite inputs have no resonance.
    for (wp m : {1.0, 0.9, -1.5, std::nan(""), inf}) {
        int steps = -1;
        EXPECT_TRUE(isnanposition(mieres(40, a1, m, 1, &steps))) << "m = " << m;
        EXPECT_EQ(steps, 0);
    }
    for (wp ar : {std::nan(""), inf, -inf})
        EXPECT_TRUE(isnanposition(mieres(40, ar, 1.33, 0))) << "ar = " << ar;
    // So close to 1 no mode of order 1 at n = 400 is confined (Newton's method from the start ran
    // to its step limit and ended at -1.3e8 there).
    EXPECT_TRUE(isnanposition(mieres(400, a1, 1.0001, 0)));
    // An Airy zero so large that the start lies far below the turning point: |H| overflows there,
    // and a value that is none of the table's zeros names no mode order to search for.
    EXPECT_TRUE(isnanposition(mieres(40, 1e6, 1.33, 0)));
}

// The root of each order as the contour count orders the resonances, for the cases where Newton's
// method from the asymptotic start ends elsewhere: at the root of another order (the first two
// rows, the second a mode order that it gave to order 4), or at the mirror image -conj(z) of a root
// (the third row, which it answered with -22.99 - 1.50i).
TEST(Mieres, LeakyModesOfTheAskedOrder) {
    const AiryZeros airy = airyzeros();
    struct Case {
        int n, l;
        double m;
        int t;
        cwp root;
    } cases[] = {{10, 2, 1.33, 1, {12.446346729563022, -1.5434892279296695}},
                 {200, 3, 1.05, 0, {213.04894178770023, -1.9831530272960439}},
                 {22, 1, 1.1, 1, {22.994738238829363, -1.4960616056049776}},
                 {22, 4, 1.1, 1, {33.735396688139421, -2.3460691182233375}},
                 {10, 5, 1.33, 1, {22.209703701742689, -0.87731162834243113}},
                 {2, 6, 1.05, 0, {19.307242882368094, -1.7739890085810709}}};
    for (const Case& c : cases) {
        const cwp z = mieres(c.n, airy[c.l], c.m, c.t);
        EXPECT_LE(std::abs(z - c.root), 1e-9 * std::abs(c.root))
            << "n " << c.n << " l " << c.l << " m " << c.m << " t " << c.t << ": " << z;
    }
}

// Every root of the reference set of low-Q modes (tests/data/leaky_roots.txt, mode orders from a
// contour count): mieres gives the root of the asked order or NaN, never another root. The rows
// are counted apart where Newton's method from the asymptotic start alone already ends at the
// right root and where it does not.
TEST(Mieres, LeakyReferenceRootsOrNaN) {
    const AiryZeros airy = airyzeros();
    struct Tally {
        int rows = 0, right = 0, nan = 0;
    } plainright, plainwrong;
    for (const RootRow& row : readroots("leaky_roots.txt")) {
        const cwp root(static_cast<double>(row.re), static_cast<double>(row.im));
        const cwp plain = testing::plainrefinement(row.n, airy[row.l], row.m, row.t);
        Tally& tally = std::abs(plain - root) <= 1e-9 * std::abs(root) ? plainright : plainwrong;
        ++tally.rows;
        const cwp z = mieres(row.n, airy[row.l], row.m, row.t);
        if (isnanposition(z))
            ++tally.nan;
        else if (std::abs(z - root) <= 1e-9 * std::abs(root))
            ++tally.right;
        else
            ADD_FAILURE() << row.line << "\n  mieres " << z;
    }
    ASSERT_GT(plainright.rows + plainwrong.rows, 1000);
    for (const auto& [name, tally] :
         {std::pair{"newton_right", plainright}, std::pair{"newton_wrong", plainwrong}})
        RecordProperty(name, std::to_string(tally.rows) + " rows: " + std::to_string(tally.right) +
                                 " right, " + std::to_string(tally.nan) + " NaN");
}

// Over a sweep of low and moderate mode numbers and relative RIs 1.02..2.5 in steps of 2 % (every
// mode order passes through the top of the barrier on the way), the real parts of orders 1..8
// increase strictly wherever they are found (a refinement kept at the root of the order below
// would repeat that root), and every position found lies in the right half plane, on or below the
// real axis; where Newton's method from the asymptotic start ends at that same root, mieres returns
// its value bit for bit.
TEST(Mieres, OrdersIncreaseAndRightRefinementsStayBitForBit) {
    const AiryZeros airy = airyzeros();
    int kept = 0;
    std::vector<double> ris;
    for (double m = 1.02; m < 2.5; m *= 1.02) ris.push_back(m);
    for (double m : ris)
        for (int n : {2, 3, 5, 8, 12, 18, 27, 40, 60, 90, 135, 200, 300, 450})
            for (int t = 0; t <= 1; ++t) {
                double previous = 0;
                for (int l = 1; l <= 8; ++l) {
                    const cwp z = mieres(n, airy[l], m, t);
                    const cwp plain = testing::plainrefinement(n, airy[l], m, t);
                    if (std::abs(plain - z) <= 1e-7 * std::abs(z)) {
                        EXPECT_EQ(plain, z) << "n " << n << " l " << l << " m " << m << " t " << t;
                        ++kept;
                    }
                    if (isnanposition(z)) continue;
                    EXPECT_GT(z.real(), previous) << "n " << n << " l " << l << " m " << m << " t " << t;
                    EXPECT_LE(z.imag(), 1e-12 * z.real())
                        << "n " << n << " l " << l << " m " << m << " t " << t;
                    previous = z.real();
                }
            }
    EXPECT_GT(kept, 0);
}

TEST(Newton, NaNAndTinyStartsComeBackUnchanged) {
    int steps = -1;
    cwp z(std::nan(""), 0.0);
    newton(z, 40, 1.33, 1.0, &steps);
    EXPECT_TRUE(std::isnan(z.real()));
    EXPECT_EQ(steps, 0);
    for (cwp start : {cwp(0.0, 0.0), cwp(1e-9, 0.0), cwp(-6e-10, 8e-10)}) {
        z = start;
        newton(z, 40, 1.33, 1.0, &steps);
        EXPECT_EQ(z, start);
        EXPECT_EQ(steps, 0);
    }
    // Just above the threshold the refinement goes on from the start.
    z = cwp(2e-9, 0.0);
    newton(z, 40, 1.33, 1.0, &steps);
    EXPECT_NE(z, cwp(2e-9, 0.0));
    EXPECT_GE(steps, 1);
}

} // namespace
} // namespace velmora
