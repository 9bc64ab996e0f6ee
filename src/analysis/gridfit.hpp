// A search grid that fits the particle: how far one step of each grid axis moves the predicted
// peaks, against how close neighbouring modes lie.
//
// The search gives every peak the mode whose prediction lies nearest at each grid point. Between
// grid points the predictions move, by up to one step's worth on each axis; when that is more than
// half the distance between two neighbouring modes, the grid point nearest the truth may well
// predict two close peaks the wrong way round, and the assignment swaps their modes. So one step of
// each axis should move no predicted position by more than half of the typical gap between
// neighbouring predicted modes. The gap is the 10th percentile of the gaps between neighbouring
// predictions in the window, of all mode orders and polarizations together (modes of different
// families may nearly coincide, so not the smallest gap: such a pair the search cannot tell apart
// at any step, and the one-to-one matching and the competitors judge it). Positions are size
// parameters, predicted for the middle of the radius and RI ranges.
#pragma once

#include "analysis/plan.hpp"
#include "core/rifunction.hpp"
#include "resonances/spheremodel.hpp"
#include "working_precision/working_precision.hpp"

namespace velmora {

struct GridFit {
    wp gap = 0; // the 10th-percentile gap between neighbouring predictions; 0 with fewer than two
    // How far a step of 1 on each axis moves the predictions at most: the radius (2 pi v at the
    // window's largest medium-scale wavenumber v), the relative RI (the largest |dx/dm| of the modes)
    // and the dispersion term (that slope times the largest |v - v0t| over the window).
    wp perradius = 0, perri = 0, perdispersion = 0;

    // The largest step of an axis that moves no prediction by more than half the gap (infinity for
    // an axis that moves nothing).
    wp step(wp per) const;
};

// The fit of the grid for radii minrad .. maxrad, relative RIs minri .. maxri, mode orders
// minl .. maxl and the medium-scale wavenumbers vlow .. vhigh of the peak list, with the RI function
// rif (its reference wavenumber for the dispersion axis).
GridFit gridfit(const SphereModel& model, const RIFunction& rif, wp minrad, wp maxrad, wp minri, wp maxri,
                int minl, int maxl, wp vlow, wp vhigh);

// A step as notices give it: rounded down to two significant digits, so that it fits.
wp roundeddown(wp step);

} // namespace velmora
