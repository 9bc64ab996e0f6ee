#!/usr/bin/env python3
"""Resonances of low-Q (leaky) modes of a dielectric sphere with their mode orders, for
tests/data/leaky_roots.txt.

    python3 tools/make_leaky_roots.py > tests/data/leaky_roots.txt   (about ten minutes, 8 processes)

For mode number n, relative RI m and polarization (p = 1 TE, p = 1/m^2 TM) the resonances are the
zeros, in the lower half plane, of

    g(z) = j_n(m z) (h_(n-1)(z) - (n/z) h_n(z)) - p m (j_(n-1)(m z) - (n/(m z)) j_n(m z)) h_n(z),

which is psi_n(m z) xi_n'(z) - p m psi_n'(m z) xi_n(z) divided by m z^2 (psi_n(r) = r j_n(r),
xi_n(x) = x h_n^(1)(x)): g has no pole but the origin, so the argument principle counts its zeros.

Which roots count, and their order. A zero is an internal resonance when, followed continuously as
the relative RI grows (n and the polarization fixed), m z tends to a real zero of j_(n-1) (TE) or
j_n (TM): the modes of a perfectly reflecting sphere, which every resonance inside the sphere
becomes. The other zeros, the external resonances, tend to the zeros of xi_n (TE) or xi_n' (TM),
fixed points with Im z of the order of -nu^(1/3), nu = n + 1/2; they lie far below the real axis,
except that for TM at low n one of them (the one tending to the zero of xi_n' nearest the real
axis) can lie among the internal resonances. The mode order l of an internal resonance is its
rank in increasing Re z among the internal resonances of the same n, m and polarization.

The method, independent of velmora's Bessel functions and of its asymptotic expansion:
1. All zeros in the box 0.05 <= Re z <= X, -Y <= Im z <= 0.5 are found by the argument principle:
   the winding of g around the box, the box split until each part holds one zero, Newton's method
   from the centre of that part. g is evaluated in double precision by the upward recurrence of
   h_k and Miller's backward recurrence of j_k with power-of-two rescaling (only the argument of g
   is used, so the common scale is dropped); the contour is refined until the argument turns by at
   most 0.5 between samples. X grows until six internal resonances lie inside; Y (at least 3, and
   three times the Fabry-Perot loss ln((m+1)/(m-1))/(2m)) is enlarged until the deepest of them lies
   above -Y/2.
2. Each zero is followed in log m up to m = 60 by predictor (the secant in m z) and Newton
   corrector steps that may move m z by at most 0.05 pi; it is internal of limit order k once m z lies within 2 % of the spacing
   of the k-th zero of j_(n-1) or j_n. The internal zeros, in increasing real part, must have the
   limit orders 1, 2, 3, ...: rank and limit order agree for every row of the file.
   A case with a zero that cannot be followed is left out, and named on standard error.
3. Each internal root is refined with mpmath at 40 significant digits (mpmath's besselj and
   hankel1, the logarithmic-derivative form of the condition) and must stay within 1e-8 of the
   double-precision zero; every fifth root is recomputed at 60 digits and must agree to 30 digits.

Sampling: relative RIs 1.05 to 2; for each, mode numbers from 2 up to the first at which the
order-6 resonance of both polarizations has Q = Re z / (-2 Im z) >= 1e4, or to 1500; orders 1..6,
both polarizations. The relative RIs are written as the shortest decimal of a double and used as
that exact double.

Columns: n, mode order l, m, t (0 TE, 1 TM), then the real and imaginary part of the root, 22
significant digits.
"""
import cmath
import math
import multiprocessing
import sys

import mpmath

from make_resonance_roots import condition

RIS = [1.05, 1.1, 1.2, 1.33, 1.5, 1.7, 2.0]
MODE_NUMBERS = [2, 3, 4, 5, 6, 7, 8, 10, 12, 15, 18, 22, 27, 33, 40, 50, 60, 75, 90, 110, 135, 165,
                200, 240, 290, 350, 420, 500, 600, 750, 900, 1100, 1300, 1500]
ORDERS = 6
BIG = 2.0**600


# Double-precision spherical functions and the resonance function.

