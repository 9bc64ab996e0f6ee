#include "readandwrite/modetablefile.hpp"

#include "core/errors.hpp"
#include "readandwrite/freeform.hpp"
#include "resonances/mieres.hpp"

#include <cmath>

namespace velmora {

void checkmodetable(const ModeTable& modetable, const ModeRanges& modes, int nri, wp minri, wp iri,
                    const AiryZeros& airy, const std::string& filename) {
    for (int m : {0, nri + 1}) {
        const wp cri = static_cast<wp>(m - 1) * iri + minri;
        for (int l = modes.minl; l <= modes.maxl; ++l) {
            if (modes.lowest(l) > modes.highest(l)) continue;
            for (int n : {modes.lowest(l), modes.highest(l)}) {
                for (int t = 0; t <= 1; ++t) {
                    const wp stored = modetable(m, n, l, t, 1);
                    const wp computed = mieres(n, airy[l], cri, t).real();
                    // Equal NaNs (no resonance at this RI) agree; anything else must match closely.
                    const bool agree = (std::isnan(stored) && std::isnan(computed)) ||
                                       std::fabs(stored - computed) <= 1e-9 * std::fabs(computed);
                    if (!agree)
                        throw InputOutputError(
                            filename,
                            "the stored table does not belong to this run: the position of mode n " +
                                freeformtext(n) + ", l " + freeformtext(l) + ", " + (t == 0 ? "TE" : "TM") +
                                " at relative RI " + freeformtext(cri) + " is " + freeformtext(stored) +
                                " in the file but " + freeformtext(computed) +
                                " by computation; the file was written for another RI grid or other "
                                "mode ranges (write it anew with jsw 1)");
                }
            }
        }
    }
}

} // namespace velmora
