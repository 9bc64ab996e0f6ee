// The drivers: J(nu, z) from I of the argument rotated into the right half plane,
// J(nu, z) = exp(+-i nu pi/2) I(nu, -+i z), and H(m)(nu, z) from K of the rotated argument,
// H(1)(nu, z) = (2/(pi i)) exp(-i nu pi/2) K(nu, -i z), H(2)(nu, z) = -(2/(pi i)) exp(i nu pi/2) K(nu, i z)
// (DLMF 10.27.6, 10.27.8), after Amos's published algorithm. The phase factors are formed on the order
// reduced modulo 2, so that they keep full accuracy at large orders, and members near underflow are
// scaled up before the multiplication so that their phase survives.
#include "complexbessel/complexbessel.hpp"
#include "complexbessel/complexbessel_internal.hpp"
#include "complexbessel/modulus.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace velmora::complexbessel {

namespace {

constexpr dp hpi = 1.57079632679489662;

// Multiplies the members by the phase factor csgn, which takes one more factor `step` per order.
// Members at or below ascle are scaled up by 1/tol before the product and down again after it, so
// that their phase survives.
void applyphase(cplx* cy, int count, cplx csgn, cplx step, dp ascle, dp tol) {
    const dp rtol = 1.0 / tol;
    for (int k = 0; k < count; ++k) {
        cplx w = cy[k];
        dp atol = 1.0;
        if (std::max(std::abs(w.real()), std::abs(w.imag())) <= ascle) {
            w *= rtol;
            atol = tol;
        }
        cy[k] = mul(w, csgn) * atol;
        csgn = mul(csgn, step);
    }
}

// ierr 4 above 1073741823.5, where the argument reduction loses all accuracy; ierr 3 above its square
// root, where it may lose half. Returns false when the call must stop.
bool rangetest(dp az, dp fn, dp tol, int& nz, int& ierr) {
    dp aa = 0.5 / tol;
    const dp bb = 2147483647 * 0.5;
    aa = std::min(aa, bb);
    if (az > aa || fn > aa) {
        nz = 0;
        ierr = 4;
        return false;
    }
    aa = std::sqrt(aa);
    if (az > aa) ierr = 3;
    if (fn > aa) ierr = 3;
    return true;
}

// A NaN or infinite order or argument component is an input error: no method of the module is
// defined there, and the integer parts of the order and the iteration counts that the methods form
// from such values would be undefined (the K core would never end).
bool finiteinputs(cplx z, dp fnu) {
    return std::isfinite(z.real()) && std::isfinite(z.imag()) && std::isfinite(fnu);
}

} // namespace

void cbesj(cplx z, dp fnu, int kode, int n, cplx* cy, int& nz, int& ierr) {
    ierr = 0;
    nz = 0;
    if (!finiteinputs(z, fnu) || fnu < 0.0 || kode < 1 || kode > 2 || n < 1) {
        ierr = 1;
        return;
    }
    const MachineConstants mc = machineconstants();
    cplx ci(0.0, 1.0);
    const dp yy = z.imag();
    const dp az = modulus(z);
    if (!rangetest(az, fnu + (n - 1), mc.tol, nz, ierr)) return;

    const int inu = static_cast<int>(fnu);
    const int inuh = inu / 2;
    const int ir = inu - 2 * inuh;
    const dp arg = (fnu - (inu - ir)) * hpi;
    cplx csgn(std::cos(arg), std::sin(arg));
    if (inuh % 2 == 1) csgn = -csgn;

    // Rotation by complex multiplication, so that a zero component gets the sign the expansions
    // expect on the real axis.
    cplx zn = cplx(0.0, -1.0) * z;
    if (yy < 0.0) {
        zn = -zn;
        csgn = std::conj(csgn);
        ci = std::conj(ci);
    }
    cbinu(zn, fnu, kode, n, cy, nz, mc.rl, mc.fnul, mc.tol, mc.elim, mc.alim);
    if (nz < 0) {
        ierr = nz == -2 ? 5 : 2;
        nz = 0;
        return;
    }
    const int nl = n - nz;
    if (nl == 0) return;
    applyphase(cy, nl, csgn, ci, underflowscale(mc.tol), mc.tol);
}

