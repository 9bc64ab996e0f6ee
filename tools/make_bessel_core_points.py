#!/usr/bin/env python3
"""Reference values of K, I, J and H for the tests of the Bessel core routines.

Writes tests/data/bessel_core_points.txt. Every line is

    routine re_z im_z fnu kode n  re_1 im_1 ... re_n im_n

with the exact values, at the given double inputs, of the n members of orders fnu .. fnu+n-1 that the
named routine returns: cbknu K (kode 2: times exp(z)); cbinu, cseri, casyi, cmlri, cwrsk I (kode 2:
times exp(-|Re z|)); cacon+1, cacon-1 K(nu, z) for Re z <= 0 continued with mr = +1, -1 (kode 2:
times exp(z)); cbesj J (kode 2: times exp(-|Im z|)); cbesh1, cbesh2 H(1), H(2) (kode 2: times
exp(-iz), exp(iz)). Runs above 1e290 (for K 1e305) are left out. The points cover the method boundaries of each routine for orders up to 85.
Values are computed with mpmath at 40 digits (raised by the cancellation that J and H suffer far off the
real axis) and a sample of them is recomputed at 80 digits as a self-check.

Usage: python3 tools/make_bessel_core_points.py [output]
"""
import sys

import mpmath as mp

DIGITS = 40


def exact(x):
    """The input as the double it is, so that the reference is for the very value the code sees."""
    return mp.mpf(float(x))


def k_value(nu, z):
    return mp.besselk(nu, z)


def hankel(m, nu, z):
    # H from K of the rotated argument where that is the principal branch (no cancellation); elsewhere
    # from J and Y at a precision raised by the size of the cancellation.
    if m == 1 and (z.imag > 0 or (z.imag == 0 and z.real > 0) or z.real > 0):
        return 2 / (mp.pi * 1j) * mp.exp(-1j * nu * mp.pi / 2) * k_value(nu, -1j * z)
    if m == 2 and (z.imag < 0 or (z.imag == 0 and z.real > 0) or z.real > 0):
        return -2 / (mp.pi * 1j) * mp.exp(1j * nu * mp.pi / 2) * k_value(nu, 1j * z)
    with mp.extradps(int(abs(z.imag) * 0.9) + 10):
        v = mp.hankel1(nu, z) if m == 1 else mp.hankel2(nu, z)
    return +v


def value(routine, z, nu, kode):
    if routine.startswith("cacon"):
        # K continued from zn = -z through the angle mr pi: K(nu, zn e^(i pi mr)) = e^(-i pi mr nu) K(nu, zn)
        # - i pi mr I(nu, zn), which for mr = sign(Im z) is the principal K(nu, z).
        mr = 1 if routine == "cacon+1" else -1
        zn = -z
        v = mp.exp(-1j * mp.pi * mr * nu) * k_value(nu, zn) - 1j * mp.pi * mr * mp.besseli(nu, zn)
        return v * mp.exp(z) if kode == 2 else v
    if routine == "cbknu":
        v = k_value(nu, z)
        return v * mp.exp(z) if kode == 2 else v
    if routine in ("cbinu", "cseri", "casyi", "cmlri", "cwrsk"):
        v = mp.besseli(nu, z)
        return v * mp.exp(-abs(z.real)) if kode == 2 else v
    if routine == "cbesj":
        with mp.extradps(int(abs(z.imag) * 0.9) + 10):
            v = mp.besselj(nu, z)
            if kode == 2:
                v *= mp.exp(-abs(z.imag))
        return +v
    m = 1 if routine == "cbesh1" else 2
    v = hankel(m, nu, z)
    if kode == 2:
        v *= mp.exp(-1j * (3 - 2 * m) * z)
    return v


def members(routine, zr, zi, fnu, kode, n):
    z = mp.mpc(exact(zr), exact(zi))
    return [mp.mpc(value(routine, z, exact(fnu) + k, kode)) for k in range(n)]


