#include "analysis/assignmodes.hpp"

#include "analysis/rifunctions.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velmora {

namespace {

constexpr wp twopi = 6.283185307179586;
constexpr wp largest = std::numeric_limits<wp>::max();

// Radii handled together: bounds the work arrays for long radius grids.
constexpr int radiusblock = 1024;

// Sorts ascending. The predicted positions of one peak come in the order of the tabulated positions
// and the dispersion term moves them only a little, so insertion sort usually has almost nothing to
// do; when the input is far from sorted it hands over to std::sort.
void sortpositions(std::vector<wp>& values) {
    std::size_t budget = 8 * values.size() + 64;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const wp key = values[i];
        std::size_t j = i;
        while (j > 0 && values[j - 1] > key) {
            values[j] = values[j - 1];
            --j;
            if (--budget == 0) {
                values[j] = key;
                std::sort(values.begin(), values.end());
                return;
            }
        }
        values[j] = key;
    }
}

void checkbounds(const ModeTable& modetable, int minl, int maxl, std::span<const int> minn,
                 std::span<const int> maxn, int nri, int mlow) {
    if (mlow < 0 || static_cast<long long>(mlow) + nri - 1 > static_cast<long long>(modetable.nri()) + 1)
        throw std::out_of_range("assignmodes: RI points beyond the mode table");
    if (maxl < minl) return;
    const auto orders = static_cast<std::size_t>(maxl - minl + 1);
    if (minn.size() < orders || maxn.size() < orders)
        throw std::out_of_range("assignmodes: minn or maxn shorter than the range of mode orders");
    for (int l = minl; l <= maxl; ++l) {
        const int low = minn[static_cast<std::size_t>(l - minl)],
                  high = maxn[static_cast<std::size_t>(l - minl)];
        if (low > high) continue;
        if (l < modetable.minl() || l > modetable.maxl() || low < modetable.nlow() ||
            high > modetable.nhigh())
            throw std::out_of_range("assignmodes: modes beyond the mode table");
    }
}

} // namespace

