// Accuracy of cbesj and cbesh against the high-precision reference runs in tests/data (made by
// tools/make_bessel_reference.py). The measure is normwise per run of five orders: the largest
// |computed - true| divided by the largest true magnitude among the five members, which stays fair
// next to zeros of J where a member's own relative error is amplified by the rounding of z. Runs whose
// largest member lies outside 1e-290..1e290 are not judged.
#include "complexbessel/complexbessel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using velmora::complexbessel::cbesh;
using velmora::complexbessel::cbesj;
using velmora::complexbessel::cplx;

constexpr int members = 5;
constexpr double eps = std::numeric_limits<double>::epsilon();

struct ReferenceRun {
    std::string kind; // J, H1 or H2
    cplx z;
    double fnu = 0.0;
    long double re[members] = {};
    long double im[members] = {};
    std::string line;
};

std::vector<ReferenceRun> readreference(const std::string& name) {
    std::vector<ReferenceRun> runs;
    const std::string path = std::string(VELMORA_TEST_DATA) + "/" + name;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "cannot open " << path;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        ReferenceRun run;
        std::string re, im, fnu;
        fields >> run.kind >> re >> im >> fnu;
        run.z = cplx(std::strtod(re.c_str(), nullptr), std::strtod(im.c_str(), nullptr));
        run.fnu = std::strtod(fnu.c_str(), nullptr);
        for (int k = 0; k < members; ++k) {
            std::string a, b;
            fields >> a >> b;
            // long double keeps values beyond the double range readable for the magnitude test
            run.re[k] = std::strtold(a.c_str(), nullptr);
            run.im[k] = std::strtold(b.c_str(), nullptr);
        }
        EXPECT_FALSE(fields.fail()) << name << ": malformed line: " << line;
        run.line = line;
        runs.push_back(run);
    }
    return runs;
}

// Worst and typical normwise error of one class of runs, with the row of the worst.
struct ErrorSummary {
    std::vector<double> errors;
    double worst = 0.0;
    std::string worstrow;
    int failures = 0;

    void add(double error, const std::string& row) {
        errors.push_back(error);
        if (!(error <= worst)) {
            worst = error;
            worstrow = row;
        }
    }
    double typical() {
        if (errors.empty()) return 0.0;
        std::vector<double> sorted = errors;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

// Error of one run, or infinity when the driver reported a failure for a representable result.
double runerror(const ReferenceRun& run, int& ierr, bool& judged) {
    long double scale = 0.0L;
    for (int k = 0; k < members; ++k) scale = std::max(scale, std::hypot(run.re[k], run.im[k]));
    judged = scale >= 1e-290L && scale <= 1e290L;
    if (!judged) return 0.0;
    cplx cy[members];
    int nz = 0;
    ierr = 0;
    if (run.kind == "J")
        cbesj(run.z, run.fnu, 1, members, cy, nz, ierr);
    else
        cbesh(run.z, run.fnu, 1, run.kind == "H1" ? 1 : 2, members, cy, nz, ierr);
    if (ierr != 0 && ierr != 3) return std::numeric_limits<double>::infinity();
    long double worst = 0.0L;
    for (int k = 0; k < members; ++k) {
        if (!std::isfinite(cy[k].real()) || !std::isfinite(cy[k].imag()))
            return std::numeric_limits<double>::infinity();
        const long double dr = static_cast<long double>(cy[k].real()) - run.re[k];
        const long double di = static_cast<long double>(cy[k].imag()) - run.im[k];
        worst = std::max(worst, std::hypot(dr, di) / scale);
    }
    return static_cast<double>(worst);
}

// Judges runs: orders up to 100 against lowtarget, above against hightarget. Prints the worst and
// typical errors with the worst row and returns the number of runs above their target.
int checkruns(const std::string& name, const std::vector<ReferenceRun>& runs, double lowtarget,
              double hightarget) {
    ErrorSummary low, high;
    int skipped = 0;
    for (const ReferenceRun& run : runs) {
        int ierr = 0;
        bool judged = false;
        const double error = runerror(run, ierr, judged);
        if (!judged) {
            ++skipped;
            continue;
        }
        ErrorSummary& summary = run.fnu + members - 1 <= 100.0 ? low : high;
        summary.add(error, run.line + "  (ierr " + std::to_string(ierr) + ")");
        const double target = &summary == &low ? lowtarget : hightarget;
        if (!(error <= target) && ++summary.failures <= 10)
            std::printf("%s: above target, %.3g: %s\n", name.c_str(), error, run.line.c_str());
    }
    for (auto [summary, label, target] : {std::tuple{&low, "orders up to 100", lowtarget},
                                          std::tuple{&high, "orders above 100", hightarget}}) {
        if (summary->errors.empty()) continue;
        std::printf("%s, %s: %zu runs, typical %.2f eps, worst %.2f eps (target %.0f eps), %d above target\n"
                    "  worst row: %s\n",
                    name.c_str(), label, summary->errors.size(), summary->typical() / eps,
                    summary->worst / eps, target / eps, summary->failures, summary->worstrow.c_str());
    }
    if (skipped > 0) std::printf("%s: %d runs outside the double range not judged\n", name.c_str(), skipped);
    return low.failures + high.failures;
}

void checkfile(const std::string& name, double lowtarget, double hightarget) {
    const std::vector<ReferenceRun> runs = readreference(name);
    ASSERT_FALSE(runs.empty());
    const int failures = checkruns(name, runs, lowtarget, hightarget);
    EXPECT_EQ(failures, 0) << name << ": " << failures << " runs above the target (listed above)";
}

// The targets are the errors a faithful double-precision implementation of the algorithm shows on
// such points: the argument reductions and the recurrences over five orders each cost a few hundred
// units of round-off at high orders, while a wrong table entry, branch or scaling costs many digits.
constexpr double programlow = 2e-13, programhigh = 2e-12, planelow = 5e-13, planehigh = 2e-12;

TEST(BesselAccuracy, ProgramRegion) {
    checkfile("bessel_reference_program.txt", programlow, programhigh);
}

TEST(BesselAccuracy, WholePlane) {
    checkfile("bessel_reference_plane.txt", planelow, planehigh);
}

TEST(BesselAccuracy, NearOverflowAndUnderflow) {
    checkfile("bessel_reference_extreme.txt", planelow, planehigh);
}

// On and at either side of every method boundary, and at points that broke other implementations.
TEST(BesselAccuracy, MethodBoundaries) {
    checkfile("bessel_reference_boundary.txt", planelow, planehigh);
}

} // namespace