void cbesh(cplx z, dp fnu, int kode, int m, int n, cplx* cy, int& nz, int& ierr) {
    nz = 0;
    ierr = 0;
    if (!finiteinputs(z, fnu) || (z.real() == 0.0 && z.imag() == 0.0) || fnu < 0.0 || m < 1 || m > 2 ||
        kode < 1 || kode > 2 || n < 1) {
        ierr = 1;
        return;
    }
    int nn = n;
    const MachineConstants mc = machineconstants();
    const dp fn = fnu + (nn - 1);
    const int mm = 3 - m - m;
    const dp fmm = mm;
    cplx zn = z * cplx(0.0, -fmm); // -i z for H(1), i z for H(2), signed zeros as the product gives them
    const dp xn = zn.real();
    const dp yn = zn.imag();
    const dp az = modulus(z);
    if (!rangetest(az, fn, mc.tol, nz, ierr)) return;
    const dp ufl = DBL_MIN * 1.0e3;
    if (az < ufl) {
        nz = 0;
        ierr = 2;
        return;
    }
    const bool lefthalf = xn < 0.0 || (xn == 0.0 && yn < 0.0 && m == 2);
    if (fnu > mc.fnul) {
        int mr = 0;
        if (lefthalf) {
            mr = -mm;
            if (xn == 0.0 && yn < 0.0) zn = -zn;
        }
        int nw = 0;
        cbunk(zn, fnu, kode, mr, nn, cy, nw, mc.tol, mc.elim, mc.alim);
        if (nw < 0) {
            nz = 0;
            ierr = nw == -1 ? 2 : 5;
            return;
        }
        nz += nw;
    } else {
        if (fn > 1.0) {
            if (fn > 2.0) {
                int nuf = 0;
                cuoik(zn, fnu, kode, 2, nn, cy, nuf, mc.tol, mc.elim, mc.alim);
                if (nuf < 0) {
                    nz = 0;
                    ierr = 2;
                    return;
                }
                nz += nuf;
                nn -= nuf;
                if (nn == 0) {
                    // Every K member underflows; in the left half plane that means H overflows.
                    if (xn < 0.0) {
                        nz = 0;
                        ierr = 2;
                    }
                    return;
                }
            } else if (az <= mc.tol) {
                const dp aln = -fn * std::log(0.5 * az);
                if (aln > mc.elim) {
                    nz = 0;
                    ierr = 2;
                    return;
                }
            }
        }
        if (lefthalf) {
            int nw = 0;
            cacon(zn, fnu, kode, -mm, nn, cy, nw, mc.rl, mc.fnul, mc.tol, mc.elim, mc.alim);
            if (nw < 0) {
                nz = 0;
                ierr = nw == -1 ? 2 : 5;
                return;
            }
            nz = nw;
        } else {
            cbknu(zn, fnu, kode, nn, cy, nz, mc.tol, mc.elim, mc.alim);
        }
    }

    const dp sgn = std::copysign(hpi, -fmm);
    const int inu = static_cast<int>(fnu);
    const int inuh = inu / 2;
    const int ir = inu - 2 * inuh;
    const dp arg = (fnu - (inu - ir)) * sgn;
    const dp rhpi = 1.0 / sgn;
    const dp cpn = rhpi * std::cos(arg);
    const dp spn = rhpi * std::sin(arg);
    cplx csgn(-spn, cpn);
    if (inuh % 2 == 1) csgn = -csgn;
    const cplx zt(0.0, -fmm);
    applyphase(cy, nn, csgn, zt, ufl * (1.0 / mc.tol), mc.tol);
}

} // namespace velmora::complexbessel
