// Bessel functions J and Hankel functions H(1), H(2) of complex argument and real order nu >= 0, for
// runs of n consecutive orders nu, nu+1, ..., nu+n-1, by Amos's algorithm for Bessel functions of
// complex argument and nonnegative order (ACM TOMS Algorithm 644), in 8-byte IEEE reals.
//
// This header is the module's public entry: the two drivers and the Airy function. The methods
// behind them are declared in complexbessel_internal.hpp.
//
// Conventions: arrays cy hold the members in increasing order, cy[0] = order fnu. nz counts members
// set to zero by underflow. ierr: 0 normal, 1 input error, a NaN or infinite order or argument
// component among them (cy not written), 2 overflow, 3 |z| or the highest order above
// 32767.999992370605 (computed, reduced accuracy), 4 |z| or the highest order above 1073741823.5
// (cy not written), 5 an internal termination test failed. The module keeps no mutable state and
// every routine is reentrant.
#pragma once

#include <complex>

namespace velmora::complexbessel {

using dp = double;
using cplx = std::complex<dp>;

// cy[k] = J(fnu+k, z) for kode 1, or J(fnu+k, z)*exp(-|Im z|) for kode 2, k = 0..n-1.
void cbesj(cplx z, dp fnu, int kode, int n, cplx* cy, int& nz, int& ierr);

// cy[k] = H(m)(fnu+k, z) for kode 1, or H(m)(fnu+k, z)*exp(-i(3-2m)z) for kode 2, k = 0..n-1.
void cbesh(cplx z, dp fnu, int kode, int m, int n, cplx* cy, int& nz, int& ierr);

// id 0: Ai(z); id 1: Ai'(z). kode 2 multiplies by exp(zeta), zeta = (2/3) z^(3/2).
void cairy(cplx z, int id, int kode, cplx& ai, int& nz, int& ierr);

// The most members (orders fnu .. fnu + n - 1) that velmora's front ends (velmora-calc, the Python
// package) compute in one evaluation, so that a mistyped count cannot exhaust memory.
inline constexpr int largestmembers = 100000;

} // namespace velmora::complexbessel
