#!/usr/bin/env python3
"""Lorenz-Mie series of a homogeneous dielectric sphere, for test spectra of scattering.

Independent of velmora's own resonance model and Bessel functions: real-argument spherical Bessel
functions from scipy.special (double precision) or mpmath (any precision), the textbook sums of the
Lorenz-Mie solution for a plane wave on a homogeneous sphere of real relative RI m and size parameter
x = 2 pi a n_medium / lambda (a the radius, lambda the vacuum wavelength):

    psi_n(r) = r j_n(r),   xi_n(r) = r (j_n(r) + i y_n(r)),
    a_n = (m psi_n(mx) psi_n'(x) - psi_n(x) psi_n'(mx)) / (m psi_n(mx) xi_n'(x) - xi_n(x) psi_n'(mx)),
    b_n = (psi_n(mx) psi_n'(x) - m psi_n(x) psi_n'(mx)) / (psi_n(mx) xi_n'(x) - m xi_n(x) psi_n'(mx)),
    Q_sca = 2/x^2 sum (2n+1) (|a_n|^2 + |b_n|^2),   Q_ext = 2/x^2 sum (2n+1) Re(a_n + b_n),
    S_1 = sum (2n+1)/(n(n+1)) (a_n pi_n + b_n tau_n),   S_2 = sum (2n+1)/(n(n+1)) (a_n tau_n + b_n pi_n),

with the angular functions pi_n(cos theta) = P_n^1(cos theta)/sin theta and tau_n = d P_n^1/d theta
from their upward recurrences, f_n' = f_(n-1) - n f_n / r for the derivatives, and the series cut
after n_max = y + 4.05 y^(1/3) + 2 terms, Wiscombe's criterion at y = max(m, 1) x so that every
resonant term is in. The resonances of the sphere are the poles of
a_n (TM) and b_n (TE) just below the real x axis; on the real axis they show as peaks of Q_sca and of
the scattered intensity whose maxima sit slightly off the real parts of the poles, as in measured
spectra. The series has no absorption, so Q_ext = Q_sca.

API (numpy arrays broadcast where a function takes several):
    nmax(x, m=1)                              terms needed for size parameter x, relative RI m
    coefficients(m, x, n=None)                a_n, b_n for n = 1..n (default nmax(x, m)), complex
    efficiencies(m, x)                        (Q_sca, Q_ext), scalars
    angular(theta, n)                         pi_n, tau_n for n = 1..n at the angle theta (radians)
    amplitudes(m, x, theta)                   S_1, S_2 (complex)
    intensity(m, x, theta=pi/2, pol="unpolarized")   |S_1|^2 ("perpendicular"), |S_2|^2
                                              ("parallel"), or their mean
    spectrum(radius, wavelengths, ri, medium=1.0, quantity="qsca", theta=pi/2, pol="unpolarized")
                                              one quantity ("qsca", "qext" or "intensity") over vacuum
                                              wavelengths; ri and medium are numbers or functions of
                                              the vacuum wavelength
    maxima(function, lo, hi, points=2000)     the local maxima of a function of one variable on
                                              [lo, hi], found on a grid and refined to double precision
    coefficients_mp(m, x, n, dps=50)          a_n, b_n by mpmath at dps digits, the reference

Command line:
    python3 tools/mie_series.py check
        the self-checks below, which exit non-zero on a failure
    python3 tools/mie_series.py efficiencies M X
        Q_sca and Q_ext
    python3 tools/mie_series.py spectrum RADIUS RI MEDIUM LAMBDA_MIN LAMBDA_MAX POINTS [--quantity Q]
        [--theta DEGREES] [--pol POL]
        tab-separated wavelength and quantity, one line per point
    python3 tools/mie_series.py maxima RADIUS RI MEDIUM LAMBDA_MIN LAMBDA_MAX [--quantity Q] ...
        the wavelengths of the quantity's maxima, one per line

Self-checks (check): the example of Bohren and Huffman's appendix A (m 1.55, x = 2 pi 0.525 / 0.6328:
Q_sca = Q_ext =
3.10543, Q_back = 2.92534); Q_ext equal to Q_sca and to the optical theorem's 4/x^2 Re S(0); the
Rayleigh limit Q_sca -> 8/3 x^4 ((m^2-1)/(m^2+2))^2 for small x; convergence in the number of terms;
and every coefficient of a sample recomputed by mpmath at 50 digits, at the peak of a narrow
resonance too.
"""

