#include "analysis/assignmodes.hpp"

#include "analysis/rifunctions.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace velmora {

namespace {

constexpr wp twopi = 6.283185307179586;
constexpr wp largest = std::numeric_limits<wp>::max();
constexpr wp infinity = std::numeric_limits<wp>::infinity();

// Radii scored together: the scores of one block stay in the first-level cache while every peak
// adds to them.
constexpr int radiusblock = 512;

// Sorts ascending. The predictions of one peak come in the order of the tabulated positions and the
// dispersion term moves them only a little, so insertion sort usually has almost nothing to do; when
// the input is far from sorted it hands over to std::sort.
void sortpositions(wp* first, wp* last) {
    std::size_t budget = 8 * static_cast<std::size_t>(last - first) + 64;
    for (wp* i = first + (first != last); i < last; ++i) {
        const wp key = *i;
        wp* j = i;
        while (j > first && *(j - 1) > key) {
            *j = *(j - 1);
            --j;
            if (--budget == 0) {
                *j = key;
                std::sort(first, last);
                return;
            }
        }
        *j = key;
    }
}

// Adds to score[k] the square of the distance from the size parameter scale[k] * v to the nearer of
// below and above, for size parameters in [below, above); a missing neighbour is an infinite one.
// Within that interval x - below and above - x are the rounded distances |x - below| and
// |x - above| themselves (rounding is symmetric), so no branch is needed and the loop vectorises.
void addsquares(wp* __restrict score, const wp* __restrict scale, int count, wp v, wp below, wp above) {
    for (int k = 0; k < count; ++k) {
        const wp x = scale[k] * v;
        const wp distance = std::min(x - below, above - x);
        score[k] += distance * distance;
    }
}

void checkbounds(const ModeTable& modetable, const ModeRanges& modes, const SearchGrid& grid) {
    if (grid.nri >= 1 && (grid.mlow < 0 || static_cast<long long>(grid.mlow) + grid.nri - 1 >
                                               static_cast<long long>(modetable.nri()) + 1))
        throw std::out_of_range("assignmodes: RI points beyond the mode table");
    if (modes.maxl < modes.minl) return;
    const auto orders = static_cast<std::size_t>(modes.maxl - modes.minl + 1);
    if (modes.minn.size() < orders || modes.maxn.size() < orders)
        throw std::out_of_range("assignmodes: minn or maxn shorter than the range of mode orders");
    for (int l = modes.minl; l <= modes.maxl; ++l) {
        const int low = modes.minn[static_cast<std::size_t>(l - modes.minl)],
                  high = modes.maxn[static_cast<std::size_t>(l - modes.minl)];
        if (low > high) continue;
        if (l < modetable.minl() || l > modetable.maxl() || low < modetable.nlow() ||
            high > modetable.nhigh())
            throw std::out_of_range("assignmodes: modes beyond the mode table");
    }
}

} // namespace

GridBest mergebest(const GridBest& a, const GridBest& b) {
    if (!b.found) return a;
    if (!a.found) return b;
    if (a.score != b.score) return b.score < a.score ? b : a;
    return std::tie(b.r, b.m, b.d) < std::tie(a.r, a.m, a.d) ? b : a;
}