def h_pair(n, z):
    """h_(n-1)(z), h_n(z) up to one common positive factor (upward recurrence)."""
    e = cmath.exp(1j * z)
    a = -1j * e / z
    b = -(z + 1j) * e / (z * z)
    for k in range(1, n):
        a, b = b, (2 * k + 1) / z * b - a
        if abs(b.real) + abs(b.imag) > BIG:
            a /= BIG
            b /= BIG
    return a, b


def j_pair(n, w):
    """j_(n-1)(w), j_n(w) up to one common positive factor (Miller's backward recurrence), and the
    phase that the exact j_0 or j_1 gives that factor."""
    top = int(max(n, abs(w)) + 40 + 6 * abs(w) ** (1 / 3) + 3 * abs(w.imag))
    b, a = 0j, 1e-100 + 0j
    jn = jn1 = None
    for k in range(top, 0, -1):
        a, b = (2 * k + 1) / w * a - b, a
        if k - 1 == n:
            jn = a
        elif k - 1 == n - 1:
            jn1 = a
        if abs(a.real) + abs(a.imag) > BIG:
            a /= BIG
            b /= BIG
            if jn1 is None and jn is not None:
                jn /= BIG
    s0 = cmath.sin(w) / w
    s1 = cmath.sin(w) / (w * w) - cmath.cos(w) / w
    f = s0 / a if abs(s0) * abs(b) > abs(s1) * abs(a) else s1 / b
    return jn1, jn, f / abs(f)


def gval(n, m, t, z):
    """g(z) up to a positive factor."""
    p = 1.0 if t == 0 else 1.0 / (m * m)
    w = m * z
    jm, jn, phase = j_pair(n, w)
    hm, hn = h_pair(n, z)
    v = (jn * (hm - n / z * hn) - p * m * (jm - n / w * jn) * hn) * phase
    if not cmath.isfinite(v) or v == 0:
        raise OverflowError(z)
    return v


def phi(n, m, t, z):
    """xi_n'/xi_n - p m psi_n'/psi_n, analytic between its poles, for Newton's method."""
    p = 1.0 if t == 0 else 1.0 / (m * m)
    w = m * z
    jm, jn, _ = j_pair(n, w)
    hm, hn = h_pair(n, z)
    return hm / hn - n / z - p * m * (jm / jn - n / w)


def newton(n, m, t, z, radius, maxit=40):
    """Newton's method with a central-difference derivative; None when it leaves the disc of the
    given radius around the start or does not converge."""
    z0 = z
    for _ in range(maxit):
        try:
            f = phi(n, m, t, z)
            d = 1e-6 * max(1.0, abs(z))
            step = f / ((phi(n, m, t, z + d) - phi(n, m, t, z - d)) / (2 * d))
        except (OverflowError, ZeroDivisionError, ValueError):
            return None
        z -= step
        if not cmath.isfinite(z) or abs(z - z0) > radius:
            return None
        if abs(step) < 1e-11 * max(1.0, abs(z)):
            return z
    return None


# Step 1: the zeros in a box.