def points():
    p = []
    # K: Temme's series for |z| <= 2 (|dnu| <= 0.1 through the cc series, larger through the difference
    # quotient), |z| = 2 exactly, the closed-form index estimate for 2 < |z| < 28.67, the forward index
    # search from 28.67, half-integer orders, tiny z, kode 2, and Re z above alim with underflow.
    for z in [(0.5, 0.25), (1.25, -1.5), (2.0, 0.0), (0.0, 2.0), (0.0, -0.75), (1e-10, 3e-11)]:
        for fnu, n in [(0.0, 1), (0.05, 1), (0.0625, 5), (0.3, 2), (0.45, 5), (1.7, 5), (12.25, 5), (40.375, 3),
                       (80.2, 5)]:
            p.append(("cbknu", z, fnu, 1, n))
    for z in [(3.0, 4.0), (10.0, -20.0), (0.5, 27.0), (15.0, 0.0), (2.0009765625, 0.0), (28.5, 0.0),
              (28.75, 0.0), (30.0, 1.0), (50.0, -60.0), (0.0, 80.0), (200.0, 150.0)]:
        for fnu, n in [(0.0, 1), (0.2, 1), (0.3, 5), (4.9, 5), (37.125, 5), (80.0, 5)]:
            p.append(("cbknu", z, fnu, 1, n))
    for z in [(1.0, 0.0), (0.75, 1.5), (12.0, -5.0), (40.0, 30.0)]:
        for fnu, n in [(0.5, 2), (2.5, 5), (40.5, 5)]:
            p.append(("cbknu", z, fnu, 1, n))
    for z in [(1.25, -1.5), (10.0, -20.0), (50.0, -60.0), (0.0, 80.0), (680.0, -3.0)]:
        for fnu, n in [(0.3, 5), (2.5, 3), (37.125, 5)]:
            p.append(("cbknu", z, fnu, 2, n))
    for z, fnu, n in [((680.0, -3.0), 2.3, 5), ((670.0, 40.0), 0.5, 1), ((700.0, 0.0), 80.0, 5),
                      ((702.5, 0.0), 76.0, 10), ((702.5, 30.0), 76.0, 10), ((702.25, 0.0), 76.0, 10),
                      ((702.75, 0.0), 76.0, 10), ((705.0, 5.0), 0.3, 5), ((702.5, 0.0), 84.0, 2),
                      ((702.5, 30.0), 83.5, 1), ((702.5, -30.0), 82.0, 3), ((702.25, 0.0), 77.0, 3), ((702.25, 0.0), 76.5, 3)]:
        p.append(("cbknu", z, fnu, 1, n))
    # K near overflow: runs that climb from band 2 into band 3 during the recurrence, and tiny z where the
    # series starts in band 3.
    for z, fnu, n in [((0.0137, 0.0), 76.0, 5), ((0.0125, 0.005), 78.0, 5), ((2e-29, 0.0), 10.0, 1),
                      ((1.5e-29, 1e-29), 10.3, 1), ((1e-25, 0.0), 9.0, 3)]:
        p.append(("cbknu", z, fnu, 1, n))
    # I: the power series (with |z| = 2 exactly and a run whose highest members underflow), the
    # large-|z| expansion, Miller's recurrence and the Wronskian normalisation, each called directly in
    # its region and through the dispatcher.
    series = [((0.5, 0.5), 0.0, 5), ((0.5, 0.5), 0.3, 5), ((2.0, 0.0), 1.5, 5), ((0.0, 2.0), 7.25, 5),
              ((5.0, 3.0), 30.0, 5), ((1.25, -1.5), 80.5, 5), ((0.0625, 0.0), 60.0, 5),
              ((0.0107421875, 0.0), 76.0, 10), ((0.0107421875, 0.005), 76.0, 10),
              ((0.013671875, 0.0), 76.0, 10), ((1e-10, 3e-11), 0.0, 3)]
    asymptotic = [((25.0, 3.0), 0.3, 2), ((25.0, 3.0), 0.0, 1), ((40.0, -30.0), 5.0, 5), ((0.5, 60.0), 2.5, 5),
                  ((0.0, -22.0), 0.75, 2), ((670.0, 5.0), 1.5, 5), ((300.0, -200.0), 10.0, 5)]
    miller = [((10.0, 5.0), 3.0, 5), ((15.0, -10.0), 0.2, 1), ((3.0, 0.0), 0.75, 2), ((20.0, 0.0), 9.5, 5),
              ((2.0009765625, 0.0), 0.25, 2), ((0.0, 15.0), 4.0, 5), ((8.0, 6.0), 12.0, 5)]
    wronskian = [((30.0, 10.0), 20.0, 5), ((0.5, 50.0), 40.0, 5), ((80.0, -20.0), 60.0, 5),
                 ((22.0, 0.0), 7.0, 3), ((60.0, 0.0), 40.5, 5), ((45.0, 45.0), 78.0, 5)]
    # The Wronskian with K values below 1000 tiny/tol (kode 1 near Re z = alim), called directly: through
    # the dispatcher these arguments go to the uniform expansions.
    for z, fnu, n in [((670.0, 0.0), 60.0, 2), ((668.0, 20.0), 58.5, 3)]:
        p.append(("cwrsk", z, fnu, 1, n))
    for routine, group in [("cseri", series), ("casyi", asymptotic), ("cmlri", miller), ("cwrsk", wronskian)]:
        for z, fnu, n in group:
            for kode in (1, 2):
                p.append((routine, z, fnu, kode, n))
                p.append(("cbinu", z, fnu, kode, n))
    # K continued into the left half plane, both branches.
    for z in [(-0.5, 0.25), (-1.5, -1.0), (-2.0, 0.0), (-10.0, 3.0), (-10.0, -3.0), (-30.0, 20.0),
              (-60.0, -5.0), (-0.25, 40.0), (-700.0, 2.0)]:
        for fnu, n in [(0.3, 5), (2.5, 5), (19.5, 5), (60.25, 5), (1.0, 1), (4.0, 2)]:
            for kode in (1, 2):
                if z[0] == -700.0 and (kode == 1 or fnu > 30.0):
                    continue  # beyond the double range, or a large-order expansion
                for routine in ("cacon+1", "cacon-1"):
                    p.append((routine, z, fnu, kode, n))
    # Continued K runs that climb into the top band during the recurrence or start in it.
    for z, fnu, n in [((-0.0137, 0.0005), 76.0, 5), ((-0.0125, -0.005), 78.0, 5), ((-0.0125, -0.005), 79.0, 3)]:
        for routine in ("cacon+1", "cacon-1"):
            p.append((routine, z, fnu, 1, n))
    # J and H through the drivers, all four quadrants, orders up to 85 and |z| up to 85.
    for z in [(1.0, 0.0), (0.75, 0.5), (-0.75, 0.5), (-0.75, -0.5), (0.75, -0.5), (12.0, 3.0), (-12.0, 3.0),
              (-12.0, -3.0), (12.0, -3.0), (30.0, -0.5), (0.0, 40.0), (0.0, -40.0), (-70.0, 0.0), (50.0, 60.0),
              (-50.0, -60.0), (1e-3, 1e-3), (2.0, 0.0)]:
        for fnu, n in [(0.0, 5), (0.5, 5), (2.3, 5), (19.5, 5), (50.0, 5), (80.5, 5)]:
            for routine in ("cbesj", "cbesh1", "cbesh2"):
                p.append((routine, z, fnu, 1, n))
        for routine in ("cbesj", "cbesh1", "cbesh2"):
            p.append((routine, z, 3.5, 2, 5))
    return p


