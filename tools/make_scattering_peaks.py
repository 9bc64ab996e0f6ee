#!/usr/bin/env python3
"""Maxima of the Lorenz-Mie coefficient of single modes, for tests/data/scattering_peaks.txt.

    python3 tools/make_scattering_peaks.py > tests/data/scattering_peaks.txt   (a few minutes on 4 processes)

For each case (relative RI m, mode number n, mode order l, polarization t): the complex resonance
position z of the mode (the pole of b_n for TE, a_n for TM, at 40 digits from the asymptotic start of
its order as tools/make_resonance_roots.py finds it, or else by continuation in m from a higher RI as
tools/sphere_peaks.py does), and the
real size parameter at which |b_n|^2 (TE) or |a_n|^2 (TM) is largest near Re z, found by a golden-
section search on the coefficient itself, formed from mpmath's Bessel functions at 50 digits as in
the textbook series (psi_n, chi_n = r y_n, xi_n = psi_n + i chi_n; tools/mie_series.py,
coefficients_mp). Nothing here uses the real-argument condition that velmora solves. The search
spans Re z -+ 3 half widths (-Im z); a maximum farther from Re z than one half width is written as
nan (the mode has no peak of its own there), and cases whose maximum lies within 0.8 .. 1.25 half
widths are left out, so that the boundary of that rule is never tested by a rounding.

The cases: a polystyrene bead in water (m = 1.59/1.333, Q 30 .. 1e4), a water droplet in air
(1.333/1.00027), glass (1.5), a high contrast (2) and a low one (1.1), mode orders 1 to 3, both
polarizations, mode numbers 10 to 300, up to Q 1e16, where the maximum is the pole within the
round-off; each m is the double nearest to its value and the reference is for that double. (Above
Q 1e30 the half width would lie below the 40 digits of the pole.)

The golden sections stop at 1e-13 of the 6 half widths searched, with 50 digits and as many more as
the position has beyond the half width (a mode of Q 1e16 needs 66).

Checks: every maximum is recomputed at 70 digits and must agree to 1e-12 half widths; for the cases of
Q below 1e4 the double-precision series of tools/mie_series.py (scipy) must put the maximum within
1e-5 half widths of it by its own bounded search (which locates a smooth maximum to about the square
root of the round-off). Cases whose resonance is not found unambiguously are left out with a note.

Columns: m, n, l, t, the maximum's size parameter (25 significant digits, or nan), Re z, Im z.
"""

import multiprocessing
import os
import sys

import mpmath as mp

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_resonance_roots  # noqa: E402
import mie_series  # noqa: E402
import sphere_peaks  # noqa: E402

BEAD = 1.59 / 1.333
DROPLET = 1.333 / 1.00027
CASES = (
    [(BEAD, n, l, t) for n in (30, 38, 45, 55) for l in (1, 2) for t in (0, 1)]
    + [(BEAD, 40, 2, 0), (BEAD, 40, 3, 1)]
    + [(DROPLET, n, l, t) for n in (40, 60, 80) for l in (1, 2, 3) for t in (0, 1)]
    + [(1.5, n, l, t) for n in (10, 20, 40, 100) for l in (1, 2) for t in (0, 1)]
    + [(2.0, n, l, t) for n in (10, 50) for l in (1, 3) for t in (0, 1)]
    + [(1.1, n, l, t) for n in (30, 100, 300) for l in (1, 2) for t in (0, 1)]
)


def coefficient(n, m, x, t):
    """b_n (t 0) or a_n of the sphere at the working precision, from the full textbook formula."""
    def psi(k, r):
        return mp.sqrt(mp.pi * r / 2) * mp.besselj(k + mp.mpf(1) / 2, r)

    def chi(k, r):
        return mp.sqrt(mp.pi * r / 2) * mp.bessely(k + mp.mpf(1) / 2, r)

    p, pm = psi(n, x), psi(n, m * x)
    dp = psi(n - 1, x) - n * p / x
    dpm = psi(n - 1, m * x) - n * pm / (m * x)
    xi = p + 1j * chi(n, x)
    dxi = dp + 1j * (chi(n - 1, x) - n * chi(n, x) / x)
    if t == 0:
        return (pm * dp - m * p * dpm) / (pm * dxi - m * xi * dpm)
    return (m * pm * dp - p * dpm) / (m * pm * dxi - xi * dpm)


