// The mode table: resonance positions of the sphere, their slopes with respect to the relative RI
// and the intercepts of the tangent lines, for every searched mode at every point of the RI grid.
//
// Index bounds (all inclusive):
//   m  RI point            0 .. nri+1   (point m has the relative RI (m - 1) * iri + minri)
//   n  mode number         nlow .. nhigh (the union of the mode-number ranges of all mode orders)
//   l  mode order          minl .. maxl
//   t  polarization        0 .. 1        (0 TE, 1 TM)
//   c  component           1 .. 3        (1 position, 2 slope, 3 tangent intercept)
//
// Storage is one flat array with c varying fastest, then t, n, l and finally m: for one RI point all
// modes lie together, with the position and slope of a mode side by side, which is the order in which
// the assignment search reads them. Entries that are never filled hold 0.
#pragma once

#include "core/errors.hpp"
#include "working_precision/working_precision.hpp"

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace velmora {

class ModeTable {
  public:
    // Creates the table with every element 0. When nlow > nhigh (or minl > maxl) the table has no
    // mode and no element. An element count beyond what can be addressed throws MemoryError; an
    // allocation that fails throws std::bad_alloc.
    ModeTable(int nri, int minl, int maxl, int nlow, int nhigh)
        : nri_(nri), minl_(minl), maxl_(maxl), nlow_(nlow), nhigh_(nhigh), npoints_(count(0, nri + 1)),
          nnumbers_(count(nlow, nhigh)), norders_(count(minl, maxl)) {
        const std::size_t limit = std::numeric_limits<std::ptrdiff_t>::max() / sizeof(wp);
        std::size_t size = 6; // two polarizations, three components
        for (std::size_t factor : {nnumbers_, norders_, npoints_}) {
            if (factor != 0 && size > limit / factor)
                throw MemoryError("the mode table needs more elements than can be addressed");
            size *= factor;
        }
        pointsize_ = nnumbers_ * norders_ * 6;
        elements_.assign(size, 0);
    }

    int nri() const { return nri_; }
    int minl() const { return minl_; }
    int maxl() const { return maxl_; }
    int nlow() const { return nlow_; }
    int nhigh() const { return nhigh_; }

    wp& operator()(int m, int n, int l, int t, int c) { return elements_[offset(m, n, l, t, c)]; }
    wp operator()(int m, int n, int l, int t, int c) const { return elements_[offset(m, n, l, t, c)]; }

    // Flat position of an element. Within one RI point, the element (n, l, t, c) lies at
    // ((l - minl) * (nhigh - nlow + 1) + (n - nlow)) * 6 + t * 3 + (c - 1) from the point's start.
    std::size_t offset(int m, int n, int l, int t, int c) const {
        return static_cast<std::size_t>(m) * pointsize_ +
               ((static_cast<std::size_t>(l - minl_) * nnumbers_ + static_cast<std::size_t>(n - nlow_)) * 2 +
                static_cast<std::size_t>(t)) *
                   3 +
               static_cast<std::size_t>(c - 1);
    }

    // The elements of RI point m, pointsize() of them, laid out as offset() describes.
    const wp* point(int m) const { return elements_.data() + static_cast<std::size_t>(m) * pointsize_; }
    std::size_t pointsize() const { return pointsize_; }

    std::size_t size() const { return elements_.size(); }
    const std::vector<wp>& elements() const { return elements_; }

  private:
    static std::size_t count(int low, int high) {
        return high < low ? 0 : static_cast<std::size_t>(static_cast<long long>(high) - low + 1);
    }

    int nri_, minl_, maxl_, nlow_, nhigh_;
    std::size_t npoints_, nnumbers_, norders_;
    std::size_t pointsize_ = 0;
    std::vector<wp> elements_;
};

} // namespace velmora
