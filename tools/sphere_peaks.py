"""Peaks of a homogeneous dielectric sphere as velmora models them, for the data-set generators.

A peak of vacuum wavelength lam has the vacuum wavenumber w = 1/lam and the medium wavenumber
v = w * ris(w), ris the medium RI polynomial ms0 + ms1*w + ... . The sphere's RI relative to the
medium is m(v) = c0 + c1*(v - v0)^e1 + ... with e_i = i (power series) or 2i (Cauchy form); the
peak of mode (n, l, t) lies where 2*pi*a*v equals the real part of the complex resonance size
parameter x(n, l, t, m(v)), the root of the exact resonance condition of make_example.py (mpmath).
"""

import mpmath as mp

from make_example import asymptotic, condition


def airyzero(l):
    """Zero of Ai(-x) of mode order l at the working precision."""
    return -mp.airyaizero(l)


class Sphere:
    """Radius, relative RI terms c0, c1, ... about the medium wavenumber v0, the form (cauchy: even
    powers) and the medium polynomial's coefficients."""

    def __init__(self, radius, terms, v0, medium, cauchy=False):
        self.radius = mp.mpf(radius)
        self.terms = [mp.mpf(c) for c in terms]
        self.v0 = mp.mpf(v0)
        self.medium = [mp.mpf(c) for c in medium]
        self.cauchy = cauchy

    def ri(self, v):
        m = mp.mpf(0)
        for i, c in enumerate(self.terms):
            m += c * (v - self.v0) ** (2 * i if self.cauchy else i)
        return m

    def medium_ri(self, w):
        return sum(c * w**j for j, c in enumerate(self.medium))

    def vacuum(self, v):
        """The vacuum wavenumber w with w * ris(w) = v, by Newton's method."""
        w = v / self.medium[0]
        for _ in range(100):
            f = w * self.medium_ri(w) - v
            df = self.medium_ri(w) + w * sum(j * c * w ** (j - 1) for j, c in enumerate(self.medium) if j)
            step = f / df
            w -= step
            if abs(step) <= abs(w) * mp.mpf(10) ** (-mp.mp.dps + 3):
                break
        return w


def resonance(n, l, m, t, start=None):
    """Complex resonance size parameter of mode (n, l, t) at relative RI m, found from the
    asymptotic start (or from `start`). A root more than a fifth of the mode spacing (about 1/m)
    from the asymptotic start may belong to another mode order; it is then found again by
    continuation in m. None when that fails too."""
    if start is not None:
        return mp.findroot(lambda z: condition(n, m, t, z), mp.mpc(start))
    z0 = asymptotic(n, airyzero(l), m, t)
    z = mp.findroot(lambda z: condition(n, m, t, z), mp.mpc(z0, 0))
    if abs(z.real - z0) <= 1 / (5 * m):
        return z
    # Where the expansion is poor (low contrast, low mode numbers) the root is followed from the
    # relative RI 1.6, where it is not, down to m in small steps.
    high = mp.mpf("1.6")
    if m >= high:
        return None
    z = resonance(n, l, high, t)
    if z is None:
        return None
    steps = 20
    for i in range(1, steps + 1):
        mi = high + (m - high) * i / steps
        z = mp.findroot(lambda z: condition(n, mi, t, z), z)
    return z


def peak(n, l, t, sphere):
    """Medium wavenumber v with 2 pi a v = Re x(n, l, t, m(v)), by the secant method (None when
    the resonance is not found); the RI feedback through m(v) is weak."""
    a = sphere.radius
    first = resonance(n, l, sphere.ri(asymptotic(n, airyzero(l), sphere.terms[0], t) / (2 * mp.pi * a)), t)
    if first is None:
        return None
    last = [first]

    def mismatch(v):
        last[0] = resonance(n, l, sphere.ri(v), t, last[0])
        return 2 * mp.pi * a * v - last[0].real

    v = first.real / (2 * mp.pi * a)
    return mp.findroot(mismatch, (v, v * (1 + mp.mpf("1e-6"))), solver="secant",
                       tol=mp.mpf(10) ** (-2 * mp.mp.dps + 8))


def peaks(sphere, orders, lambda_min, lambda_max, polarizations=(0, 1)):
    """Every peak (vacuum wavelength, n, l, t) of the sphere in the window, sorted by wavelength."""
    a = sphere.radius
    wlow, whigh = 1 / mp.mpf(lambda_max), 1 / mp.mpf(lambda_min)
    vlow, vhigh = wlow * sphere.medium_ri(wlow), whigh * sphere.medium_ri(whigh)
    rows = []
    for l in orders:
        for t in polarizations:
            m = sphere.ri((vlow + vhigh) / 2)
            nfirst = int(m * 2 * mp.pi * a * vlow - 2 * airyzero(l) * 3 - 3)
            for n in range(max(nfirst, 2), nfirst + 400):
                xa = asymptotic(n, airyzero(l), m, t)
                if xa / (2 * mp.pi * a) > vhigh * 1.02:
                    break
                if xa / (2 * mp.pi * a) < vlow * 0.98:
                    continue
                v = peak(n, l, t, sphere)
                if v is None:
                    continue
                lam = 1 / sphere.vacuum(v)
                if lambda_min <= lam <= lambda_max:
                    rows.append((lam, n, l, t))
    rows.sort()
    return rows
