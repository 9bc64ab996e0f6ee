// The assignment search as the plain loop nest: every mode for every peak at every grid point. The
// fast search must reproduce its modeset, p and finite-score flag bit for bit, and its score of
// every grid point.
#pragma once

#include "analysis/assignmodes.hpp"
#include "core/rifunction.hpp"

#include <cmath>
#include <limits>
#include <vector>

namespace velmora::testing {

// At the grid point (crad, table RI point m, m1): the smallest distance of each peak to the modes
// in modeer and the first mode in loop order at that distance in currset.
inline void nearestmodes(int cmodes, int minl, int maxl, std::span<const int> minn, std::span<const int> maxn,
                         std::span<const wp> vexp, wp v0t, const ModeTable& modetable, wp crad, int m, wp m1,
                         std::vector<wp>& modeer, std::vector<ModeAssignment>& currset) {
    const wp twopi = 6.283185307179586;
    const wp largest = std::numeric_limits<wp>::max();
    std::vector<wp> xexp(cmodes), m1exp(cmodes);
    for (int i = 0; i < cmodes; ++i) {
        xexp[i] = (twopi * crad) * vexp[i];
        m1exp[i] = (vexp[i] - v0t) * m1;
        modeer[i] = largest;
    }
    for (int l = minl; l <= maxl; ++l)
        for (int n = minn[l - minl]; n <= maxn[l - minl]; ++n)
            for (int t = 0; t <= 1; ++t) {
                const wp x = modetable(m, n, l, t, 1);
                const wp q = modetable(m, n, l, t, 2);
                for (int i = 0; i < cmodes; ++i) {
                    const wp distance = std::fabs(xexp[i] - (m1exp[i] * q + x));
                    if (modeer[i] > distance) {
                        modeer[i] = distance;
                        currset[i] = {n, l, t};
                    }
                }
            }
}

// The score of the grid point: the sum of the squared smallest distances in peak order from 0.
inline wp gridscore(const std::vector<wp>& modeer) {
    wp cer = 0;
    for (wp e : modeer) cer += e * e;
    return cer;
}

inline bool assignmodesplain(int cmodes, int minl, int maxl, std::span<const int> minn,
                             std::span<const int> maxn, std::span<const wp> vexp, wp v0,
                             const ModeTable& modetable, std::span<wp> p, int nrad, wp irad, wp minrad,
                             int nri, wp iri, wp minri, int ndis, wp idis, wp mindis,
                             std::span<ModeAssignment> modeset, int mlow) {
    const wp largest = std::numeric_limits<wp>::max();
    const wp v0t = midpoint(v0, vexp, cmodes);
    std::vector<wp> modeer(cmodes);
    std::vector<ModeAssignment> currset(cmodes);
    wp ber = largest;
    bool found = false;
    for (int r = 1; r <= nrad; ++r) {
        const wp crad = (r - 1) * irad + minrad;
        for (int m = mlow; m <= mlow + nri - 1; ++m) {
            const wp m0 = (m - mlow) * iri + minri;
            for (int d = 1; d <= ndis; ++d) {
                const wp m1 = (d - 1) * idis + mindis;
                nearestmodes(cmodes, minl, maxl, minn, maxn, vexp, v0t, modetable, crad, m, m1, modeer,
                             currset);
                const wp cer = gridscore(modeer);
                if (ber > cer) {
                    ber = cer;
                    found = true;
                    for (int i = 0; i < cmodes; ++i) modeset[i] = currset[i];
                    p[0] = crad;
                    p[1] = m0;
                    if (p.size() > 2) p[2] = m1;
                }
            }
        }
    }
    return found;
}

} // namespace velmora::testing
