// The methods of the complex Bessel module, shared between its source files. Argument orders are
// those of the published algorithm; sequence arrays are 0-based here (y[0] is the member of order
// fnu). Count outputs follow the module convention: 0 normal, > 0 members set to zero by underflow,
// -1 overflow, -2 a convergence or termination test failed.
#pragma once

#include "complexbessel/complexbessel.hpp"

#include <cfloat>

namespace velmora::complexbessel {

// Machine constants derived from the parameters of the double format on every driver call.
struct MachineConstants {
    dp tol;  // unit round-off, 2^-52
    dp elim; // exponent bound beyond which exp(+-x) under- or overflows
    dp alim; // elim less the decimal precision, from which results are carried scaled
    dp dig;  // decimal digits of precision
    dp rl;   // smallest |z| for the large-|z| expansion of I
    dp fnul; // smallest order for the uniform expansions in the order
};
MachineConstants machineconstants();

// The smallest normal double, and the bound below which a value carried times 1/tol is tested for
// underflow (ascle of the underflow tests, 1000 * tiny / tol): multiplying by tol then would leave it
// within a factor 1000 of the underflow limit.
constexpr dp tiny = DBL_MIN;
// The largest double, the bound of the band of values held unscaled.
constexpr dp huge = DBL_MAX;
inline dp underflowscale(dp tol) {
    return 1.0e3 * tiny / tol;
}

// Underflow test of a scaled value: nz = 1 when y would lose its phase when multiplied by tol.
void cuchk(cplx y, int& nz, dp ascle, dp tol);

// K-function core and shared helpers.
void cbknu(cplx z, dp fnu, int kode, int n, cplx* y, int& nz, dp tol, dp elim, dp alim);
void ckscl(cplx zr, dp fnu, int n, cplx* y, int& nz, cplx rz, dp ascle, dp tol, dp elim);
void cs1s2(cplx zr, cplx& s1, cplx& s2, int& nz, dp ascle, dp alim, int& iuf);
void cshch(cplx z, cplx& csh, cplx& cch);
dp gamln(dp z);

// I-function core.
void cseri(cplx z, dp fnu, int kode, int n, cplx* y, int& nz, dp tol, dp elim, dp alim);
void cseri(cplx z, dp fnu, int kode, int n, cplx* y, int& nz, dp tol, dp elim, dp alim, dp lngamtop);
void casyi(cplx z, dp fnu, int kode, int n, cplx* y, int& nz, dp rl, dp tol, dp elim, dp alim);
void cmlri(cplx z, dp fnu, int kode, int n, cplx* y, int& nz, dp tol);
// The same with ln Gamma(1 + 2 fnf) and ln Gamma(1 + fnf), fnf = fnu - int(fnu), supplied by a caller
// whose order is fixed.
void cmlri(cplx z, dp fnu, int kode, int n, cplx* y, int& nz, dp tol, dp lngam2f, dp lngamf);
void cwrsk(cplx zr, dp fnu, int kode, int n, cplx* y, int& nz, cplx* cw, dp tol, dp elim, dp alim);
void crati(cplx z, dp fnu, int n, cplx* cy, dp tol);

// Uniform asymptotic expansions: parameters and the leading-term pre-test. cwrk has 16 elements.
void cunik(cplx zr, dp fnu, int ikflg, int ipmtr, dp tol, int& init, cplx& phi, cplx& zeta1, cplx& zeta2,
           cplx& total, cplx* cwrk);
void cunhj(cplx z, dp fnu, int ipmtr, dp tol, cplx& phi, cplx& arg, cplx& zeta1, cplx& zeta2, cplx& asum,
           cplx& bsum);
void cuoik(cplx z, dp fnu, int kode, int ikflg, int n, cplx* y, int& nuf, dp tol, dp elim, dp alim);

// Airy continuation of K(1/3 or 2/3, z) into the left half plane.
void cacai(cplx z, dp fnu, int kode, int mr, int n, cplx* y, int& nz, dp rl, dp tol, dp elim, dp alim);

// Large-order I and K sequences.
void cbuni(cplx z, dp fnu, int kode, int n, cplx* y, int& nz, int nui, int& nlast, dp fnul, dp tol, dp elim,
           dp alim);
void cuni1(cplx z, dp fnu, int kode, int n, cplx* y, int& nz, int& nlast, dp fnul, dp tol, dp elim, dp alim);
void cuni2(cplx z, dp fnu, int kode, int n, cplx* y, int& nz, int& nlast, dp fnul, dp tol, dp elim, dp alim);
void cbunk(cplx z, dp fnu, int kode, int mr, int n, cplx* y, int& nz, dp tol, dp elim, dp alim);
void cunk1(cplx z, dp fnu, int kode, int mr, int n, cplx* y, int& nz, dp tol, dp elim, dp alim);
void cunk2(cplx z, dp fnu, int kode, int mr, int n, cplx* y, int& nz, dp tol, dp elim, dp alim);

// I-function method selection and continuation of K.
void cbinu(cplx z, dp fnu, int kode, int n, cplx* cy, int& nz, dp rl, dp fnul, dp tol, dp elim, dp alim);
void cacon(cplx z, dp fnu, int kode, int mr, int n, cplx* y, int& nz, dp rl, dp fnul, dp tol, dp elim,
           dp alim);

// Coefficient tables (generated; see tools/). Indexing is 0-based over the published 1-based tables.
namespace tables {
extern const dp cc[8];     // small-order series of cbknu
extern const dp gln[100];  // ln Gamma(k) = ln((k-1)!), k = 1..100
extern const dp cf[22];    // Stirling-series coefficients B(2k)/((2k)(2k-1))
extern const dp c[120];    // Debye polynomials u0..u14, highest power first
extern const dp ar[14];    // lambda_k
extern const dp br[14];    // mu_k
extern const dp gama[30];  // Taylor coefficients of zeta/w^2 in w^2
extern const dp alfa[180]; // six blocks of 30: A_1 .. A_6 in powers of w^2
extern const dp beta[210]; // seven blocks of 30: B_0 .. B_6 in powers of w^2
// Maclaurin series of Ai and Ai' in powers of z^3, k = 0..64: f = sum airya_k z^(3k),
// g = z sum airyb_k z^(3k), f' = (z^2/2) sum airyc_k z^(3k), g' = sum airyd_k z^(3k).
extern const dp airya[65];
extern const dp airyb[65];
extern const dp airyc[65];
extern const dp airyd[65];
} // namespace tables

} // namespace velmora::complexbessel
