#!/usr/bin/env python3
"""Synthetic experiment for examples/droplet: an evaporating water-like droplet in air.

Makes, from the exact resonance condition of a homogeneous dielectric sphere (Riccati-Bessel
functions of complex argument, mpmath at 30 digits), the peak wavelengths of 30 frames between 600
and 650 nm, mode orders 1 and 2, both polarizations:

  examples/droplet/peaks-exact.txt  frame, vacuum wavelength (nm), mode number n, order l, 0 TE / 1 TM
  examples/droplet/peaks.txt        frame, wavelength with Gaussian noise (sigma 0.002 nm)
  examples/droplet/truth.txt        frame, radius (nm), relative m0 and m1 as velmora reports them

The model is velmora's: a peak of vacuum wavelength lam has the medium wavenumber v = nmed/lam
(constant medium RI nmed); the sphere's RI relative to the medium is m(v) = m0 + m1*(v - v0) with
v0 = 1/625 nm^-1; the peak of mode (n, l, t) lies where 2*pi*a*v equals the real part of the
complex resonance size parameter x(n, l, t, m(v)). Roots are found by mpmath.findroot started from
the asymptotic expansion. The script checks itself by recomputing a sample at 50 digits.

Usage: python3 tools/make_example.py   (takes a few minutes on six processes)
"""

import multiprocessing
import os
import random

import mpmath as mp

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "droplet")

NMED = mp.mpf("1.00027")  # RI of air, the medium polynomial's constant term
V0 = 1 / mp.mpf(625)  # reference wavenumber: lambda0 625 nm in parameters.in
FRAMES = 30
LAMBDA_MIN, LAMBDA_MAX = 600, 650
ORDERS = (1, 2)
NOISE = 0.002  # nm
SEED = 20261222

# Zeros of Ai(-x) for the mode orders.
AIRY = {1: -mp.airyaizero(1), 2: -mp.airyaizero(2)}


def truth(frame):
    """Radius (nm), relative m0 and m1 of one frame: the droplet shrinks by 2 nm per frame while
    its index rises slightly as it concentrates."""
    radius = mp.mpf(5010) - 2 * (frame - 1) - mp.mpf("0.013") * (frame - 1) ** 2 / 29
    m0 = (mp.mpf("1.3330") + mp.mpf("0.00004") * (frame - 1)) / NMED
    m1 = mp.mpf(8) / NMED  # dn/dlambda of about -2e-5 per nm near 625 nm
    return radius, m0, m1


def psi(n, rho):
    return mp.sqrt(mp.pi * rho / 2) * mp.besselj(n + mp.mpf(1) / 2, rho)


def xi(n, x):
    return mp.sqrt(mp.pi * x / 2) * mp.hankel1(n + mp.mpf(1) / 2, x)


def condition(n, m, t, z):
    """xi_n'(z)/xi_n(z) - P psi_n'(mz)/psi_n(mz), P = m (TE) or 1/m (TM); the derivatives by
    f_n' = f_{n-1} - n f_n / rho."""
    P = m if t == 0 else 1 / m
    rho = m * z
    p0, p1 = psi(n, rho), psi(n - 1, rho)
    x0, x1 = xi(n, z), xi(n - 1, z)
    return (x1 - n * x0 / z) / x0 - P * (p1 - n * p0 / rho) / p0


def asymptotic(n, ar, m, t):
    """Leading terms of the expansion of m*x in powers of nu^(-1/3); a starting value only."""
    nu = n + mp.mpf(1) / 2
    P = m if t == 0 else 1 / m
    mu = m * m - 1
    s = nu + ar * mp.cbrt(nu) / mp.cbrt(2) - P / mp.sqrt(mu)
    s += 3 * ar**2 / (10 * mp.cbrt(4) * mp.cbrt(nu))
    s -= P * (m * m - 2 * P * P / 3) * ar / (mp.cbrt(2) * mu**1.5 * nu ** (mp.mpf(2) / 3))
    return s / m


def resonance(n, l, m, t, start=None):
    """Complex resonance size parameter of mode (n, l, t) at relative RI m."""
    z0 = asymptotic(n, AIRY[l], m, t) if start is None else start
    return mp.findroot(lambda z: condition(n, m, t, z), mp.mpc(z0, 0))


