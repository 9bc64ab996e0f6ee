#!/usr/bin/env python3
"""Exact complex resonance positions of a dielectric sphere, for tests/data/resonance_roots.txt.

    python3 tools/make_resonance_roots.py > tests/data/resonance_roots.txt   (about a minute, 4 processes)

For mode number n, relative RI m and polarization (p = 1 TE, p = 1/m^2 TM) the resonance is the
complex root z, just below the real axis, of

    phi(z) = xi_n'(z)/xi_n(z) - p*m*psi_n'(m z)/psi_n(m z),

with the Riccati-Bessel functions psi_n(r) = r j_n(r) and xi_n(x) = x h_n^(1)(x). With nu = n + 1/2
the logarithmic derivatives are ratios of cylinder functions of neighbouring orders,

    psi_n'(r)/psi_n(r) = J_(nu-1)(r)/J_nu(r) - n/r,   xi_n'(x)/xi_n(x) = H_(nu-1)(x)/H_nu(x) - n/x,

which mpmath evaluates at 40 significant digits. The root is found by mpmath.findroot from the
real asymptotic start (the sum to the order nu^(-2) that velmora's mieres uses), the Airy zero
of the mode order selecting which root. For narrow modes, whose imaginary part lies below the
working precision of z, the real root of the real part of phi is taken and the imaginary part
follows to first order from the Wronskian form of Im phi on the real axis. A case is kept only when the root lies within a fifth of
the mode spacing (about 1/m) of the start, so that the mode order is unambiguous. Every tenth
root is recomputed at 60 digits and must agree to 30 digits in the real part and 25 in the
imaginary part.

The relative RIs are written as the shortest decimal of a double and used as that exact double, so
the reference is for the very input the tested code sees; the Airy zeros are those of the program's
table (tests/data/airy_zeros.txt rounded to double), which only pick the root.

Columns: n, mode order l, m, t (0 TE, 1 TM), then the real and imaginary part of the root, 25
significant digits.
"""
import math
import multiprocessing
import sys

import mpmath

AIRY = [0.0, 2.338107410459767, 4.087949444130971, 5.520559828095551, 6.786708090071759,
        7.944133587120853, 9.02265085334098]

MODE_NUMBERS = [10, 12, 15, 20, 25, 30, 40, 50, 60, 70, 80, 85, 86, 87, 90, 100, 120, 150, 200, 250,
                300, 400, 500, 600, 700, 800, 900, 1000, 1200, 1500]
RIS = [1.05, 1.1, 1.2, 1.33, 1.45, 1.6, 1.8, 2.0, 2.2, 2.5]


def asymptotic_start(n, ar, m, t):
    """Real starting value x0 = S/m, S the expansion of m*x to the order nu^(-2)."""
    nu = n + 0.5
    p = 1.0 if t == 0 else 1.0 / (m * m)
    mu = m * m - 1.0
    c = 2.0 ** (1.0 / 3.0)
    s = nu + ar * nu ** (1 / 3) / c
    s -= p * m / math.sqrt(mu)
    s += 3 * ar**2 / (10 * c * c * nu ** (1 / 3))
    s += (2 * p**2 - 3) * p * m**3 * ar / (3 * c * mu**1.5 * nu ** (2 / 3))
    a4 = (10 - ar**3 - 20 * m**2 + 2 * ar**3 * m**2 + 10 * m**4 - ar**3 * m**4 - 350 * m**4 * p
          + 700 * m**4 * p**2 - 350 * m**4 * p**4)
    s += a4 / (700 * mu**2 * nu)
    a5 = 3 * m**2 + 12 - 8 * p**2 - 12 * m**2 * p**2 + 8 * m**2 * p**4
    s -= p * m**3 * ar**2 * a5 / (10 * c * c * mu**2.5 * nu ** (4 / 3))
    a6 = (-40 - 479 * ar**3 + 120 * m**2 + 1437 * ar**3 * m**2 - 120 * m**4 - 1437 * ar**3 * m**4
          + 40 * m**6 + 479 * ar**3 * m**6 + 189000 * m**4 * p + 63000 * m**6 * p - 378000 * m**4 * p**2
          - 126000 * m**6 * p**2 - 126000 * m**6 * p**3 + 189000 * m**4 * p**4 + 399000 * m**6 * p**4
          - 196000 * m**6 * p**6)
    s -= ar * a6 / (126000 * c * mu**3 * nu ** (5 / 3))
    a7 = (-195 - 768 * ar**3 - 660 * m**2 - 984 * ar**3 * m**2 - 370 * m**4 + 2 * ar**3 * m**4
          + 2100 * m**2 * p + 1400 * m**4 * p + 130 * p**2 + 512 * ar**3 * p**2 - 2360 * m**2 * p**2
          + 2336 * ar**3 * m**2 * p**2 - 1270 * m**4 * p**2 + 652 * ar**3 * m**4 * p**2
          - 1400 * m**4 * p**3 + 840 * m**2 * p**4 - 1344 * ar**3 * m**2 * p**4 + 2660 * m**4 * p**4
          - 1456 * ar**3 * m**4 * p**4 - 1000 * m**4 * p**6 + 800 * ar**3 * m**4 * p**6)
    s += p * m**3 * a7 / (1400 * mu**3.5 * nu**2)
    return s / m


