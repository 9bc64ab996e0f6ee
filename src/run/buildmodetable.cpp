#include "run/buildmodetable.hpp"

#include "core/numbers.hpp"
#include "resonances/mieres.hpp"

namespace velmora {

void buildmodetable(ModeTable& modetable, wp minri, wp iri, const ModeRanges& modes, const AiryZeros& airy,
                    std::ostream& console) {
    notice(console, "Constructing table of modes.");
    console.flush();
    const int nri = modetable.nri();
    for (int m = 0; m <= nri + 1; ++m) {
        const wp cri = static_cast<wp>(m - 1) * iri + minri;
        for (int l = modes.minl; l <= modes.maxl; ++l)
            for (int n = modes.lowest(l); n <= modes.highest(l); ++n)
                for (int t = 0; t <= 1; ++t) modetable(m, n, l, t, 1) = mieres(n, airy[l], cri, t).real();
    }
    for (int m = 1; m <= nri; ++m) {
        const wp cri = static_cast<wp>(m - 1) * iri + minri;
        for (int l = modes.minl; l <= modes.maxl; ++l)
            for (int n = modes.lowest(l); n <= modes.highest(l); ++n)
                for (int t = 0; t <= 1; ++t) {
                    const wp slope =
                        (modetable(m + 1, n, l, t, 1) - modetable(m - 1, n, l, t, 1)) / (iri + iri);
                    modetable(m, n, l, t, 2) = slope;
                    modetable(m, n, l, t, 3) = modetable(m, n, l, t, 1) - cri * slope;
                }
    }
    notice(console, "Table of modes is built.");
    console.flush();
}

} // namespace velmora
