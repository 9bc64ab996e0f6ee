// Least-squares identification of the radius and the RI coefficients of one frame from its peaks
// and their assigned modes.
//
// Each pass replaces every assigned mode's peak size parameter by its tangent line in the relative
// RI, taken at the RI that the current parameters give at the peak's wavenumber (the particle
// model's tangent: its slope analytic where the model has one, otherwise a central difference of
// step iri on the exact peak positions), and solves the linear problem for all k + 2 parameters at
// once, each peak weighed by its inverse variance where the peaks state their uncertainties. Iteration ends
// when no parameter changes by more than 1e-5 of its new value (a NaN change counts as none: the parameters
// are then not finite), or after 101 passes, when the fit has not converged. Exact peaks of the resonance
// model are reproduced: the true parameters are a fixed point of the pass.
#pragma once

#include "core/modes.hpp"
#include "core/rifunction.hpp"
#include "resonances/spheremodel.hpp"
#include "working_precision/working_precision.hpp"

#include <span>

namespace velmora {

// How the iteration ended, and the passes made. Converged: the last pass changed no parameter by
// more than 1e-5 of its value (or a change was NaN); or, at the limit of passes, its changes moved
// the radius by at most 1e-5 of itself and the relative RI over the frame's peaks by at most 1e-5
// of m0 (an RI term that is zero within the noise never meets a tolerance relative to itself). Not
// converged: the fit stopped at its limit of passes still moving.
struct FitReport {
    bool converged = false;
    int passes = 0;
};

// vexp: the frame's medium-scale wavenumbers; modeset: per peak (n, l, t); p: k + 2 values for the
// RI function rif, the starting point on entry and the fitted parameters on return. When slopes
// holds one value per peak it receives the tangent slopes dx/dm of the final pass, the derivatives
// of the exact peak positions with respect to the relative RI at parameters within the convergence
// tolerance of the result. sigma, when it holds one value per peak, gives their standard
// deviations in medium-scale wavenumber: the fit is then weighted by 1 / sigma^2.
FitReport identifyparameters(const SphereModel& model, const RIFunction& rif, std::span<const wp> vexp,
                             wp iri, std::span<const ModeAssignment> modeset, std::span<wp> p,
                             std::span<wp> slopes = {}, std::span<const wp> sigma = {});

} // namespace velmora