def condition(n, m, t):
    """The resonance condition at the working precision: phi(z) = xi_n'/xi_n(z) - p m psi_n'/psi_n(m z),
    from the cylinder functions of the orders nu - 1 and nu = n + 1/2; with it the inside ratio
    psi_n'/psi_n(r), the relative RI and p (1 for TE, 1/m^2 for TM) as mpmath numbers, and nu."""
    mm = mpmath.mpf(m)
    p = 1 if t == 0 else 1 / mm**2
    nu = mpmath.mpf(n) + mpmath.mpf(1) / 2

    def inside(r):
        return mpmath.besselj(nu - 1, r) / mpmath.besselj(nu, r) - n / r

    def phi(z):
        return mpmath.hankel1(nu - 1, z) / mpmath.hankel1(nu, z) - n / z - p * mm * inside(mm * z)

    return phi, inside, mm, p, nu


def root(n, m, t, x0, digits):
    with mpmath.workdps(digits):
        phi, inside, mm, p, nu = condition(n, m, t)
        z0 = mpmath.mpc(x0, 0)
        z = mpmath.findroot(phi, (z0, z0 * (1 + mpmath.mpf(10) ** -6) - mpmath.mpc(0, 1e-6)),
                            tol=mpmath.mpf(10) ** (6 - digits), maxsteps=100)
        if abs(z.imag) > mpmath.mpf(10) ** -20 * abs(z):
            return z

        # A narrow mode: the imaginary part lies far below the working precision of z. On the real
        # axis Im(H_(nu-1)/H_nu) = (J_nu Y_(nu-1) - J_(nu-1) Y_nu)/|H_nu|^2 = 2/(pi x |H_nu|^2) by the
        # Wronskian, so phi = phi_r + i phi_i with both parts accurate; the root is then
        # x_r - i phi_i(x_r)/phi_r'(x_r) to a relative error of the order of phi_i.
        def phi_r(x):
            a, b = mpmath.besselj(nu - 1, x), mpmath.bessely(nu - 1, x)
            c, d = mpmath.besselj(nu, x), mpmath.bessely(nu, x)
            return (a * c + b * d) / (c * c + d * d) - n / x - p * mm * inside(mm * x)

        def phi_i(x):
            return 2 / (mpmath.pi * x * (mpmath.besselj(nu, x) ** 2 + mpmath.bessely(nu, x) ** 2))

        xr = mpmath.findroot(phi_r, (z.real, z.real * (1 + mpmath.mpf(10) ** -8)),
                             tol=mpmath.mpf(10) ** (6 - digits), maxsteps=100)
        return mpmath.mpc(xr, -phi_i(xr) / mpmath.diff(phi_r, xr))


def cases():
    for i, n in enumerate(MODE_NUMBERS):
        for j, m in enumerate(RIS):
            yield n, 1 + (i + j) % 6, m, 0
            yield n, 1 + (i + 2 * j + 3) % 6, m, 1


def solve(case):
    n, l, m, t = case
    x0 = asymptotic_start(n, AIRY[l], m, t)
    if not math.isfinite(x0) or x0 <= 0:
        return None
    try:
        z = root(n, m, t, x0, 40)
    except (ValueError, ZeroDivisionError):
        return None
    if abs(z.real - x0) > 0.2 / m or z.imag > 0 or abs(z.imag) > 0.2 / m:
        return None
    return case, z


def main():
    with multiprocessing.Pool(4) as pool:
        results = [r for r in pool.map(solve, list(cases()), chunksize=1) if r is not None]
        sample = results[::10]
        checks = pool.starmap(root, [(n, m, t, z.real, 60) for (n, l, m, t), z in sample], chunksize=1)
    for ((n, l, m, t), z), c in zip(sample, checks):
        with mpmath.workdps(60):
            if abs(z.real - c.real) > mpmath.mpf(10) ** -30 * abs(c.real) or \
               abs(z.imag - c.imag) > mpmath.mpf(10) ** -25 * abs(c.imag):
                raise SystemExit(f"n {n} m {m} t {t}: 40-digit root {z} disagrees with 60-digit root {c}")
    print("# Complex resonance positions of a dielectric sphere (tools/make_resonance_roots.py):")
    print("# n, mode order l, relative RI m, t (0 TE, 1 TM), Re z, Im z (25 significant digits)")
    for (n, l, m, t), z in results:
        print(n, l, repr(m), t, mpmath.nstr(z.real, 25, strip_zeros=False),
              mpmath.nstr(z.imag, 25, strip_zeros=False))
    print(f"{len(results)} roots", file=sys.stderr)


if __name__ == "__main__":
    main()
