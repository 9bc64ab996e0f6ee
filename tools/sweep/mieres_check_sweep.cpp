// The dense sweep behind the wider check of mieres (vouchedrefinement): for every mode of the grid,
// Newton's method from the asymptotic start, the check's verdict on its result, and the root of
// the asked order followed independently in m from a confined start (followorder). Prints how many
// refinements the check vouches for, how many of them are not the followed root (must be 0), how
// many right refinements it leaves to the confirmation, and the phase offsets theta - theta_l of
// the right and the wrong refinements inside the check's other bounds, the margins the window
// keeps.
//
//     sweep_mieres_check [--shifted]
//
// The grid: mode numbers 10..300 each and on to 1500 in steps of 2 %, orders 1..8, relative RIs
// 1.02..2.5 in steps of 0.5 %, both polarizations (about a million modes; a few minutes on two
// cores). --shifted moves the relative RIs and the mode numbers above 300 half a step and takes
// orders 1..10. The source file of mieres is compiled into this program, since the check and the
// follower are internal to it.
#include "../../src/resonances/mieres.cpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace velmora;

struct Tally {
    long modes = 0, vouched = 0, vouchedwrong = 0, unfollowed = 0, rightleft = 0, rightbelow = 0;
    wp rightlow = 1e9, righthigh = -1e9, wronghigh = -1e9;
    void add(const Tally& o) {
        modes += o.modes, vouched += o.vouched, vouchedwrong += o.vouchedwrong;
        unfollowed += o.unfollowed, rightleft += o.rightleft, rightbelow += o.rightbelow;
        rightlow = std::min(rightlow, o.rightlow), righthigh = std::max(righthigh, o.righthigh);
        wronghigh = std::max(wronghigh, o.wronghigh);
    }
};

// The phase offset theta(m Re z) - theta_l of the check; NaN where m Re z <= nu.
wp phaseoffset(cwp z, int n, wp ar, wp m) {
    return internalphase(z, n, m) - zerophase(ar);
}

void sweepmode(int n, int l, wp m, int t, const AiryZeros& airy, Tally& tally) {
    const wp ar = airy[l];
    const wp x0 = asymptoticstart(n, ar, m, t);
    cwp z(x0, 0.0);
    int steps = 0;
    newton(z, n, m, polarizationfactor(m, t), &steps);
    ++tally.modes;
    const bool vouched = vouchedrefinement(z, x0, n, ar, m, steps);
    const bool inbounds = withinwidebounds(z, x0, n, ar, m, steps);
    if (!vouched && !inbounds) return;
    int more = 0;
    const cwp root = followorder(n, ar, m, t, more);
    if (!finite(root)) {
        tally.unfollowed += vouched;
        return;
    }
    const bool right = std::abs(root - z) <= 1e-7 * std::abs(root);
    tally.vouched += vouched;
    tally.vouchedwrong += vouched && !right;
    tally.rightleft += right && !vouched;
    const wp offset = phaseoffset(z, n, ar, m);
    if (!inbounds || std::isnan(offset)) return;
    if (right && offset < phasebelow) {
        ++tally.rightbelow;
    } else if (right) {
        tally.rightlow = std::min(tally.rightlow, offset),
        tally.righthigh = std::max(tally.righthigh, offset);
    } else {
        tally.wronghigh = std::max(tally.wronghigh, offset);
    }
    if (vouched && !right)
        std::printf(
            "vouched but wrong: n %d l %d m %.6f t %d: %.12g %+.12gi, the order's root %.12g %+.12gi\n", n, l,
            m, t, z.real(), z.imag(), root.real(), root.imag());
}

} // namespace

int main(int argc, char** argv) {
    const bool shifted = argc > 1 && std::strcmp(argv[1], "--shifted") == 0;
    const AiryZeros airy = airyzeros();
    std::vector<int> ns;
    for (int n = 10; n <= 300; ++n) ns.push_back(n);
    for (double x = shifted ? 303 : 306; x <= 1500; x *= 1.02) ns.push_back(static_cast<int>(x));
    std::vector<wp> ms;
    for (wp m = shifted ? 1.0225 : 1.02; m <= 2.5; m *= 1.005) ms.push_back(m);
    const int lmax = shifted ? 10 : 8;

    Tally total;
    const long count = static_cast<long>(ns.size() * ms.size());
#pragma omp parallel
    {
        Tally mine;
#pragma omp for schedule(dynamic, 16)
        for (long k = 0; k < count; ++k)
            for (int l = 1; l <= lmax; ++l)
                for (int t = 0; t <= 1; ++t)
                    sweepmode(ns[k / ms.size()], l, ms[k % ms.size()], t, airy, mine);
#pragma omp critical
        total.add(mine);
    }
    std::printf(
        "modes %ld, vouched for %ld, of them not the root of the asked order %ld (not followed %ld)\n",
        total.modes, total.vouched, total.vouchedwrong, total.unfollowed);
    std::printf("right refinements left to the confirmation %ld\n", total.rightleft);
    std::printf(
        "phase offsets within the other bounds: right %.4f .. %.4f and %ld below %.2f, wrong at most %.4f\n",
        total.rightlow, total.righthigh, total.rightbelow, phasebelow, total.wronghigh);
    return total.vouchedwrong == 0 ? 0 : 1;
}
