#include "analysis/assignmodes.hpp"

#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "core/rifunction.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace velmora {

namespace {

constexpr wp largest = std::numeric_limits<wp>::max();
constexpr wp infinity = std::numeric_limits<wp>::infinity();

// Radii scored together: the scores of one block stay in the first-level cache while every peak
// adds to them.
constexpr int radiusblock = 512;

// Adds to score[k] the square of the distance from the size parameter scale[k] * v to position. The
// loop has no branch and vectorises.
void addsquares(wp* __restrict score, const wp* __restrict scale, int count, wp v, wp position) {
    for (int k = 0; k < count; ++k) {
        const wp distance = std::fabs(scale[k] * v - position);
        score[k] += distance * distance;
    }
}

// Sorts first .. last ascending by less. The input is usually almost sorted: the predictions of one
// peak come in the order of the tabulated positions, which the dispersion term changes only a
// little, and the tabulated positions come in the order of the RI point searched before, from which
// they move only a little. Insertion sort then has almost nothing to do; when the input is far from
// sorted it hands over to std::sort.
template <class Iterator, class Less> void sortalmostsorted(Iterator first, Iterator last, Less less) {
    std::ptrdiff_t budget = 8 * (last - first) + 64;
    for (Iterator i = first; i != last; ++i) {
        auto item = *i;
        Iterator j = i;
        for (; j != first && less(item, *(j - 1)); --j) {
            *j = *(j - 1);
            if (--budget == 0) {
                *(j - 1) = item;
                std::sort(first, last, less);
                return;
            }
        }
        *j = item;
    }
}

void checkbounds(const ModeTable& modetable, const ModeRanges& modes, const SearchGrid& grid) {
    if (grid.ri.count >= 1 && (grid.mlow < 0 || static_cast<long long>(grid.mlow) + grid.ri.count - 1 >
                                                    static_cast<long long>(modetable.nri()) + 1))
        throw InternalError("assignmodes: RI points beyond the mode table");
    if (modes.maxl < modes.minl) return;
    const auto orders = static_cast<std::size_t>(modes.maxl - modes.minl + 1);
    if (modes.minn.size() < orders || modes.maxn.size() < orders)
        throw InternalError("assignmodes: minn or maxn shorter than the range of mode orders");
    for (int l = modes.minl; l <= modes.maxl; ++l) {
        const int low = modes.minn[static_cast<std::size_t>(l - modes.minl)],
                  high = modes.maxn[static_cast<std::size_t>(l - modes.minl)];
        if (low > high) continue;
        if (l < modetable.minl() || l > modetable.maxl() || low < modetable.nlow() ||
            high > modetable.nhigh())
            throw InternalError("assignmodes: modes beyond the mode table");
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

    const int nrad = std::max(grid.radius.count, 0);
    scale_.resize(static_cast<std::size_t>(nrad));
    for (int r = 1; r <= nrad; ++r) scale_[static_cast<std::size_t>(r - 1)] = twopi * grid.radius.at(r);

    // 2 pi crad grows with r when the radius step is >= 0, and then so does its rounded product with
    // a wavenumber vexp >= 0: such a peak's size parameters are finite and non-decreasing when the
    // first and the last are finite. Any other peak is scanned radius by radius.
    bool growing = true;
    for (std::size_t r = 1; r < scale_.size(); ++r) growing &= scale_[r] >= scale_[r - 1];
    peaks_.resize(vexp.size());
    for (std::size_t i = 0; i < vexp.size() && nrad > 0; ++i) {
        Peak& peak = peaks_[i];
        peak.low = xexp(i, 1);
        peak.high = xexp(i, nrad);
        peak.monotonic = growing && vexp[i] >= 0 && std::isfinite(peak.low) && std::isfinite(peak.high);
        if (peak.monotonic) {
            // Any estimate will do: crossover() settles it by comparing the distances themselves.
            peak.slope = static_cast<wp>(nrad - 1) / (peak.high - peak.low);
            continue;
        }
        peak.low = infinity;
        peak.high = -infinity;
        for (int r = 1; r <= nrad; ++r) {
            const wp x = xexp(i, r);
            if (!std::isfinite(x)) continue;
            peak.low = std::min(peak.low, x);
            peak.high = std::max(peak.high, x);
        }
    }
}

// The finite modes of RI point m sorted by tabulated position. A mode whose position or slope is
// not finite predicts an infinite or NaN position for every peak, and such a distance never wins:
// it is sorted last with an infinite key and left out. The sort starts from the order of the RI
// point searched before with the same work, which is almost the order at this one.
void ModeSearch::gathermodes(int m, SearchWork& work) const {
    const wp* point = modetable_.point(m);
    std::vector<std::pair<wp, std::size_t>>& sorted = work.sorted;
    if (sorted.size() != place_.size()) {
        sorted.resize(place_.size());
        for (std::size_t j = 0; j < place_.size(); ++j) sorted[j].second = j;
    }
    for (auto& [key, j] : sorted) {
        const wp x = point[place_[j]], q = point[place_[j] + 1];
        key = std::isfinite(x) && std::isfinite(q) ? x : infinity;
    }
    sortalmostsorted(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    work.tabx.clear();
    work.tabq.clear();
    work.xmax = 0;
    work.qmax = 0;
    for (const auto& [x, j] : sorted) {
        if (x == infinity) break;
        const wp q = point[place_[j] + 1];
        work.tabx.push_back(x);
        work.tabq.push_back(q);
        work.qmax = std::max(work.qmax, std::fabs(q));
        work.xmax = std::max(work.xmax, std::fabs(x));
    }
}

// The sorted modes whose predictions for peak i can lie within the span of its size parameters,
// at any dispersion value: work.windows[i].
void ModeSearch::modewindow(std::size_t i, SearchWork& work) const {
    const wp low = peaks_[i].low, high = peaks_[i].high;
    SearchWork::Window& window = work.windows[i];
    window = {0, work.tabx.size(), infinity};
    if (!(low <= high)) return; // no finite size parameter: every distance is infinite or NaN
    // The dispersion term moves a prediction by at most |m1exp| * qmax, and |m1exp| is largest at
    // the first or the last dispersion value; the bound adds generous room for the rounding of the
    // prediction and of the limits compared with it.
    const wp first = grid_.dispersion.min, last = grid_.dispersion.at(grid_.dispersion.count);
    const wp difference = vexp_[i] - v0t_;
    const wp m1exp = std::max(std::fabs(difference * first), std::fabs(difference * last));
    window.bound = m1exp * work.qmax * (1 + 0x1p-30) +
                   (work.xmax + std::fabs(low) + std::fabs(high)) * 0x1p-40 + 0x1p-1000;
    if (!std::isfinite(window.bound)) return;
    // Modes below ia predict below low, modes from ib on above high.
    const std::vector<wp>& tabx = work.tabx;
    window.ia = static_cast<std::size_t>(std::lower_bound(tabx.begin(), tabx.end(), low - 3 * window.bound) -
                                         tabx.begin());
    window.ib = static_cast<std::size_t>(std::upper_bound(tabx.begin(), tabx.end(), high + 3 * window.bound) -
                                         tabx.begin());
}

// Sets work.positions to the predictions m1exp * q + x of peak i, sorted, that can be nearest to one
// of its size parameters within low .. high (a part of the span of its finite size parameters):
// those within low .. high, together with the largest one below and the smallest one above. They
// are gathered from the window of modes and as far beyond it as the dispersion term can reach.
void ModeSearch::nearpredictions(std::size_t i, wp m1exp, wp low, wp high, SearchWork& work) const {
    std::vector<wp>& positions = work.positions;
    positions.clear();
    if (!(peaks_[i].low <= peaks_[i].high)) return;
    const std::vector<wp>& tabx = work.tabx;
    const std::vector<wp>& tabq = work.tabq;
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
    const auto [ia, ib, bound] = work.windows[i];
    for (std::size_t j = ia; j < ib; ++j) take(j);
    // Outside, a mode more than 3 * bound below the best prediction below low cannot predict above
    // it, and likewise above high. (Without a finite bound the window holds every mode.)
    for (std::size_t j = ia; j-- > 0;) {
        if (hasbelow && tabx[j] < below - 3 * bound - std::fabs(below) * 0x1p-40) break;
        take(j);
    }
    for (std::size_t j = ib; j < tabx.size(); ++j) {
        if (hasabove && tabx[j] > above + 3 * bound + std::fabs(above) * 0x1p-40) break;
        take(j);
    }
    if (hasbelow) positions.push_back(below);
    if (hasabove) positions.push_back(above);
    sortalmostsorted(positions.begin(), positions.end(), std::less<wp>());
}

// The first radius index r in lo .. hi from which on the size parameter x of peak i is at least as
// near to above as to below (hi + 1 if none), for below <= above and a peak whose size parameters
// are finite and non-decreasing in r. The test "x >= below and |x - above| <= |x - below|", with the
// distances rounded as computed, is false below below, true from above on and, since rounding is
// monotonic, turns from false to true only once in between: so r is well defined and bisection
// finds it. The linear estimate of the midpoint can be off by one where the two distances agree to
// rounding, so it serves only as the start.
int ModeSearch::crossover(std::size_t i, wp below, wp above, int lo, int hi) const {
    const Peak& peak = peaks_[i];
    auto nearer = [&](int r) {
        const wp x = xexp(i, r);
        return x >= below && std::fabs(x - above) <= std::fabs(x - below);
    };
    const wp estimate = ((below * 0.5 + above * 0.5) - peak.low) * peak.slope;
    int r = !(estimate >= lo) ? lo : estimate < hi ? 2 + static_cast<int>(estimate) : hi + 1;
    int low = lo, high = hi + 1; // the answer lies in low .. high
    for (int step = 0; step < 2; ++step) {
        if (r <= hi && !nearer(r)) {
            low = ++r;
        } else if (r > lo && nearer(r - 1)) {
            high = --r;
        } else {
            return r;
        }
    }
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (nearer(middle)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

// Splits the radii lo .. hi of peak i into runs, each with the prediction of work.positions nearest
// to the size parameters of its radii: a prediction takes over from the one below it at their
// crossover.
void ModeSearch::segmentpeak(std::size_t i, int lo, int hi, SearchWork& work) const {
    std::vector<SearchWork::Segment>& segments = work.segments;
    segments.clear();
    const std::vector<wp>& positions = work.positions;
    if (positions.empty()) {
        segments.push_back({lo, infinity}); // no finite distance anywhere
        return;
    }
    segments.push_back({lo, positions[0]});
    for (std::size_t k = 1; k < positions.size(); ++k) {
        const int first = crossover(i, positions[k - 1], positions[k], segments.back().first, hi);
        if (first > hi) break; // neither this prediction nor any above it is nearer within lo .. hi
        if (first > segments.back().first) {
            segments.push_back({first, positions[k]});
        } else {
            segments.back().position = positions[k]; // the run below is empty
        }
    }
}

// Adds the squared distances of peak i at the radii lo .. hi to work.score (whose first element
// belongs to radius r0).
void ModeSearch::addpeakscores(std::size_t i, int r0, int lo, int hi, SearchWork& work) const {
    wp* score = work.score.data() + (lo - r0); // the score of radius lo
    if (peaks_[i].monotonic) {
        segmentpeak(i, lo, hi, work);
        const std::vector<SearchWork::Segment>& segments = work.segments;
        for (std::size_t s = 0; s < segments.size(); ++s) {
            const int from = segments[s].first, to = s + 1 < segments.size() ? segments[s + 1].first - 1 : hi;
            addsquares(score + (from - lo), scale_.data() + (from - 1), to - from + 1, vexp_[i],
                       segments[s].position);
        }
        return;
    }
    // The enclosing pair found at each radius. A size parameter that is not finite has no finite
    // distance to any prediction.
    const wp* first = work.positions.data();
    const wp* last = first + work.positions.size();
    for (int r = lo; r <= hi; ++r) {
        const wp x = xexp(i, r);
        wp distance = infinity;
        if (std::isfinite(x)) {
            const wp* above = std::upper_bound(first, last, x);
            const wp below = above == first ? -infinity : *(above - 1);
            distance = std::min(x - below, (above == last ? infinity : *above) - x);
        }
        score[r - lo] += distance * distance;
    }
}

// Scores the radii r0 .. r1 at dispersion value m1 into work.score, for the RI point that
// gathermodes() and modewindow() have prepared. Peak after peak, so that each score is summed in
// peak order from 0. Every square adds a non-negative amount, and rounding is monotonic, so a
// partial score above bound can only end above it: the radii at the ends of the block whose partial
// score is, are dropped before the next peak. Returns the radii still open, whose scores are
// complete.
std::pair<int, int> ModeSearch::scoreblock(wp m1, int r0, int r1, wp bound, SearchWork& work) const {
    auto score = [&](int r) { return work.score[static_cast<std::size_t>(r - r0)]; };
    std::fill(work.score.begin(), work.score.end(), 0);
    int lo = r0, hi = r1;
    for (std::size_t i = 0; i < vexp_.size() && lo <= hi; ++i) {
        const wp low = peaks_[i].monotonic ? xexp(i, lo) : peaks_[i].low;
        const wp high = peaks_[i].monotonic ? xexp(i, hi) : peaks_[i].high;
        nearpredictions(i, (vexp_[i] - v0t_) * m1, low, high, work);
        addpeakscores(i, r0, lo, hi, work);
        while (lo <= hi && score(lo) > bound) ++lo;
        while (hi >= lo && score(hi) > bound) --hi;
    }
    return {lo, hi};
}

void ModeSearch::preparepoint(int m, SearchWork& work) const {
    gathermodes(m, work);
    work.windows.resize(vexp_.size());
    for (std::size_t i = 0; i < vexp_.size(); ++i) modewindow(i, work);
    work.score.resize(static_cast<std::size_t>(std::clamp(grid_.radius.count, 0, radiusblock)));
}

GridBest ModeSearch::searchpoint(int m, SearchWork& work, const GridBest& known) const {
    GridBest best;
    preparepoint(m, work);
    for (int d = 1; d <= grid_.dispersion.count; ++d) {
        const wp m1 = grid_.dispersion.at(d);
        for (int r0 = 1; r0 <= grid_.radius.count; r0 += radiusblock) {
            const int r1 = std::min(grid_.radius.count, r0 + radiusblock - 1);
            const auto [lo, hi] = scoreblock(m1, r0, r1, std::min(known.score, best.score), work);
            // Within one RI point the radii come in order for each dispersion value: an equal score
            // wins only at a smaller radius.
            for (int r = lo; r <= hi; ++r) {
                const wp score = work.score[static_cast<std::size_t>(r - r0)];
                if (score < best.score || (best.found && score == best.score && r < best.r)) {
                    best = {true, score, r, m, d};
                }
            }
        }
    }
    return best;
}

std::vector<wp> ModeSearch::radiusscores(int m, int d, SearchWork& work) const {
    std::vector<wp> scores;
    preparepoint(m, work);
    const wp m1 = grid_.dispersion.at(d);
    for (int r0 = 1; r0 <= grid_.radius.count; r0 += radiusblock) {
        const int r1 = std::min(grid_.radius.count, r0 + radiusblock - 1);
        scoreblock(m1, r0, r1, infinity, work);
        scores.insert(scores.end(), work.score.begin(), work.score.begin() + (r1 - r0 + 1));
    }
    return scores;
}

bool ModeSearch::assign(const GridBest& best, std::span<wp> p, std::span<ModeAssignment> modeset) const {
    const std::size_t peaks = vexp_.size();
    if (p.size() < 2 || modeset.size() < peaks)
        throw InternalError("assignmodes: p or modeset too short for the result");
    if (!best.found) return false;
    const wp crad = grid_.radius.at(best.r);
    const wp m0 = grid_.ri.at(best.m - grid_.mlow + 1);
    const wp m1 = grid_.dispersion.at(best.d);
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

bool assignmodes(int cmodes, std::span<const wp> vexp, wp v0, const ModeTable& modetable,
                 const ModeRanges& modes, const SearchGrid& grid, std::span<wp> p,
                 std::span<ModeAssignment> modeset) {
    if (grid.radius.count < 1 || grid.ri.count < 1 || grid.dispersion.count < 1) return false;
    const auto peaks = static_cast<std::size_t>(std::max(cmodes, 0));
    if (vexp.size() < peaks) throw InternalError("assignmodes: fewer wavenumbers than peaks");
    const ModeSearch search(vexp.first(peaks), v0, modetable, modes, grid);
    SearchWork work;
    GridBest best;
    for (int m = search.firstpoint(); m <= search.lastpoint(); ++m)
        best = mergebest(best, search.searchpoint(m, work, best));
    return search.assign(best, p, modeset);
}

} // namespace velmora
