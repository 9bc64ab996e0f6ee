/*
 * Judges whether measured peak widths fit the modes assigned to them. The constructor derives the
 * threshold, the instrument's width range and the material loss from the chosen assignment; the
 * deviation of any peak and mode is then measured against these fixed values. Cost and mismatch
 * both build on that deviation, one as a graded penalty and the other as a yes or no. Radiative
 * widths are cached per peak and mode, since competing assignments share many pairs.
 */
#include "analysis/widths.hpp"

#include "core/numbers.hpp"
#include "core/rifunction.hpp"

#include <boost/math/distributions/normal.hpp>

#include <algorithm>
#include <cmath>

namespace velmora {

WidthJudge::WidthJudge(const SearchPlan& plan, std::span<const wp> vexp, std::span<const wp> wavelength,
                       const PeakWidths& widths, std::span<const ModeAssignment> chosen,
                       std::span<const wp> p)
    : plan_(plan), wavelength_(wavelength), widths_(widths) {
    const std::size_t count = vexp.size();
    active_ = widths.known(count) && wavelength.size() == count && chosen.size() == count;
    if (!active_) return;
    const boost::math::normal normal;
    // The complement takes one upper tail, half of the two-sided probability: 0.0005 / 20 = 2.5e-5
    // for 20 peaks.
    threshold_ = std::max(wp(3), boost::math::quantile(boost::math::complement(normal, 0.0005 / count)));
    // A copy, because nth_element reorders its input and the spans must stay in peak order.
    std::vector<wp> instrument(widths.instrument.begin(), widths.instrument.end());
    std::nth_element(instrument.begin(), instrument.begin() + static_cast<std::ptrdiff_t>(count / 2),
                     instrument.end());
    instrument_ = instrument[count / 2];
    instrumentlow_ = *std::min_element(instrument.begin(), instrument.end());
    const wp v0t = plan.rif.reference(vexp);
    m_.resize(count);
    x_.resize(count);
    std::vector<wp> excess;
    for (std::size_t j = 0; j < count; ++j) {
        // Both values must be stored before radiative(j, ...) is called, which reads them.
        m_[j] = fri(p, plan.rif, vexp[j], v0t);
        x_[j] = twopi * p[0] * vexp[j];
        const wp rad = radiative(j, chosen[j]);
        if (!std::isfinite(rad)) continue;
        // The measured Lorentzian width; none where the Gaussian alone is as wide.
        const wp measured = widths.fwhm[j] > instrument_ ? lorentzianwidth(widths.fwhm[j], instrument_) : 0;
        // Dividing by the wavelength gives the loss as 1/Q, comparable between peaks.
        excess.push_back((measured - rad) / wavelength[j]);
    }
    if (excess.empty()) return;
    const auto middle = excess.begin() + static_cast<std::ptrdiff_t>(excess.size() / 2);
    std::nth_element(excess.begin(), middle, excess.end());
    loss_ = std::max(wp(0), *middle);
}

wp WidthJudge::radiative(std::size_t j, const ModeAssignment& mode) const {
    // The key needs no RI, as m_ is fixed once the constructor has filled it.
    const auto key = std::make_pair(j, mode);
    const auto found = widthof_.find(key);
    if (found != widthof_.end()) return found->second;
    const wp width = wavelength_[j] * plan_.model->linewidth(mode, m_[j]) / x_[j];
    widthof_.emplace(key, width);
    return width;
}

wp WidthJudge::deviation(std::size_t j, const ModeAssignment& mode) const {
    const wp rad = radiative(j, mode);
    if (!std::isfinite(rad)) return 0;
    const wp lorentzian = rad + loss_ * wavelength_[j];
    const wp narrowest = voigtwidth(lorentzian, instrumentlow_), widest = voigtwidth(lorentzian, instrument_);
    const wp measured = widths_.fwhm[j], sigma = widths_.fwhmsigma[j];
    // Within the range the deviation is 0. For a range of 0.10 to 0.14, a measured 0.08 gives
    // +0.02 and 0.20 gives -0.06.
    const wp off = measured < narrowest ? narrowest - measured : measured > widest ? widest - measured : 0;
    return off / std::sqrt(sigma * sigma + 0.05 * measured * 0.05 * measured);
}

// Entry j of modes belongs to peak j, so modes must not be longer than the frame's peak list. With
// a threshold of 4, a deviation of -5.5 adds 1.5^2 = 2.25.
wp WidthJudge::cost(std::span<const ModeAssignment> modes) const {
    if (!active_) return 0;
    wp sum = 0;
    for (std::size_t j = 0; j < modes.size(); ++j) {
        const wp beyond = std::fabs(deviation(j, modes[j])) - threshold_;
        if (beyond > 0) sum += beyond * beyond;
    }
    return sum;
}

bool WidthJudge::mismatch(std::span<const ModeAssignment> modes) const {
    if (!active_) return false;
    for (std::size_t j = 0; j < modes.size(); ++j)
        if (std::fabs(deviation(j, modes[j])) > threshold_) return true;
    return false;
}

} // namespace velmora
