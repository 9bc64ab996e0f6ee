/*
 * Fills the mode table in two passes over a grid of index values, first the position of each mode
 * and then a straight line through it. The second pass reads only what the first stored, so their
 * order matters.
 */
#include "velmora/buildmodetable.hpp"

#include "resonances/mieres.hpp"

namespace velmora {

void buildmodetable(ModeTable& modetable, wp minri, wp iri, const std::vector<int>& minn,
                    const std::vector<int>& maxn, const AiryZeros& airy, std::ostream& console) {
    console << "Constructing table of modes.\r\n" << std::flush;
    const int nri = modetable.nri();
    const int minl = modetable.minl(), maxl = modetable.maxl();
    // The grid reaches one step beyond each end, as the differences below need both neighbours.
    // With minri 1.30 and iri 0.01, m = 0 stands for 1.29 and m = 1 for 1.30.
    for (int m = 0; m <= nri + 1; ++m) {
        const wp cri = static_cast<wp>(m - 1) * iri + minri;
        for (int l = minl; l <= maxl; ++l)
            for (int n = minn[l]; n <= maxn[l]; ++n)
                for (int t = 0; t <= 1; ++t) modetable(m, n, l, t, 1) = mieres(n, airy[l], cri, t).real();
    }
    for (int m = 1; m <= nri; ++m) {
        const wp cri = static_cast<wp>(m - 1) * iri + minri;
        for (int l = minl; l <= maxl; ++l)
            for (int n = minn[l]; n <= maxn[l]; ++n)
                for (int t = 0; t <= 1; ++t) {
                    const wp slope =
                        (modetable(m + 1, n, l, t, 1) - modetable(m - 1, n, l, t, 1)) / (iri + iri);
                    // Entry 2 is the central slope and entry 3 the intercept, so entry 3 + cri *
                    // entry 2 gives back entry 1.
                    modetable(m, n, l, t, 2) = slope;
                    modetable(m, n, l, t, 3) = modetable(m, n, l, t, 1) - cri * slope;
                }
    }
    console << "Table of modes is built.\r\n" << std::flush;
}

} // namespace velmora