bool assignmodes(int cmodes, int minl, int maxl, std::span<const int> minn, std::span<const int> maxn,
                 std::span<const wp> vexp, wp v0, const ModeTable& modetable, std::span<wp> p, int nrad,
                 wp irad, wp minrad, int nri, wp iri, wp minri, int ndis, wp idis, wp mindis,
                 std::span<ModeAssignment> modeset, int mlow) {
    if (nrad < 1 || nri < 1 || ndis < 1) return false;
    checkbounds(modetable, minl, maxl, minn, maxn, nri, mlow);
    const wp v0t = midpoint(v0, vexp, cmodes);
    const auto peaks = static_cast<std::size_t>(std::max(cmodes, 0));

    // The modes in loop order, each with the place of its position within one RI point; the slope
    // follows the position.
    std::vector<ModeAssignment> modes;
    std::vector<std::size_t> place;
    for (int l = minl; l <= maxl; ++l)
        for (int n = minn[static_cast<std::size_t>(l - minl)]; n <= maxn[static_cast<std::size_t>(l - minl)];
             ++n)
            for (int t = 0; t <= 1; ++t) {
                modes.push_back({n, l, t});
                place.push_back(modetable.offset(0, n, l, t, 1));
            }

    std::vector<std::pair<wp, wp>> tabulated; // (position, slope) of the modes that can ever win
    std::vector<wp> tabx, tabq;               // the same, sorted by position
    std::vector<std::vector<wp>> predicted(peaks);
    std::vector<std::size_t> walk(peaks);
    std::vector<wp> scale(static_cast<std::size_t>(std::min(nrad, radiusblock)));
    std::vector<wp> modeer(scale.size() * peaks);

    // The span of each peak's finite observed size parameters over the radius grid.
    std::vector<wp> low(peaks, std::numeric_limits<wp>::infinity()),
        high(peaks, -std::numeric_limits<wp>::infinity());
    for (int r = 1; r <= nrad; ++r) {
        const wp factor = twopi * (static_cast<wp>(r - 1) * irad + minrad);
        for (std::size_t i = 0; i < peaks; ++i) {
            const wp xexp = factor * vexp[i];
            if (!std::isfinite(xexp)) continue;
            low[i] = std::min(low[i], xexp);
            high[i] = std::max(high[i], xexp);
        }
    }

    wp ber = largest;
    bool found = false;
    int bestr = 0, bestm = 0, bestd = 0;

    for (int m = mlow; m <= mlow + nri - 1; ++m) {
        // A mode whose position or slope is not finite predicts an infinite or NaN position for
        // every peak, and such a distance never wins.
        const wp* point = modetable.point(m);
        tabulated.clear();
        for (std::size_t at : place) {
            const wp x = point[at], q = point[at + 1];
            if (std::isfinite(x) && std::isfinite(q)) tabulated.emplace_back(x, q);
        }
        std::sort(tabulated.begin(), tabulated.end(),
                  [](const std::pair<wp, wp>& a, const std::pair<wp, wp>& b) { return a.first < b.first; });
        tabx.clear();
        tabq.clear();
        wp qmax = 0, xmax = 0;
        for (const auto& [x, q] : tabulated) {
            tabx.push_back(x);
            tabq.push_back(q);
            qmax = std::max(qmax, std::fabs(q));
            xmax = std::max(xmax, std::fabs(x));
        }

        for (int d = 1; d <= ndis; ++d) {
            const wp m1 = static_cast<wp>(d - 1) * idis + mindis;
            for (std::size_t i = 0; i < peaks; ++i) {
                const wp m1exp = (vexp[i] - v0t) * m1;
                // Only the predictions within the span of this peak's observed size parameters can
                // be nearest, together with the largest one below the span and the smallest one
                // above it. They are gathered from the modes ia .. ib - 1.
                std::vector<wp>& positions = predicted[i];
                positions.clear();
                positions.push_back(0); // room for the one below
                wp below = 0, above = 0;
                bool hasbelow = false, hasabove = false;
                auto take = [&](std::size_t j) {
                    const wp shift = m1exp * tabq[j];
                    const wp position = shift + tabx[j];
                    if (!std::isfinite(position)) return;
                    if (position < low[i]) {
                        if (!hasbelow || position > below) below = position;
                        hasbelow = true;
                    } else if (position > high[i]) {
                        if (!hasabove || position < above) above = position;
                        hasabove = true;
                    } else {
                        positions.push_back(position);
                    }
                };
                // The dispersion term moves a prediction by at most |m1exp| * qmax; the bound adds
                // generous room for the rounding of the prediction and of the limits compared below.
                const wp bound = std::fabs(m1exp) * qmax * (1 + 0x1p-30) +
                                 (xmax + std::fabs(low[i]) + std::fabs(high[i])) * 0x1p-40 + 0x1p-1000;
                if (std::isfinite(bound) && std::isfinite(low[i]) && std::isfinite(high[i])) {
                    // Modes below ia predict below low, modes from ib on above high.
                    const auto ia = static_cast<std::size_t>(
                        std::lower_bound(tabx.begin(), tabx.end(), low[i] - 3 * bound) - tabx.begin());
                    const auto ib = static_cast<std::size_t>(
                        std::upper_bound(tabx.begin(), tabx.end(), high[i] + 3 * bound) - tabx.begin());
                    for (std::size_t j = ia; j < ib; ++j) take(j);
                    // Outside, a mode more than 3 * bound below the best prediction below low
                    // cannot predict above it, and likewise above high.
                    for (std::size_t j = ia; j-- > 0;) {
                        if (hasbelow && tabx[j] < below - 3 * bound - std::fabs(below) * 0x1p-40) break;
                        take(j);
                    }
                    for (std::size_t j = ib; j < tabx.size(); ++j) {
                        if (hasabove && tabx[j] > above + 3 * bound + std::fabs(above) * 0x1p-40) break;
                        take(j);
                    }
                } else {
                    for (std::size_t j = 0; j < tabx.size(); ++j) take(j);
                }
                if (hasbelow) {
                    positions[0] = below;
                } else {
                    positions.erase(positions.begin());
                }
                if (hasabove) positions.push_back(above);
                sortpositions(positions);
                walk[i] = 0;
            }

            for (int r0 = 1; r0 <= nrad; r0 += radiusblock) {
                const int r1 = std::min(nrad, r0 + radiusblock - 1);
                for (int r = r0; r <= r1; ++r)
                    scale[static_cast<std::size_t>(r - r0)] =
                        twopi * (static_cast<wp>(r - 1) * irad + minrad);

                // Rounding is monotonic, so among positions sorted ascending the computed distance
                // |xexp - position| is smallest at one of the two neighbours of xexp: the last
                // position not above it and the first one above it.
                for (std::size_t i = 0; i < peaks; ++i) {
                    const std::vector<wp>& positions = predicted[i];
                    const std::size_t count = positions.size();
                    std::size_t k = walk[i];
                    for (int r = r0; r <= r1; ++r) {
                        const wp xexp = scale[static_cast<std::size_t>(r - r0)] * vexp[i];
                        if (!std::isfinite(xexp)) {
                            modeer[static_cast<std::size_t>(r - r0) * peaks + i] = largest;
                            continue;
                        }
                        while (k < count && positions[k] <= xexp) ++k;
                        while (k > 0 && positions[k - 1] > xexp) --k;
                        wp nearest = largest;
                        if (k > 0) {
                            const wp distance = std::fabs(xexp - positions[k - 1]);
                            if (nearest > distance) nearest = distance;
                        }
                        if (k < count) {
                            const wp distance = std::fabs(xexp - positions[k]);
                            if (nearest > distance) nearest = distance;
                        }
                        modeer[static_cast<std::size_t>(r - r0) * peaks + i] = nearest;
                    }
                    walk[i] = k;
                }

                for (int r = r0; r <= r1; ++r) {
                    const wp* row = modeer.data() + static_cast<std::size_t>(r - r0) * peaks;
                    wp cer = 0;
                    for (std::size_t i = 0; i < peaks; ++i) cer += row[i] * row[i];
                    // The points are visited RI first; an equal score wins only when its point comes
                    // earlier in the order radius, RI, dispersion.
                    const bool earlier =
                        r < bestr || (r == bestr && (m < bestm || (m == bestm && d < bestd)));
                    if (ber > cer || (found && cer == ber && earlier)) {
                        ber = cer;
                        found = true;
                        bestr = r;
                        bestm = m;
                        bestd = d;
                    }
                }
            }
        }
    }
    if (!found) return false;

    // The assignment of the best point, by the scan over all modes in loop order that decides its
    // ties.
    const wp crad = static_cast<wp>(bestr - 1) * irad + minrad;
    const wp m0 = static_cast<wp>(bestm - mlow) * iri + minri;
    const wp m1 = static_cast<wp>(bestd - 1) * idis + mindis;
    const wp* point = modetable.point(bestm);
    for (std::size_t i = 0; i < peaks; ++i) {
        const wp xexp = (twopi * crad) * vexp[i];
        const wp m1exp = (vexp[i] - v0t) * m1;
        wp nearest = largest;
        for (std::size_t j = 0; j < modes.size(); ++j) {
            const wp distance = std::fabs(xexp - (m1exp * point[place[j] + 1] + point[place[j]]));
            if (nearest > distance) {
                nearest = distance;
                modeset[i] = modes[j];
            }
        }
    }
    p[0] = crad;
    p[1] = m0;
    if (p.size() > 2) p[2] = m1;
    return true;
}

} // namespace velmora
