#!/usr/bin/env python3
"""Reference points for the uniform asymptotic expansions, the Airy functions and the large-order I and K
sequences of the complex Bessel module: writes tests/data/bessel_large_points.txt.

Every input is an exactly representable double (printed with 17 significant digits and read back by the
tests as the same double); every reference value is computed with mpmath at 40 digits from that exact
input and checked against a second evaluation at 80 digits, so the file holds values correct to far more
than double precision.

Line formats (whitespace separated):
  cunik  zr zi fnu                  Re I  Im I  Re K  Im K     I(fnu, z) and K(fnu, z), Re z > 0
  cunhj  zr zi fnu                  Re J  Im J                 J(fnu, z), z in the fourth quadrant
  airy   zr zi id kode              Re    Im                   Ai (id 0) or Ai' (id 1), kode 2 times
                                                              exp((2/3) z^(3/2))
  besk   zr zi fnu kode mr          then 5 pairs Re Im         K(fnu+k, z), k = 0..4, principal branch
                                                              (mr = +1 or -1 picks it for Re z < 0),
                                                              kode 2 times exp(z)
  besi   zr zi fnu kode             then 5 pairs Re Im         I(fnu+k, z), Re z >= 0, kode 2 times
                                                              exp(-Re z)
  under  zr zi fnu                  then 5 values log10|I|     magnitudes of I(fnu+k, z) for the
                                                              underflow pre-test

Usage: tools/make_bessel_large_points.py [output]   (default: tests/data/bessel_large_points.txt)
"""
import math
import os
import sys

import mpmath as mp

DPS = 40
CHECK_DPS = 80
NRUN = 5


def d(x):
    """The double nearest x, as a Python float."""
    return float(x)


def fmt(x):
    return repr(float(x))


def cfmt(v):
    return "%s %s" % (fmt(mp.re(v)), fmt(mp.im(v)))


def in_range(v, lo=1e-280, hi=1e280):
    a = abs(v)
    return lo < a < hi


def besselk(nu, z):
    """K(nu, z) on the principal branch; for half-integer orders by the terminating expansion
    K(n+1/2, z) = sqrt(pi/2) z^(-1/2) e^(-z) sum_k (n+k)!/(k! (n-k)! (2z)^k) (DLMF 10.49.12), which mpmath's
    general method cannot reach at large order and argument."""
    nu = mp.mpf(nu)
    n = nu - mp.mpf(1) / 2
    if n == int(n) and n >= 0:
        n = int(n)
        # The terms of the sum cancel for complex z: carry extra digits until two evaluations agree.
        def closed(extra):
            with mp.extradps(extra):
                term = mp.mpf(1)
                total = mp.mpf(1)
                for k in range(1, n + 1):
                    term = term * (n + k) * (n - k + 1) / (k * 2 * z)
                    total += term
                return mp.sqrt(mp.pi / 2) / mp.sqrt(z) * mp.exp(-z) * total
        extra = mp.mp.dps
        v = closed(extra)
        while True:
            extra *= 2
            w = closed(extra)
            if abs(w - v) <= abs(w) * mp.mpf(10) ** (-mp.mp.dps - 5):
                return +w
            v = w
    return mp.besselk(nu, z)


def cunik_ref(zr, zi, nu):
    z = mp.mpc(zr, zi)
    return [mp.besseli(nu, z), besselk(nu, z)]


def cunhj_ref(zr, zi, nu):
    return [mp.besselj(nu, mp.mpc(zr, zi))]


def airy_ref(zr, zi, ident, kode):
    z = mp.mpc(zr, zi)
    v = mp.airyai(z, ident)
    if kode == 2:
        v *= mp.exp(mp.mpf(2) / 3 * z * mp.sqrt(z))
    return [v]


def besk_ref(zr, zi, nu, kode):
    z = mp.mpc(zr, zi)
    out = []
    for k in range(NRUN):
        v = besselk(mp.mpf(nu) + k, z)
        if kode == 2:
            v *= mp.exp(z)
        out.append(v)
    return out