import argparse
import math
import sys

import mpmath as mp
import numpy as np
from scipy import optimize, special


def nmax(x, m=1.0):
    """Number of terms of the series for size parameter x and relative RI m: Wiscombe's criterion
    taken at max(m, 1) x, so that every resonant term is in (a mode n resonates below x only where
    n < m x)."""
    y = max(float(m), 1.0) * x
    return int(round(y + 4.05 * y ** (1.0 / 3.0) + 2))


def _riccati(n, r):
    """psi_k(r) and chi_k(r) = r y_k(r) for k = 0..n, and their derivatives."""
    k = np.arange(0, n + 1)
    psi = r * special.spherical_jn(k, r)
    chi = r * special.spherical_yn(k, r)
    # f_k' = f_(k-1) - k f_k / r; for k = 0, psi_0 = sin r, chi_0 = -cos r.
    dpsi = np.empty_like(psi)
    dchi = np.empty_like(chi)
    dpsi[0], dchi[0] = math.cos(r), math.sin(r)
    dpsi[1:] = psi[:-1] - k[1:] * psi[1:] / r
    dchi[1:] = chi[:-1] - k[1:] * chi[1:] / r
    return psi, dpsi, chi, dchi


def coefficients(m, x, n=None):
    """Lorenz-Mie coefficients a_n, b_n, n = 1..n of a sphere of real relative RI
    m and real size parameter x, in double precision (default n: nmax(x, m))."""
    m, x = float(m), float(x)
    if not (m > 0 and x > 0):
        raise ValueError(f"m and x must be positive, not m = {m}, x = {x}")
    count = nmax(x, m) if n is None else int(n)
    psix, dpsix, chix, dchix = _riccati(count, x)
    psimx, dpsimx, _, _ = _riccati(count, m * x)
    # xi = psi + i chi with chi = r y_n: the outgoing wave h_n^(1).
    xi, dxi = psix + 1j * chix, dpsix + 1j * dchix
    a = (m * psimx * dpsix - psix * dpsimx) / (m * psimx * dxi - xi * dpsimx)
    b = (psimx * dpsix - m * psix * dpsimx) / (psimx * dxi - m * xi * dpsimx)
    return a[1:], b[1:]


def coefficients_mp(m, x, n, dps=50):
    """a_n, b_n for n = 1..n from mpmath's Bessel functions at dps significant digits, the
    high-precision reference of coefficients(); m and x are taken as the exact values given."""
    with mp.workdps(dps):
        m, x = mp.mpf(m), mp.mpf(x)

        def psi(k, r):
            return mp.sqrt(mp.pi * r / 2) * mp.besselj(k + mp.mpf(1) / 2, r)

        def chi(k, r):
            return mp.sqrt(mp.pi * r / 2) * mp.bessely(k + mp.mpf(1) / 2, r)

        out_a, out_b = [], []
        for k in range(1, n + 1):
            p, pm = psi(k, x), psi(k, m * x)
            dp = psi(k - 1, x) - k * p / x
            dpm = psi(k - 1, m * x) - k * pm / (m * x)
            xi = p + 1j * chi(k, x)
            dxi = dp + 1j * (chi(k - 1, x) - k * chi(k, x) / x)
            out_a.append((m * pm * dp - p * dpm) / (m * pm * dxi - xi * dpm))
            out_b.append((pm * dp - m * p * dpm) / (pm * dxi - m * xi * dpm))
        return out_a, out_b


def efficiencies(m, x):
    """(Q_sca, Q_ext) of the sphere: the scattering and extinction cross sections over pi a^2."""
    a, b = coefficients(m, x)
    k = np.arange(1, a.size + 1)
    sca = 2 / x**2 * np.sum((2 * k + 1) * (np.abs(a) ** 2 + np.abs(b) ** 2))
    ext = 2 / x**2 * np.sum((2 * k + 1) * (a + b).real)
    return float(sca), float(ext)


