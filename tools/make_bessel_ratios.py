#!/usr/bin/env python3
"""Ratios of spherical Bessel functions of consecutive orders, for tests/data/bessel_ratios.txt and
tests/data/bessel_neumann_ratios.txt.

    python3 tools/make_bessel_ratios.py > tests/data/bessel_ratios.txt
    python3 tools/make_bessel_ratios.py --neumann > tests/data/bessel_neumann_ratios.txt

Each row holds j_(n-1)(w)/j_n(w) and h(1)_(n-1)(w)/h(1)_n(w), the ratios behind the logarithmic
derivatives of the Riccati-Bessel functions in the resonance condition, as ratios of the cylinder
functions of the orders n - 1/2 and n + 1/2, computed by mpmath at 40 significant digits; every row
is recomputed at 60 digits and must agree to 30. The points are exactly representable doubles
(written as their shortest decimal): where resonances lie (w up to 2.5 n for j, z from n/2.5 to n for
h, just below the real axis), low-Q modes far below it, arguments far beyond the order (where the
ratio of j comes from the driver), far below it at high orders (where h(1) itself lies beyond the
double range) and small orders.

Columns: n, Re w, Im w, then the real and imaginary parts of the j ratio and of the h ratio, 25
significant digits.

With --neumann: y_(n-1)(x)/y_n(x) at real x, behind the logarithmic derivative of eta_n(x) = x y_n(x)
in the condition of a scattering maximum; orders 1 to 5000, x from a third of the order (far below
the turning point, where y_n grows steeply with n) to five times it (many turns of the oscillation),
each row checked at 60 digits as above. Columns: n, x, the ratio (25 significant digits).
"""
import sys

import mpmath

POINTS = []
for n in (2, 3, 5, 10, 36, 100, 300, 1000, 1500):
    for f in (0.4, 0.75, 0.95, 1.0, 1.05, 1.3, 1.6, 2.5):
        for im in (0.0, -1e-8, -0.5, -2.0):
            POINTS.append((n, float(f * n), im))
POINTS += [(2, 0.001, 0.0), (10, 0.5, -0.1), (40, 900.0, -1e-6), (100, 5000.0, -3.0), (1200, 480.0, -1e-9),
           (1500, 600.0, 0.0), (36, 46.2866015628079, -1.96767038673341)]


def ratios(n, x, y, digits):
    with mpmath.workdps(digits):
        w = mpmath.mpc(x, y)
        j = lambda v: mpmath.besselj(v, w)
        h = lambda v: mpmath.besselj(v, w) + 1j * mpmath.bessely(v, w)
        return j(n - 0.5) / j(n + 0.5), h(n - 0.5) / h(n + 0.5)


NEUMANN_POINTS = [(n, float(f * n)) for n in (1, 2, 3, 5, 10, 36, 100, 300, 1000, 1500, 5000)
                  for f in (0.3, 0.5, 0.75, 0.9, 0.99, 1.0, 1.01, 1.1, 1.3, 2.0, 5.0)]
NEUMANN_POINTS += [(1, 1e-3), (4, 0.25), (60, 55.184195568061839), (100, -80.5), (1200, 1150.125)]


def neumann(n, x, digits):
    """y_(n-1)(x)/y_n(x); at negative x by y_n(-x) = (-1)^(n+1) y_n(x)."""
    def y(order, r):
        return mpmath.bessely(order, r, maxprec=200000, maxterms=10**6)

    with mpmath.workdps(digits):
        return y(n - 0.5, x) / y(n + 0.5, x) if x > 0 else -y(n - 0.5, -x) / y(n + 0.5, -x)


def main_neumann():
    print("# n, x, y_(n-1)(x)/y_n(x); tools/make_bessel_ratios.py --neumann")
    for n, x in NEUMANN_POINTS:
        r, check = neumann(n, x, 40), neumann(n, x, 60)
        if abs(r - check) > mpmath.mpf(10) ** -30 * abs(check):
            raise SystemExit(f"n {n}, x {x}: 40-digit ratio {r} disagrees with 60 digits {check}")
        print(n, repr(x), mpmath.nstr(r, 25, strip_zeros=False))


def main():
    if sys.argv[1:] == ["--neumann"]:
        return main_neumann()
    print("# n, Re w, Im w, j_(n-1)(w)/j_n(w) (re, im), h(1)_(n-1)(w)/h(1)_n(w) (re, im); "
          "tools/make_bessel_ratios.py")
    for n, x, y in POINTS:
        rj, rh = ratios(n, x, y, 40)
        cj, ch = ratios(n, x, y, 60)
        for a, b in ((rj, cj), (rh, ch)):
            if abs(a - b) > mpmath.mpf(10) ** -30 * abs(b):
                raise SystemExit(f"n {n}, w {x} {y}: 40-digit ratio {a} disagrees with 60 digits {b}")
        parts = [mpmath.nstr(v, 25, strip_zeros=False) for v in (rj.real, rj.imag, rh.real, rh.imag)]
        print(n, repr(x), repr(y), *parts)


if __name__ == "__main__":
    main()