def scaled_reflection_overflows(zr, zi, nu):
    """True when K(nu+k, -z) exp(-z), the scaled K term that the continuation to Re z < 0 starts from,
    leaves the double range although K(nu+k, z) exp(z) may not: such runs are reported as overflow."""
    with mp.workdps(20):
        w = mp.mpc(-zr, -zi)
        return any(mp.log(abs(besselk(mp.mpf(nu) + k, w))) + w.real > 690 for k in range(NRUN))


def besi_ref(zr, zi, nu, kode):
    z = mp.mpc(zr, zi)
    out = []
    for k in range(NRUN):
        v = mp.besseli(mp.mpf(nu) + k, z)
        if kode == 2:
            v *= mp.exp(-abs(zr))
        out.append(v)
    return out


def checked(fn, *args):
    """fn(*args) at DPS digits, verified at CHECK_DPS digits (normwise over the returned list)."""
    with mp.workdps(DPS):
        lo = fn(*args)
    with mp.workdps(CHECK_DPS):
        hi = fn(*args)
    big = max(abs(v) for v in hi)
    err = max(abs(a - b) for a, b in zip(lo, hi))
    if big == 0 or err > mp.mpf(10) ** (-(DPS - 8)) * big:
        raise SystemExit("reference check failed for %s%r: %s" % (fn.__name__, args, mp.nstr(err / big, 5)))
    return lo


