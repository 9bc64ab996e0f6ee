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
    std::vector<std::vector<wp>> predicted(peaks);
    std::vector<std::size_t> walk(peaks);
    std::vector<wp> scale(static_cast<std::size_t>(std::min(nrad, radiusblock)));
    std::vector<wp> modeer(scale.size() * peaks);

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

        for (int d = 1; d <= ndis; ++d) {
            const wp m1 = static_cast<wp>(d - 1) * idis + mindis;
            for (std::size_t i = 0; i < peaks; ++i) {
                const wp m1exp = (vexp[i] - v0t) * m1;
                std::vector<wp>& positions = predicted[i];
                positions.clear();
                for (const auto& [x, q] : tabulated) {
                    const wp shift = m1exp * q;
                    const wp position = shift + x;
                    if (std::isfinite(position)) positions.push_back(position);
                }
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