def peak(n, l, t, radius, m0, m1):
    """Medium wavenumber v with 2 pi a v = Re x(n, l, t, m0 + m1 (v - v0)), by the secant method
    started from the position at m0 (the RI feedback is weak: dx/dm * m1 / (2 pi a) ~ 0.01)."""
    last = [None]

    def mismatch(v):
        last[0] = resonance(n, l, m0 + m1 * (v - V0), t, last[0])
        return 2 * mp.pi * radius * v - last[0].real

    v = resonance(n, l, m0, t).real / (2 * mp.pi * radius)
    return mp.findroot(mismatch, (v, v * (1 + mp.mpf("1e-6"))), solver="secant", tol=mp.mpf(10) ** (-2 * mp.mp.dps + 8))


def frame_peaks(frame):
    mp.mp.dps = 30
    radius, m0, m1 = truth(frame)
    vlow, vhigh = NMED / LAMBDA_MAX, NMED / LAMBDA_MIN
    rows = []
    for l in ORDERS:
        for t in (0, 1):
            # Mode numbers whose position may fall into the band, from the leading term.
            nfirst = int(m0 * 2 * mp.pi * radius * vlow - 2 * AIRY[l] * 3)
            for n in range(max(nfirst, 2), nfirst + 60):
                xa = asymptotic(n, AIRY[l], m0, t)
                if xa / (2 * mp.pi * radius) > vhigh * 1.01:
                    break
                if xa / (2 * mp.pi * radius) < vlow * 0.99:
                    continue
                v = peak(n, l, t, radius, m0, m1)
                lam = NMED / v
                if LAMBDA_MIN <= lam <= LAMBDA_MAX:
                    rows.append((lam, n, l, t))
    rows.sort()
    return rows


def selfcheck():
    # Known root of the resonance condition: n 100, l 1, m 1.33, TE near 80.99427702 - 1.68e-8 i.
    z = resonance(100, 1, mp.mpf("1.33"), 0)
    assert abs(z.real - mp.mpf("80.99427702")) < 1e-7 and abs(z.imag + 1.68e-8) < 1e-10, z
    # A sample peak recomputed at 50 digits.
    radius, m0, m1 = truth(7)
    v30 = peak(66, 1, 1, radius, m0, m1)
    with mp.workdps(50):
        AIRY[1] = -mp.airyaizero(1)
        radius, m0, m1 = truth(7)
        v50 = peak(66, 1, 1, radius, m0, m1)
    AIRY[1] = -mp.airyaizero(1)
    assert abs(v50 - v30) / v50 < mp.mpf("1e-20"), (v30, v50)


def main():
    mp.mp.dps = 30
    selfcheck()
    rng = random.Random(SEED)
    exact, noisy, truthlines = [], [], []
    with multiprocessing.Pool(6) as pool:
        allpeaks = pool.map(frame_peaks, range(1, FRAMES + 1))
    for frame in range(1, FRAMES + 1):
        radius, m0, m1 = truth(frame)
        truthlines.append(f"{frame}\t{mp.nstr(radius, 17)}\t{mp.nstr(m0, 17)}\t{mp.nstr(m1, 17)}\n")
        for lam, n, l, t in allpeaks[frame - 1]:
            exact.append(f"{frame}\t{mp.nstr(lam, 17, min_fixed=-1, max_fixed=4)}\t{n}\t{l}\t{t}\n")
            noisy.append(f"{frame}\t{float(lam) + rng.gauss(0, NOISE):.4f}\n")
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "peaks-exact.txt"), "w") as f:
        f.writelines(exact)
    with open(os.path.join(OUT, "peaks.txt"), "w") as f:
        f.writelines(noisy)
    with open(os.path.join(OUT, "truth.txt"), "w") as f:
        f.write("# frame\tradius (nm)\tm0 (relative, at v0 = 1/625 per nm)\tm1 (relative, nm)\n")
        f.writelines(truthlines)
    print(f"{len(exact)} peaks in {FRAMES} frames")


if __name__ == "__main__":
    main()