def polar(r, theta):
    return d(r * math.cos(theta)), d(r * math.sin(theta))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "bessel_large_points.txt")
    lines = ["# Reference points for the uniform expansions, the Airy functions and the large-order I and K",
             "# sequences. Generated by tools/make_bessel_large_points.py (mpmath, %d digits, checked at %d);" % (DPS, CHECK_DPS),
             "# do not edit, rerun the script instead."]

    # Debye form of I and K: z/nu from far inside to far outside the turning point, |arg z| <= pi/3.
    for nu in (86.5, 100.5, 300.5, 1000.5, 1499.5):
        for ratio in (0.02, 0.5, 1.0, 2.75, 10.0):
            for theta in (0.0, -0.3, -1.0, 0.5):
                zr, zi = polar(ratio * nu, theta)
                vals = checked(cunik_ref, zr, zi, nu)
                if all(in_range(v) for v in vals):
                    lines.append("cunik %s %s %s %s" % (fmt(zr), fmt(zi), fmt(nu), " ".join(cfmt(v) for v in vals)))

    # Airy form of J in the fourth quadrant, on both sides of |w^2| = 1/4 and through the turning point.
    ratios = (0.3, 0.7, 0.8659, 0.8662, 0.95, 0.999, 1.0, 1.001, 1.05, 1.1179, 1.1182, 1.5, 2.0, 2.75)
    for nu in (86.5, 100.0, 300.5, 1000.0, 1500.0):
        for ratio in ratios:
            for slope in (0.0, 0.001, 0.05):
                zr = d(ratio * nu)
                zi = d(-slope * zr)
                vals = checked(cunhj_ref, zr, zi, nu)
                if all(in_range(v) for v in vals):
                    lines.append("cunhj %s %s %s %s" % (fmt(zr), fmt(zi), fmt(nu), cfmt(vals[0])))

    # Airy functions: the series disc, its boundary |z| = 1, the K route on both half planes, the
    # negative real axis.
    above1 = math.nextafter(1.0, 2.0)
    apoints = [(0.0, 0.0), (1e-300, 0.0), (0.3, -0.2), (1.0, 0.0), (above1, 0.0), (-1.0, 0.0), (-above1, 0.0),
               (0.0, 1.0), (0.0, -above1), (2.0, 1.0), (2.0, -1.0), (-2.0, 3.0), (-2.0, -3.0), (-5.5, 0.0),
               (-30.0, 0.0), (-100.0, 0.0), (-4.5, -7.75), (-15.0, -26.0), (9.0, 0.01), (-70.0, 0.01),
               (40.0, 60.0), (-40.0, 60.0), (200.0, 0.0), (0.0, 500.0)]
    # The pair evaluation's series region (|z| <= 16, |zeta| + Re zeta <= 3) and both of its edges: the
    # negative real axis on and just off it, where the expansions' Airy arguments of J lie; the rays
    # arg z = -+2 pi/3, where those of K lie, well inside and on both sides of the radius; the positive
    # real axis and the negative one on both sides of |zeta| + Re zeta = 3.
    apoints += [(-1.5, 0.0), (-2.4, 3.5e-9), (-2.5, -4.33), (-2.5, 4.33), (-1.2, 2.0), (-7.35, 12.7306),
                (-7.99, -13.8391), (-8.01, -13.8737), (1.70, 0.0), (1.74, 0.0), (-2.70, 0.0), (-2.75, 3.5e-9)]
    for zr, zi in apoints:
        for ident in (0, 1):
            for kode in (1, 2):
                vals = checked(airy_ref, zr, zi, ident, kode)
                if vals[0] == 0 or in_range(vals[0], 1e-300, 1e300):
                    lines.append("airy %s %s %d %d %s" % (fmt(zr), fmt(zi), ident, kode, cfmt(vals[0])))

    # K runs through cbunk: both expansions, the imaginary axis from either side, the pi/3 boundary and
    # the continuation into Re z < 0.
    thetas = (0.0, -0.5, -1.0471975, -1.2, 1.3, -1.5707, -1.5709, 1.5707, 1.5709, 2.5, -2.8, math.pi)
    for nu, ratios in ((86.5, (0.5, 0.93, 1.0, 1.45, 2.75)), (90.25, (0.5, 1.0, 1.45)), (100.5, (0.93, 2.75)),
                       (300.5, (0.5, 0.93, 1.45)), (998.5, (0.5, 0.93, 1.0, 1.45, 2.75)), (1499.5, (0.93, 2.75))):
        for ratio in ratios:
            for theta in thetas:
                zr, zi = polar(ratio * nu, theta)
                if theta == math.pi:
                    zi = 0.0
                mr = 0 if zr >= 0 else (1 if zi >= 0 else -1)
                for kode in (1, 2):
                    if kode == 2 and zr < 0 and scaled_reflection_overflows(zr, zi, nu):
                        continue
                    vals = checked(besk_ref, zr, zi, nu, kode)
                    if all(in_range(v) for v in vals):
                        lines.append("besk %s %s %s %d %d %s" % (fmt(zr), fmt(zi), fmt(nu), kode, mr,
                                                                 " ".join(cfmt(v) for v in vals)))

    # I runs through cbuni: orders above fnul, and orders below it with |z| above it (order raised by nui).
    for nu in (86.5, 100.5, 300.25, 998.5):
        for ratio in (0.5, 1.0, 1.45):
            for theta in (0.0, 0.5, -1.0, 1.0471975, 1.0472, 1.5707, -1.5707, math.pi / 2):
                zr, zi = polar(ratio * nu, theta)
                if theta == math.pi / 2:
                    zr = 0.0
                for kode in (1, 2):
                    vals = checked(besi_ref, zr, zi, nu, kode)
                    if all(in_range(v) for v in vals):
                        lines.append("besi %s %s %s %d %s" % (fmt(zr), fmt(zi), fmt(nu), kode,
                                                             " ".join(cfmt(v) for v in vals)))
    for nu, r in ((20.5, 100.0), (40.0, 150.0), (60.5, 200.0), (75.25, 90.0)):
        for theta in (0.0, -0.7, 1.2, 1.5):
            zr, zi = polar(r, theta)
            for kode in (1, 2):
                vals = checked(besi_ref, zr, zi, nu, kode)
                if all(in_range(v) for v in vals):
                    lines.append("besi %s %s %s %d %s" % (fmt(zr), fmt(zi), fmt(nu), kode,
                                                         " ".join(cfmt(v) for v in vals)))

    # Runs of I that straddle the underflow threshold, for the pre-test.
    for nu, zr, zi in ((130.0, 0.5, 0.0), (183.0, 3.0, -1.0), (252.0, 12.0, 2.0), (100.5, 0.05, 0.04)):
        with mp.workdps(DPS):
            logs = [mp.log10(abs(mp.besseli(nu + k, mp.mpc(zr, zi)))) for k in range(NRUN)]
        lines.append("under %s %s %s %s" % (fmt(zr), fmt(zi), fmt(nu), " ".join("%.3f" % float(v) for v in logs)))

    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote %d lines to %s" % (len(lines), out))


if __name__ == "__main__":
    main()
