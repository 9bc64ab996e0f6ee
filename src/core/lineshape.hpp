// The width of a Voigt profile (a Lorentzian line convolved with a Gaussian instrument function) by
// Olivero and Longbothum's approximation, fV = 0.5346 fL + sqrt(0.2166 fL^2 + fG^2) (within 0.02 %),
// and the same solved for the Lorentzian's width: the line-shape fits and the judgement of modes by
// their widths use the one formula.
#pragma once

#include "working_precision/working_precision.hpp"

#include <cmath>

namespace velmora {

// The FWHM of a Voigt profile whose Lorentzian FWHM is fl and Gaussian FWHM fg.
inline wp voigtwidth(wp fl, wp fg) {
    return 0.5346 * fl + std::sqrt(0.2166 * fl * fl + fg * fg);
}

// The Lorentzian FWHM of a Voigt profile of FWHM fv whose Gaussian FWHM is fg (fv above fg): the
// root of voigtwidth(fl, fg) = fv.
inline wp lorentzianwidth(wp fv, wp fg) {
    const wp a = 0.5346 * 0.5346 - 0.2166, b = -2 * 0.5346 * fv, c = fv * fv - fg * fg;
    return (-b - std::sqrt(b * b - 4 * a * c)) / (2 * a);
}

} // namespace velmora
