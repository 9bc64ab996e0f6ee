// Least-squares identification of the radius and the RI coefficients of one frame from its peaks
// and their assigned modes.
//
// Each pass replaces every assigned mode's peak size parameter by its tangent line in the relative
// RI, taken at the RI that the current parameters give at the peak's wavenumber (the particle
// model's tangent with step iri: a central difference of step iri on the exact peak positions),
// and solves the linear problem
// for all k + 2 parameters at once. Iteration ends when no parameter changes by more than 1e-5 of
// its new value (a NaN change counts as none), or after 101 passes. Exact peaks of the resonance
// model are reproduced: the true parameters are a fixed point of the pass.
#pragma once

#include "core/modes.hpp"
#include "core/rifunction.hpp"
#include "resonances/spheremodel.hpp"
#include "working_precision/working_precision.hpp"

#include <span>

namespace velmora {

// vexp: the frame's medium-scale wavenumbers; modeset: per peak (n, l, t); p: k + 2 values for the
// RI function rif, the starting point on entry and the fitted parameters on return. When slopes
// holds one value per peak it receives the tangent slopes dx/dm of the final pass, the derivatives
// of the exact peak positions with respect to the relative RI at parameters within the convergence
// tolerance of the result.
void identifyparameters(const SphereModel& model, const RIFunction& rif, std::span<const wp> vexp, wp iri,
                        std::span<const ModeAssignment> modeset, std::span<wp> p, std::span<wp> slopes = {});

} // namespace velmora