def maximum(n, m, t, z, dps):
    """The maximum of |coefficient|^2 within Re z -+ 3 half widths by golden sections, down to 1e-13
    of that interval (and 1e-30 of x); dps digits and as many more as x has beyond the half width, so
    that the coefficient resolves the interval's last digits."""
    half = -z.imag
    dps += max(0, int(mp.log10(z.real / half)))
    with mp.workdps(dps):
        lo, hi = z.real - 3 * half, z.real + 3 * half
        small = mp.mpf(10) ** -13 * (hi - lo) + mp.mpf(10) ** -30 * abs(hi)

        def f(x):
            return abs(coefficient(n, mp.mpf(m), x, t)) ** 2

        r = (mp.sqrt(5) - 1) / 2
        c, d = hi - r * (hi - lo), lo + r * (hi - lo)
        fc, fd = f(c), f(d)
        while hi - lo > small:
            if fc > fd:
                hi, d, fd = d, c, fc
                c = hi - r * (hi - lo)
                fc = f(c)
            else:
                lo, c, fc = c, d, fd
                d = lo + r * (hi - lo)
                fd = f(d)
        return (lo + hi) / 2


def pole(n, l, m, t):
    """The resonance position of the mode at 40 digits from the asymptotic start of its order
    (tools/make_resonance_roots.py), kept only within a fifth of the mode spacing of the start, so
    that the order is unambiguous; else by continuation in m from a higher RI (tools/sphere_peaks.py,
    at the caller's precision); None when neither finds it."""
    x0 = make_resonance_roots.asymptotic_start(n, make_resonance_roots.AIRY[l], m, t)
    try:
        z = make_resonance_roots.root(n, m, t, x0, 40)
        if abs(z.real - x0) <= 0.2 / m and 0 > z.imag > -0.2 / m:
            return z
    except (ValueError, ZeroDivisionError):
        pass
    try:
        return sphere_peaks.resonance(n, l, mp.mpf(m), t)
    except (ValueError, ZeroDivisionError):
        return None


def case(args):
    m, n, l, t = args
    mp.mp.dps = 30
    z = pole(n, l, m, t)
    if z is None:
        print(f"m {m}, n {n}, l {l}, t {t}: no resonance found, left out", file=sys.stderr)
        return None
    half = -z.imag
    x = maximum(n, m, t, z, 50)
    shift = abs(x - z.real) / half
    if 0.8 <= shift <= 1.25:
        return None
    check = maximum(n, m, t, z, 70)
    if abs(check - x) > mp.mpf(10) ** -12 * half + mp.mpf(10) ** -29 * abs(x):
        raise RuntimeError(f"m {m}, n {n}, l {l}, t {t}: the maximum {x} disagrees with 70 digits {check}")
    q = z.real / (2 * half)
    if shift < 0.8 and q < 1e4:
        def f(v):
            a, b = mie_series.coefficients(m, v, n)
            return abs((b if t == 0 else a)[n - 1]) ** 2

        found = [v for v in mie_series.maxima(f, float(z.real - half), float(z.real + half), points=41)]
        if not found or min(abs(v - float(x)) for v in found) > 1e-5 * float(half):
            raise RuntimeError(f"m {m}, n {n}, l {l}, t {t}: the double-precision series finds {found}, not {x}")
    peak = mp.nstr(x, 25, strip_zeros=False) if shift < 0.8 else "nan"
    return f"{m!r} {n} {l} {t} {peak} {mp.nstr(z.real, 20)} {mp.nstr(z.imag, 20)}"


def main():
    with multiprocessing.Pool(min(4, os.cpu_count() or 1)) as pool:
        rows = pool.map(case, CASES)
    print("# m, n, l, t, maximum of |b_n|^2 (t 0) or |a_n|^2 (nan: beyond the half width), Re z, Im z; "
          "tools/make_scattering_peaks.py")
    for row in rows:
        if row is not None:
            print(row)


if __name__ == "__main__":
    main()