class Box:
    def __init__(self, n, m, t):
        self.n, self.m, self.t = n, m, t
        self.cache = {}

    def val(self, z):
        if z not in self.cache:
            self.cache[z] = gval(self.n, self.m, self.t, z)
        return self.cache[z]

    def spacing(self, x):
        """Initial sample spacing on a horizontal edge: fine where j_n(m z) oscillates."""
        nu = self.n + 0.5
        return 0.5 / self.m if self.m * x > nu - 4 * nu ** (1 / 3) - 6 else max(0.5, nu / 40)

    def path(self, a, b):
        pts = [a]
        if a.imag == b.imag:
            x, sign = a.real, 1 if b.real > a.real else -1
            while True:
                x += sign * self.spacing(x)
                if (x - b.real) * sign >= 0:
                    break
                pts.append(complex(x, a.imag))
        else:
            k = max(2, int(abs(b - a) / 0.5))
            pts += [a + (b - a) * i / k for i in range(1, k)]
        return pts

    def winding(self, x0, x1, y0, y1):
        corners = [complex(x0, y0), complex(x1, y0), complex(x1, y1), complex(x0, y1)]
        pts = []
        for i in range(4):
            pts += self.path(corners[i], corners[(i + 1) % 4])
        total = 0.0
        for u0, v0 in zip(pts, pts[1:] + pts[:1]):
            stack = [(u0, v0)]
            while stack:
                u, v = stack.pop()
                d = cmath.phase(self.val(v) / self.val(u))
                if abs(d) > 0.5:
                    if abs(v - u) < 1e-7:
                        raise ValueError("zero on the contour")
                    mid = (u + v) / 2
                    stack += [(mid, v), (u, mid)]
                else:
                    total += d
        w = total / (2 * math.pi)
        if abs(w - round(w)) > 0.02:
            raise ValueError("winding %g" % w)
        return round(w)

    def zeros(self, x0, x1, y0, y1, k=None, depth=0):
        if k is None:
            k = self.winding(x0, x1, y0, y1)
        if k == 0:
            return []
        if k == 1:
            z = newton(self.n, self.m, self.t, complex((x0 + x1) / 2, (y0 + y1) / 2),
                       abs(complex(x1 - x0, y1 - y0)))
            if z is not None and x0 <= z.real <= x1 and y0 <= z.imag <= y1:
                return [z]
        if depth > 40:
            raise ValueError("cannot isolate the zeros")
        for frac in (0.5, 0.47, 0.53, 0.44, 0.56):
            try:
                if x1 - x0 > y1 - y0:
                    xm = x0 + frac * (x1 - x0)
                    ka = self.winding(x0, xm, y0, y1)
                    return (self.zeros(x0, xm, y0, y1, ka, depth + 1) +
                            self.zeros(xm, x1, y0, y1, k - ka, depth + 1))
                ym = y0 + frac * (y1 - y0)
                ka = self.winding(x0, x1, y0, ym)
                return (self.zeros(x0, x1, y0, ym, ka, depth + 1) +
                        self.zeros(x0, x1, ym, y1, k - ka, depth + 1))
            except ValueError:
                continue
        raise ValueError("cannot split the box")


# Step 2: internal or external, by following the zero as m grows.

def jzeros(n, count):
    """The first count positive zeros of j_n (none lies below n + 1/2), by scan and bisection."""
    def sign(x):
        _, jn, phase = j_pair(n, complex(x, 0.0))
        return (jn * phase).real
    out, x, h = [], n + 0.5, 0.05
    fa = sign(x)
    while len(out) < count:
        fb = sign(x + h)
        if (fa < 0) != (fb < 0):
            a, b = x, x + h
            for _ in range(60):
                c = (a + b) / 2
                if (sign(c) < 0) == (fa < 0):
                    a = c
                else:
                    b = c
            out.append((a + b) / 2)
        x, fa = x + h, fb
    return out


LIMITS = {}


def limitorder(n, m, t, z):
    key = n - 1 if t == 0 else n
    if key not in LIMITS:
        LIMITS[key] = jzeros(key, 16)
    zs = LIMITS[key]
    w = m * z
    k = min(range(len(zs)), key=lambda i: abs(w - zs[i]))
    if k == len(zs) - 1:
        return None
    gap = zs[k + 1] - zs[k] if k == 0 else min(zs[k + 1] - zs[k], zs[k] - zs[k - 1])
    return k + 1 if abs(w - zs[k]) < 0.02 * gap else None


def follow(n, m, t, z, mtop=60.0):
    """The limit order of a zero followed in log m, or 0 for an external zero. The prediction is
    the secant in w = m z, which stays nearly fixed for the internal zeros."""
    lm, dl, prev = math.log(m), 0.02, None
    w = m * z
    while True:
        k = limitorder(n, math.exp(lm), t, w / math.exp(lm))
        if k is not None:
            return k
        if math.exp(lm) > mtop:
            return 0
        while True:
            ln = lm + dl
            pred = w if prev is None else w + (w - prev[1]) * dl / (lm - prev[0])
            zn = newton(n, math.exp(ln), t, pred / math.exp(ln), 0.05 * math.pi / math.exp(ln), maxit=12)
            if zn is not None:
                break
            dl /= 2
            if dl < 1e-7:
                raise ValueError("cannot follow the zero at m %g" % math.exp(lm))
        prev, lm, w = (lm, w), ln, math.exp(ln) * zn
        dl = min(dl * 1.5, 0.1)


