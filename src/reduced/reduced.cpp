#include "reduced/reduced.hpp"

#include <cmath>

namespace velmora {

namespace {

// Nearest integer, halves away from zero. Values beyond the range of a count saturate (NaN gives
// 0), with room left for the + 1 of the grid counts.
int nint(wp x) {
    constexpr wp limit = 2147483646.0;
    if (!(x == x)) return 0;
    const wp rounded = std::round(x);
    if (rounded > limit) return static_cast<int>(limit);
    if (rounded < -limit) return -static_cast<int>(limit);
    return static_cast<int>(rounded);
}

} // namespace

void storeparameters(wp& minrad, wp& maxrad, wp& irad, int& nrad, wp& minri, wp& maxri, wp& iri, int& nri,
                     SavedRanges& origval, int stype) {
    if (stype == 0) {
        origval = {minrad, maxrad, irad, minri, maxri, iri};
    } else if (stype == 1) {
        minrad = origval[0];
        maxrad = origval[1];
        irad = origval[2];
        minri = origval[3];
        maxri = origval[4];
        iri = origval[5];
        nrad = nint((maxrad - minrad) / irad) + 1;
        nri = nint((maxri - minri) / iri) + 1;
    }
}

void reducedradri(std::span<const wp> p, wp& minrad, wp& maxrad, wp irad, int& nrad, wp& minri, wp& maxri,
                  wp iri, int& nri, const SavedRanges& origval, wp rifact, wp radfact, int& mlow) {
    maxrad = p[0] * (1 + radfact);
    minrad = (1 - radfact) * p[0];
    minri = (1 - rifact) * p[1];
    maxri = p[1] * (1 + rifact);
    if (origval[0] > minrad) minrad = origval[0];
    if (maxrad > origval[1]) maxrad = origval[1];
    if (origval[3] > minri) minri = origval[3];
    if (maxri > origval[4]) maxri = origval[4];
    mlow = nint((minri - origval[3]) / iri) + 1;
    nrad = nint((maxrad - minrad) / irad) + 1;
    nri = nint((maxri - minri) / iri) + 1;
}

} // namespace velmora
