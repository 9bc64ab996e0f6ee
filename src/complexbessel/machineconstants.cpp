// Machine constants of the complex Bessel module, derived from the parameters of the double format
// (53 binary digits, exponents -1021..1024, radix 2) exactly as the published algorithm derives them,
// and the shared underflow test of scaled values.
#include "complexbessel/complexbessel_internal.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace velmora::complexbessel {

namespace {

MachineConstants derive() {
    MachineConstants mc{};
    mc.tol = std::max(DBL_EPSILON, 1.0e-18);
    const dp r1m5 = std::log10(static_cast<dp>(FLT_RADIX));
    int k1 = DBL_MIN_EXP;       // -1021
    const int k2 = DBL_MAX_EXP; // 1024
    mc.elim = 2.303 * (std::min(std::abs(k1), std::abs(k2)) * r1m5 - 3.0);
    k1 = DBL_MANT_DIG - 1; // 52
    const dp aa = r1m5 * k1;
    mc.dig = std::min(aa, 18.0);
    mc.alim = mc.elim + std::max(-2.303 * aa, -41.45);
    mc.rl = 1.2 * mc.dig + 3.0;
    mc.fnul = 10.0 + 6.0 * (mc.dig - 3.0);
    return mc;
}

} // namespace

// Every driver and every Airy evaluation asks for the constants; they are derived once.
MachineConstants machineconstants() {
    static const MachineConstants mc = derive();
    return mc;
}

// A value carried times 1/tol is accepted unless its smaller component is at or below ascle and it is
// within one precision of its larger component, in which case multiplying by tol would flush that
// component and lose the phase.
void cuchk(cplx y, int& nz, dp ascle, dp tol) {
    nz = 0;
    const dp yr = std::abs(y.real());
    const dp yi = std::abs(y.imag());
    const dp st = std::min(yr, yi);
    if (st > ascle) return;
    const dp ss = std::max(yr, yi);
    if (ss < st / tol) nz = 1;
}

} // namespace velmora::complexbessel