def fmt(x):
    x = mp.mpf(x)
    return "0" if x == 0 else mp.nstr(x, 20, min_fixed=1, max_fixed=0)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "tests/data/bessel_core_points.txt"
    mp.mp.dps = DIGITS
    lines = []
    pts = points()
    for idx, (routine, (zr, zi), fnu, kode, n) in enumerate(pts):
        vals = members(routine, zr, zi, fnu, kode, n)
        if max(abs(v) for v in vals) > mp.mpf("1e305" if routine in ("cbknu", "cacon+1", "cacon-1") else "1e290"):
            continue  # overflow is the drivers' failure case, tested on its own
        if idx % 7 == 0:
            # Self-check at twice the precision.
            with mp.workdps(2 * DIGITS):
                check = members(routine, zr, zi, fnu, kode, n)
            big = max(abs(v) for v in check)
            for v, c in zip(vals, check):
                if abs(v - c) > mp.mpf(10) ** (-30) * big:
                    raise SystemExit("reference check failed for %r" % ((routine, zr, zi, fnu, kode, n),))
        fields = [routine, repr(float(zr)), repr(float(zi)), repr(float(fnu)), str(kode), str(n)]
        for v in vals:
            fields += [fmt(v.real), fmt(v.imag)]
        lines.append(" ".join(fields))
    with open(out, "w") as f:
        f.write("# routine re_z im_z fnu kode n then re im of the n members; made by "
                "tools/make_bessel_core_points.py\n")
        f.write("\n".join(lines) + "\n")
    print("%d points written to %s" % (len(lines), out))


if __name__ == "__main__":
    main()