def angular(theta, n):
    """pi_k(cos theta) and tau_k(cos theta) for k = 1..n: pi_1 = 1, pi_k = ((2k-1) mu pi_(k-1) - k
    pi_(k-2)) / (k-1), tau_k = k mu pi_k - (k+1) pi_(k-1), mu = cos theta."""
    mu = math.cos(theta)
    pi = np.zeros(n + 1)
    tau = np.zeros(n + 1)
    if n >= 1:
        pi[1] = 1.0
    for k in range(2, n + 1):
        pi[k] = ((2 * k - 1) * mu * pi[k - 1] - k * pi[k - 2]) / (k - 1)
    k = np.arange(1, n + 1)
    tau[1:] = k * mu * pi[1:] - (k + 1) * pi[:-1]
    return pi[1:], tau[1:]


def amplitudes(m, x, theta):
    """The scattering amplitudes S_1 (perpendicular to the scattering plane) and S_2 (parallel)."""
    a, b = coefficients(m, x)
    pi, tau = angular(theta, a.size)
    k = np.arange(1, a.size + 1)
    weight = (2 * k + 1) / (k * (k + 1))
    return complex(np.sum(weight * (a * pi + b * tau))), complex(np.sum(weight * (a * tau + b * pi)))


def intensity(m, x, theta=math.pi / 2, pol="unpolarized"):
    """Scattered intensity at the angle theta, in units of the incident one times 1/(k r)^2:
    |S_1|^2 for light polarized perpendicular to the scattering plane, |S_2|^2 parallel to it, or
    their mean for unpolarized light. At 90 degrees (the common side-scattering set-up) the TE
    resonances show in both, the TM ones mostly in the perpendicular part."""
    s1, s2 = amplitudes(m, x, theta)
    if pol == "perpendicular":
        return abs(s1) ** 2
    if pol == "parallel":
        return abs(s2) ** 2
    if pol == "unpolarized":
        return (abs(s1) ** 2 + abs(s2) ** 2) / 2
    raise ValueError(f'pol is {pol!r}, but it must be "perpendicular", "parallel" or "unpolarized"')


def _value(f, wavelength):
    return f(wavelength) if callable(f) else float(f)


def quantity_at(radius, wavelength, ri, medium=1.0, quantity="qsca", theta=math.pi / 2, pol="unpolarized"):
    """One quantity at one vacuum wavelength; ri (the sphere's absolute RI) and medium are numbers or
    functions of the vacuum wavelength."""
    nmed = _value(medium, wavelength)
    m = _value(ri, wavelength) / nmed
    x = 2 * math.pi * radius * nmed / wavelength
    if quantity == "qsca":
        return efficiencies(m, x)[0]
    if quantity == "qext":
        return efficiencies(m, x)[1]
    if quantity == "intensity":
        return intensity(m, x, theta, pol)
    raise ValueError(f'quantity is {quantity!r}, but it must be "qsca", "qext" or "intensity"')


def spectrum(radius, wavelengths, ri, medium=1.0, quantity="qsca", theta=math.pi / 2, pol="unpolarized"):
    """The quantity at each vacuum wavelength (an array of the same shape)."""
    wavelengths = np.asarray(wavelengths, dtype=np.float64)
    out = np.empty_like(wavelengths)
    for i, w in np.ndenumerate(wavelengths):
        out[i] = quantity_at(radius, w, ri, medium, quantity, theta, pol)
    return out


def maxima(function, lo, hi, points=2000):
    """Local maxima of function on [lo, hi]: the grid's local maxima over `points` points, each refined
    by Brent's bounded search between its grid neighbours. Maxima narrower than the grid step may be
    missed; refine the grid near known resonances to find those."""
    grid = np.linspace(lo, hi, points)
    values = np.array([function(g) for g in grid])
    found = []
    for i in range(1, points - 1):
        if values[i] > values[i - 1] and values[i] >= values[i + 1]:
            best = optimize.minimize_scalar(lambda t: -function(t), bounds=(grid[i - 1], grid[i + 1]),
                                            method="bounded", options={"xatol": 1e-12 * abs(grid[i])})
            found.append(float(best.x))
    return found