def fabryperot(m):
    return math.log((m + 1) / (m - 1)) / (2 * m)


def internal(n, m, t):
    """The first ORDERS internal resonances in increasing real part, in double precision."""
    nu = n + 0.5
    depth = max(3.0, 3 * fabryperot(m))
    box = Box(n, m, t)
    x1 = nu + 2 * math.pi / m
    while True:
        try:
            found = sorted(box.zeros(0.05, x1, -depth, 0.5), key=lambda z: z.real)
        except ValueError:
            # A zero on or next to the box: move the edges a little.
            x1 += 0.37 / m
            depth *= 1.07
            continue
        inner = [(z, k) for z, k in ((z, follow(n, m, t, z)) for z in found) if k]
        if len(inner) >= ORDERS:
            if min(z.imag for z, _ in inner[:ORDERS]) < -depth / 2:
                depth *= 1.5
                continue
            inner = inner[:ORDERS]
            if [k for _, k in inner] != list(range(1, ORDERS + 1)):
                raise ValueError("n %d m %r t %d: rank and limit order differ: %s" % (n, m, t, inner))
            return [z for z, _ in inner]
        x1 += 2 * math.pi / m


# Step 3: the roots at high precision.

def refine(n, m, t, z0, digits):
    with mpmath.workdps(digits):
        f = condition(n, m, t)[0]
        z = mpmath.mpc(z0)
        return mpmath.findroot(f, (z, z * (1 + mpmath.mpf(10) ** -9)),
                               tol=mpmath.mpf(10) ** (6 - digits), maxsteps=100)


def solve(case):
    n, m, t = case
    try:
        roots = internal(n, m, t)
    except ValueError as e:
        # A zero that cannot be followed leaves its orders unknown: the case is left out, by name.
        print("left out: n %d m %r t %d: %s" % (n, m, t, e), file=sys.stderr)
        return []
    out = []
    for l, z in enumerate(roots, 1):
        r = refine(n, m, t, z, 40)
        if abs(complex(r) - z) > 1e-8 * abs(z):
            raise ValueError("n %d m %r t %d l %d: refined root %s left %s" % (n, m, t, l, r, z))
        out.append((n, l, m, t, r))
    return out


def main():
    with multiprocessing.Pool(8) as pool:
        rows = []
        for m in RIS:
            # One mode number at a time for all of them, so that the range ends where order 6 is
            # narrow for both polarizations.
            for n in MODE_NUMBERS:
                got = pool.map(solve, [(n, m, 0), (n, m, 1)])
                rows += got[0] + got[1]
                last = [r for part in got for r in part if r[1] == ORDERS]
                if len(last) == 2 and all(r[4].real / (-2 * r[4].imag) >= 1e4 for r in last):
                    break
            print("m %r done, %d rows" % (m, len(rows)), file=sys.stderr)
        sample = rows[::5]
        checks = pool.starmap(refine, [(n, m, t, complex(z), 60) for n, l, m, t, z in sample])
    for (n, l, m, t, z), c in zip(sample, checks):
        with mpmath.workdps(60):
            if abs(z - c) > mpmath.mpf(10) ** -30 * abs(c):
                raise SystemExit("n %d l %d m %r t %d: 40-digit root %s, 60-digit %s" % (n, l, m, t, z, c))
    rows.sort(key=lambda r: (r[2], r[3], r[0], r[1]))
    print("# Internal resonances of a dielectric sphere with their mode orders (tools/make_leaky_roots.py):")
    print("# n, mode order l, relative RI m, t (0 TE, 1 TM), Re z, Im z (22 significant digits)")
    for n, l, m, t, z in rows:
        print(n, l, repr(m), t, mpmath.nstr(z.real, 22, strip_zeros=False),
              mpmath.nstr(z.imag, 22, strip_zeros=False))
    print("%d roots" % len(rows), file=sys.stderr)


if __name__ == "__main__":
    main()
