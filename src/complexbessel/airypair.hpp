// Ai(z) and Ai'(z) of the same argument, both scaled by exp((2/3) z^(3/2)), as the Airy-type uniform
// expansions need them.
#pragma once

#include "complexbessel/complexbessel.hpp"

namespace velmora::complexbessel {

// The values cairy(z, 0, 2) and cairy(z, 1, 2) return, from one K (and, left of the imaginary axis,
// one I) evaluation of orders 1/3 and 4/3 instead of two of orders 1/3 and 2/3: K(2/3) follows from
// K(4/3) - (2/(3 zeta)) K(1/3), and the continuation of K(2/3) into the left half plane uses I(-2/3) =
// I(4/3) + (2/(3 zeta)) I(1/3) (DLMF 10.29.1, 10.34.2 with -nu). Beyond the unit disc, for |z| <= 16
// where |zeta| + Re zeta <= 3 (around the negative real axis and the rays arg z = -+2 pi/3, where the
// expansions' Airy arguments lie near the turning point), both come instead from the Maclaurin series,
// which there is several times shorter than the K route and at least as accurate. Outside the range
// where either applies (|z| <= 1, |z| beyond 1048575.9996744783, any under- or overflow) it calls cairy
// twice.
void airypair(cplx z, cplx& ai, cplx& dai);

} // namespace velmora::complexbessel
