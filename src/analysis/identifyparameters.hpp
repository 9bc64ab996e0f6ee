// Least-squares identification of the radius and the RI coefficients of one frame from its peaks
// and their assigned modes.
//
// Each pass replaces every assigned mode's resonance size parameter by its tangent line in the
// relative RI, taken at the RI that the current parameters give at the peak's wavenumber (a
// central difference of step iri on the exact resonance positions), and solves the linear problem
// for all k + 2 parameters at once. Iteration ends when no parameter changes by more than 1e-5 of
// its new value (a NaN change counts as none), or after 101 passes. Exact peaks of the resonance
// model are reproduced: the true parameters are a fixed point of the pass.
#pragma once

#include "core/modes.hpp"
#include "resonances/airyroots.hpp"
#include "working_precision/working_precision.hpp"

#include <array>
#include <span>

namespace velmora {

// vexp: the frame's cmodes wavenumbers; modeset: per peak (n, l, t); p: k + 2 values, the starting
// point on entry and the fitted parameters on return. When slopes holds cmodes values it receives
// the tangent slopes dx/dm of the final pass, the derivatives of the exact resonance positions with
// respect to the relative RI at parameters within the convergence tolerance of the result.
void identifyparameters(std::span<const wp> vexp, wp v0, int cmodes, wp iri,
                        std::span<const ModeAssignment> modeset, int k, std::span<wp> p,
                        const AiryZeros& airy, int fcau, std::span<wp> slopes = {});

} // namespace velmora