ModeSearch::ModeSearch(std::span<const wp> vexp, wp v0, const ModeTable& modetable, const ModeRanges& modes,
                       const SearchGrid& grid)
    : vexp_(vexp), modetable_(modetable), grid_(grid) {
    checkbounds(modetable, modes, grid);
    v0t_ = midpoint(v0, vexp, static_cast<int>(vexp.size()));

    for (int l = modes.minl; l <= modes.maxl; ++l) {
        const auto at = static_cast<std::size_t>(l - modes.minl);
        for (int n = modes.minn[at]; n <= modes.maxn[at]; ++n)
            for (int t = 0; t <= 1; ++t) {
                modes_.push_back({n, l, t});
                place_.push_back(modetable.offset(0, n, l, t, 1));
            }
    }

    const int nrad = std::max(grid.nrad, 0);
    scale_.resize(static_cast<std::size_t>(nrad));
    for (int r = 1; r <= nrad; ++r)
        scale_[static_cast<std::size_t>(r - 1)] = twopi * (static_cast<wp>(r - 1) * grid.irad + grid.minrad);

    peaks_.resize(vexp.size());
    for (std::size_t i = 0; i < vexp.size(); ++i) {
        Peak& peak = peaks_[i];
        peak.low = infinity;
        peak.high = -infinity;
        peak.monotonic = true;
        wp previous = -infinity;
        for (int r = 1; r <= nrad; ++r) {
            const wp x = xexp(i, r);
            if (!std::isfinite(x)) {
                peak.monotonic = false;
                continue;
            }
            if (x < previous) peak.monotonic = false;
            previous = x;
            peak.low = std::min(peak.low, x);
            peak.high = std::max(peak.high, x);
        }
        // Any estimate will do: breakpoint() settles it by comparing the size parameters themselves.
        if (peak.monotonic && nrad > 0) {
            peak.first = xexp(i, 1);
            peak.slope = static_cast<wp>(nrad - 1) / (xexp(i, nrad) - peak.first);
        }
    }
}

// The finite modes of RI point m sorted by tabulated position. A mode whose position or slope is
// not finite predicts an infinite or NaN position for every peak, and such a distance never wins.
void ModeSearch::gathermodes(int m, SearchWork& work) const {
    const wp* point = modetable_.point(m);
    work.modes.clear();
    for (std::size_t at : place_) {
        const wp x = point[at], q = point[at + 1];
        if (std::isfinite(x) && std::isfinite(q)) work.modes.emplace_back(x, q);
    }
    std::sort(work.modes.begin(), work.modes.end(),
              [](const std::pair<wp, wp>& a, const std::pair<wp, wp>& b) { return a.first < b.first; });
    work.tabx.clear();
    work.tabq.clear();
    work.xmax = 0;
    work.qmax = 0;
    for (const auto& [x, q] : work.modes) {
        work.tabx.push_back(x);
        work.tabq.push_back(q);
        work.qmax = std::max(work.qmax, std::fabs(q));
        work.xmax = std::max(work.xmax, std::fabs(x));
    }
}

