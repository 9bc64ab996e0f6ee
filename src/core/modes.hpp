// Modes of the sphere as the analysis names them: one mode (mode number n, mode order l,
// polarization t), and the range of mode numbers searched for every mode order.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace velmora {

// The mode of one peak: mode number n, mode order l, polarization t (0 TE, 1 TM).
using ModeAssignment = std::array<int, 3>;

// Per mode order l = minl .. maxl, the mode numbers minn[l - minl] .. maxn[l - minl] (an order
// whose minn exceeds its maxn has no mode). Every range of mode numbers in the program is indexed
// this way, by l - minl.
struct ModeRanges {
    int minl = 1, maxl = 0;
    std::vector<int> minn, maxn;

    int lowest(int l) const { return minn[static_cast<std::size_t>(l - minl)]; }
    int highest(int l) const { return maxn[static_cast<std::size_t>(l - minl)]; }

    // The number of modes of order l in one polarization: its mode numbers, none when minn > maxn.
    int count(int l) const { return highest(l) >= lowest(l) ? highest(l) - lowest(l) + 1 : 0; }

    // The mode numbers of all orders together, counted once per order.
    long long count() const {
        long long total = 0;
        for (int l = minl; l <= maxl; ++l) total += count(l);
        return total;
    }

    // The union of the ranges of all orders that have a mode: (smallest minn, largest maxn), or
    // (0, -1) when no order has one.
    std::pair<int, int> span() const {
        int low = 0, high = -1;
        for (std::size_t i = 0; i < minn.size(); ++i) {
            if (minn[i] > maxn[i]) continue;
            if (low > high) {
                low = minn[i];
                high = maxn[i];
            } else {
                low = minn[i] < low ? minn[i] : low;
                high = maxn[i] > high ? maxn[i] : high;
            }
        }
        return {low, high};
    }
};

} // namespace velmora