def check():
    """The self-checks; raises AssertionError on a failure."""
    # Bohren and Huffman, appendix A: radius 0.525, wavelength 0.6328, m = 1.55.
    x = 2 * math.pi * 0.525 / 0.6328
    sca, ext = efficiencies(1.55, x)
    a, b = coefficients(1.55, x)
    k = np.arange(1, a.size + 1)
    back = abs(np.sum((2 * k + 1) * (-1.0) ** k * (a - b))) ** 2 / x**2
    assert abs(sca - 3.10543) < 5e-6 and abs(ext - 3.10543) < 5e-6 and abs(back - 2.92534) < 5e-6, (sca, ext, back)

    # No absorption: extinction equals scattering, and the optical theorem gives both from S(0).
    for m, x in ((1.33, 50.0), (1.59 / 1.333, 60.0), (1.5, 200.0), (2.0, 3.0)):
        sca, ext = efficiencies(m, x)
        s1, _ = amplitudes(m, x, 0.0)
        assert abs(sca - ext) < 1e-12 * ext and abs(4 / x**2 * s1.real - ext) < 1e-11 * ext, (m, x, sca, ext)

    # Rayleigh limit.
    for m in (1.33, 1.5):
        x = 1e-3
        rayleigh = 8 / 3 * x**4 * ((m * m - 1) / (m * m + 2)) ** 2
        assert abs(efficiencies(m, x)[0] / rayleigh - 1) < 1e-5, m

    # Convergence: terms beyond nmax change nothing at double precision.
    for m, x in ((1.33, 50.0), (1.2, 120.0)):
        a, b = coefficients(m, x, nmax(x, m) + 30)
        tail = np.abs(a[nmax(x, m):]).max() + np.abs(b[nmax(x, m):]).max()
        assert tail < 1e-14, (m, x, tail)
        k = np.arange(1, a.size + 1)
        full = np.sum((2 * k + 1) * (np.abs(a) ** 2 + np.abs(b) ** 2)) * 2 / x**2
        assert abs(efficiencies(m, x)[0] - full) < 1e-15 * full, (m, x)

    # mpmath at 50 digits, for every coefficient of a sample. The last x is the peak of the narrow
    # order-1 TE resonance n = 61 (Q about 1e6): there the imaginary part of b_61's denominator is
    # a difference of terms a Q larger than itself, and double precision keeps about 1e-16 Q of it.
    for m, x, tolerance in ((1.33, 50.0, 1e-12), (1.5, 10.0, 1e-13), (1.3326, 50.5861403962286, 1e-9)):
        a, b = coefficients(m, x)
        ra, rb = coefficients_mp(m, x, a.size)
        worst = max(abs(complex(r) - c) for r, c in zip(ra + rb, list(a) + list(b)))
        assert worst < tolerance, (m, x, worst)
    return True


def _parse_float(text):
    return float(text)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Lorenz-Mie series of a homogeneous dielectric sphere.")
    sub = parser.add_subparsers(dest="command", required=True)
    sub.add_parser("check", help="run the self-checks")
    eff = sub.add_parser("efficiencies", help="Q_sca and Q_ext of relative RI M and size parameter X")
    eff.add_argument("m", type=_parse_float)
    eff.add_argument("x", type=_parse_float)
    for name in ("spectrum", "maxima"):
        s = sub.add_parser(name, help=f"the {name} of a quantity over a vacuum-wavelength window")
        for arg in ("radius", "ri", "medium", "lambda_min", "lambda_max"):
            s.add_argument(arg, type=_parse_float)
        if name == "spectrum":
            s.add_argument("points", type=int)
        s.add_argument("--quantity", default="qsca", choices=("qsca", "qext", "intensity"))
        s.add_argument("--theta", type=_parse_float, default=90.0, help="scattering angle in degrees")
        s.add_argument("--pol", default="unpolarized", choices=("unpolarized", "perpendicular", "parallel"))
    args = parser.parse_args(argv)
    if args.command == "check":
        check()
        print("mie_series: every check passed")
    elif args.command == "efficiencies":
        sca, ext = efficiencies(args.m, args.x)
        print(f"Q_sca\t{sca!r}\nQ_ext\t{ext!r}")
    else:
        def f(w):
            return quantity_at(args.radius, w, args.ri, args.medium, args.quantity, math.radians(args.theta), args.pol)

        if args.command == "spectrum":
            for w in np.linspace(args.lambda_min, args.lambda_max, args.points):
                print(f"{w!r}\t{f(w)!r}")
        else:
            for w in maxima(f, args.lambda_min, args.lambda_max):
                print(repr(w))
    return 0


if __name__ == "__main__":
    sys.exit(main())