// Appends to work.positions, sorted, the predictions m1exp * q + x of peak i that can be nearest to
// one of its observed size parameters: those within the span of its finite size parameters,
// together with the largest one below the span and the smallest one above it. They are gathered
// from the modes ia .. ib - 1 of the sorted modes and as far beyond as the dispersion term can
// reach.
void ModeSearch::nearpredictions(std::size_t i, wp m1exp, SearchWork& work) const {
    const wp low = peaks_[i].low, high = peaks_[i].high;
    if (!(low <= high)) return; // no finite size parameter: every distance is infinite or NaN
    const std::vector<wp>& tabx = work.tabx;
    const std::vector<wp>& tabq = work.tabq;
    std::vector<wp>& positions = work.positions;
    const std::size_t start = positions.size();
    wp below = 0, above = 0;
    bool hasbelow = false, hasabove = false;
    auto take = [&](std::size_t j) {
        const wp shift = m1exp * tabq[j];
        const wp position = shift + tabx[j];
        if (!std::isfinite(position)) return;
        if (position < low) {
            if (!hasbelow || position > below) below = position;
            hasbelow = true;
        } else if (position > high) {
            if (!hasabove || position < above) above = position;
            hasabove = true;
        } else {
            positions.push_back(position);
        }
    };
    // The dispersion term moves a prediction by at most |m1exp| * qmax; the bound adds generous room
    // for the rounding of the prediction and of the limits compared below.
    const wp bound = std::fabs(m1exp) * work.qmax * (1 + 0x1p-30) +
                     (work.xmax + std::fabs(low) + std::fabs(high)) * 0x1p-40 + 0x1p-1000;
    if (std::isfinite(bound)) {
        // Modes below ia predict below low, modes from ib on above high.
        const auto ia = static_cast<std::size_t>(std::lower_bound(tabx.begin(), tabx.end(), low - 3 * bound) -
                                                 tabx.begin());
        const auto ib = static_cast<std::size_t>(
            std::upper_bound(tabx.begin(), tabx.end(), high + 3 * bound) - tabx.begin());
        for (std::size_t j = ia; j < ib; ++j) take(j);
        // Outside, a mode more than 3 * bound below the best prediction below low cannot predict
        // above it, and likewise above high.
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
    if (hasbelow) positions.push_back(below);
    if (hasabove) positions.push_back(above);
    sortpositions(positions.data() + start, positions.data() + positions.size());
}

// The first radius index r at which the size parameter of peak i reaches position (nrad + 1 if it
// never does), for a peak whose size parameters are finite and non-decreasing in r. The linear
// estimate can be off by one where the size parameter and the position agree to rounding, so the
// answer is settled by the size parameters as computed, by bisection if the estimate is far off.
int ModeSearch::breakpoint(std::size_t i, wp position) const {
    const int nrad = grid_.nrad;
    const Peak& peak = peaks_[i];
    auto reached = [&](int r) { return xexp(i, r) >= position; };
    const wp estimate = std::ceil((position - peak.first) * peak.slope);
    int r = !(estimate > 0) ? 1 : estimate < nrad ? 1 + static_cast<int>(estimate) : nrad + 1;
    int low = 1, high = nrad + 1; // the answer lies in low .. high
    for (int step = 0; step < 2; ++step) {
        if (r <= nrad && !reached(r)) {
            low = r + 1;
            ++r;
        } else if (r > 1 && reached(r - 1)) {
            high = r - 1;
            --r;
        } else {
            return r;
        }
    }
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (reached(middle)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

// Splits the radius grid of peak i into runs between breakpoints, each with the two predictions
// that enclose the size parameters of its radii: the last one not above them and the first one
// above them.
void ModeSearch::segmentpeak(std::size_t i, SearchWork& work) const {
    const int nrad = grid_.nrad;
    const wp* position = work.positions.data() + work.positionstart[i];
    const wp* end = work.positions.data() + work.positionstart[i + 1];
    int first = 1;
    wp below = -infinity;
    for (; position < end && first <= nrad; ++position) {
        const int reached = breakpoint(i, *position);
        if (reached > first) {
            work.segments.push_back({first, below, *position});
            first = reached;
        }
        below = *position;
    }
    if (first <= nrad) work.segments.push_back({first, below, infinity});
}

// Adds the squared distances of peak i at the radii r0 .. r1 to work.score.
void ModeSearch::addpeakscores(std::size_t i, int r0, int r1, SearchWork& work) const {
    wp* score = work.score.data(); // score[r - r0] for r0 <= r <= r1
    if (peaks_[i].monotonic) {
        const std::size_t end = work.segmentstart[i + 1];
        std::size_t& s = work.cursor[i];
        for (; s < end; ++s) {
            const SearchWork::Segment& segment = work.segments[s];
            const int last = s + 1 < end ? work.segments[s + 1].first - 1 : grid_.nrad;
            const int from = std::max(segment.first, r0), to = std::min(last, r1);
            addsquares(score + (from - r0), scale_.data() + (from - 1), to - from + 1, vexp_[i],
                       segment.below, segment.above);
            if (last > r1) break; // the run goes on in the next block
        }
        return;
    }
    // The enclosing pair found at each radius. A size parameter that is not finite has no finite
    // distance to any prediction.
    const wp* first = work.positions.data() + work.positionstart[i];
    const wp* last = work.positions.data() + work.positionstart[i + 1];
    for (int r = r0; r <= r1; ++r) {
        const wp x = xexp(i, r);
        wp distance = infinity;
        if (std::isfinite(x)) {
            const wp* above = std::upper_bound(first, last, x);
            const wp below = above == first ? -infinity : *(above - 1);
            distance = std::min(x - below, (above == last ? infinity : *above) - x);
        }
        score[r - r0] += distance * distance;
    }
}

GridBest ModeSearch::searchpoint(int m, SearchWork& work) const {
    GridBest best;
    const std::size_t peaks = vexp_.size();
    gathermodes(m, work);
    work.positionstart.resize(peaks + 1);
    work.segmentstart.resize(peaks + 1);
    work.cursor.resize(peaks);
    work.score.resize(static_cast<std::size_t>(std::min(grid_.nrad, radiusblock)));
    for (int d = 1; d <= grid_.ndis; ++d) {
        const wp m1 = static_cast<wp>(d - 1) * grid_.idis + grid_.mindis;
        work.positions.clear();
        work.segments.clear();
        for (std::size_t i = 0; i < peaks; ++i) {
            work.positionstart[i] = work.positions.size();
            nearpredictions(i, (vexp_[i] - v0t_) * m1, work);
        }
        work.positionstart[peaks] = work.positions.size();
        for (std::size_t i = 0; i < peaks; ++i) {
            work.segmentstart[i] = work.cursor[i] = work.segments.size();
            if (peaks_[i].monotonic) segmentpeak(i, work);
        }
        work.segmentstart[peaks] = work.segments.size();

        for (int r0 = 1; r0 <= grid_.nrad; r0 += radiusblock) {
            const int r1 = std::min(grid_.nrad, r0 + radiusblock - 1);
            std::fill(work.score.begin(), work.score.end(), 0);
            // Peak after peak, so that each score is summed in peak order from 0.
            for (std::size_t i = 0; i < peaks; ++i) addpeakscores(i, r0, r1, work);
            // Within one RI point the radii come in order for each dispersion value: an equal score
            // wins only at a smaller radius.
            for (int r = r0; r <= r1; ++r) {
                const wp score = work.score[static_cast<std::size_t>(r - r0)];
                if (score < best.score || (best.found && score == best.score && r < best.r)) {
                    best = {true, score, r, m, d};
                }
            }
        }
    }
    return best;
}

bool ModeSearch::assign(const GridBest& best, std::span<wp> p, std::span<ModeAssignment> modeset) const {
    const std::size_t peaks = vexp_.size();
    if (p.size() < 2 || modeset.size() < peaks)
        throw std::out_of_range("assignmodes: p or modeset too short for the result");
    if (!best.found) return false;
    const wp crad = static_cast<wp>(best.r - 1) * grid_.irad + grid_.minrad;
    const wp m0 = static_cast<wp>(best.m - grid_.mlow) * grid_.iri + grid_.minri;
    const wp m1 = static_cast<wp>(best.d - 1) * grid_.idis + grid_.mindis;
    const wp* point = modetable_.point(best.m);
    for (std::size_t i = 0; i < peaks; ++i) {
        const wp xexp = (twopi * crad) * vexp_[i];
        const wp m1exp = (vexp_[i] - v0t_) * m1;
        wp nearest = largest;
        for (std::size_t j = 0; j < modes_.size(); ++j) {
            const wp distance = std::fabs(xexp - (m1exp * point[place_[j] + 1] + point[place_[j]]));
            if (nearest > distance) {
                nearest = distance;
                modeset[i] = modes_[j];
            }
        }
    }
    p[0] = crad;
    p[1] = m0;
    if (p.size() > 2) p[2] = m1;
    return true;
}

bool assignmodes(int cmodes, int minl, int maxl, std::span<const int> minn, std::span<const int> maxn,
                 std::span<const wp> vexp, wp v0, const ModeTable& modetable, std::span<wp> p, int nrad,
                 wp irad, wp minrad, int nri, wp iri, wp minri, int ndis, wp idis, wp mindis,
                 std::span<ModeAssignment> modeset, int mlow) {
    if (nrad < 1 || nri < 1 || ndis < 1) return false;
    const auto peaks = static_cast<std::size_t>(std::max(cmodes, 0));
    if (vexp.size() < peaks) throw std::out_of_range("assignmodes: fewer wavenumbers than peaks");
    const ModeSearch search(vexp.first(peaks), v0, modetable, ModeRanges{minl, maxl, minn, maxn},
                            SearchGrid{nrad, irad, minrad, nri, iri, minri, ndis, idis, mindis, mlow});
    SearchWork work;
    GridBest best;
    for (int m = search.firstpoint(); m <= search.lastpoint(); ++m)
        best = mergebest(best, search.searchpoint(m, work));
    return search.assign(best, p, modeset);
}

} // namespace velmora
