#!/usr/bin/env python3
"""Reference values of the Faddeeva function for tests/data/spectra/faddeeva_reference.txt.

    python3 tools/make_faddeeva_reference.py > tests/data/spectra/faddeeva_reference.txt

w(z) = exp(-z^2) erfc(-iz) (DLMF 7.2.3) from mpmath's erfc at 40 digits, at points z = x + iy with
exactly representable x and y (multiples of 2^-20, or powers of two), so that the reference is for
the very doubles the tested code sees. They cover what velmora's w (src/spectra/faddeeva.cpp) has
to get right: the core |z| < 6.5 on a grid reaching the real axis (y = 0, 2^-30, 2^-20, 2^-10), the
circles where it changes method (|z| = 6.5, 8, 10, 15, 30, 100 and 1e4) just inside and just
outside, at angles from the real to the imaginary axis, the far region out to |z| = 1e6, and the
region the line fits use (x to 300, y to 150, the Gaussian narrow against the Lorentzian or wide).
Where y = 0 and exp(-x^2) is below the normal range of double (2.2e-308), Re w is written 0, as
the code gives it.
Rows with x < 0 check the symmetry w(-x + iy) = conj(w(x + iy)).

The script checks itself: every 7th row is computed again at 60 digits and must agree to 30.
Columns: x, y, Re w, Im w (20 significant digits).
"""

import math

import mpmath as mp

DIGITS = 40


def w(x, y, digits=DIGITS):
    with mp.workdps(digits):
        z = mp.mpc(x, y)
        return mp.exp(-z * z) * mp.erfc(-1j * z)


def exact(value):
    """value rounded to a multiple of 2^-20 (exact in double up to 2^33)."""
    return round(value * 2**20) / 2**20


def points():
    rows = []
    # The core, down to the real axis.
    for x in (0.0, 0.125, 0.5, 1.0, 1.5, 2.25, 3.0, 3.75, 4.5, 5.25, 6.0, 6.4375):
        for y in (0.0, 2.0**-30, 2.0**-20, 2.0**-10, 0.0625, 0.25, 0.5, 1.0, 2.0, 3.5, 5.0, 6.25):
            if math.hypot(x, y) < 6.5:
                rows.append((x, y))
    # Just inside and just outside each circle where the method changes.
    for radius in (6.5, 8.0, 10.0, 15.0, 30.0, 100.0, 1e4):
        for angle in (0.0, 1e-7, 0.01, 0.1, 0.4, 0.8, 1.2, 1.5, math.pi / 2):
            for factor in (1 - 2.0**-12, 1 + 2.0**-12):
                r = radius * factor
                x, y = exact(r * math.cos(angle)), exact(r * math.sin(angle))
                rows.append((x, y))
    # Far out, and near the real axis where exp(-z^2) still counts against Re w.
    for x, y in ((1e3, 1.0), (1e5, 1e3), (1e6, 1.0), (3e4, 2.0**-10), (7.5, 2.0**-30), (7.75, 2.0**-10),
                 (9.0, 2.0**-20), (12.0, 2.0**-40), (20.0, 0.0), (26.5, 0.0), (27.0, 0.0), (26.5, 2.0**-30),
                 (40.0, 0.0), (7.6875, 0.0), (7.6875, 2.0**-20)):
        rows.append((x, y))
    # The line fits: z = (u + i gamma) / (sigma sqrt 2) over the fitted pixels.
    for x in (0.375, 2.5, 7.0, 12.5, 31.0, 75.0, 160.0, 300.0):
        for y in (0.0078125, 0.125, 0.75, 4.5, 20.0, 60.0, 150.0):
            rows.append((x, y))
    # The symmetry.
    for x, y in ((-0.5, 0.25), (-3.0, 2.0**-20), (-6.4375, 0.0625), (-7.0, 0.75), (-160.0, 4.5)):
        rows.append((x, y))
    return rows


def main():
    print("# x\ty\tRe w\tIm w   (tools/make_faddeeva_reference.py: mpmath erfc at 40 digits)")
    for i, (x, y) in enumerate(points()):
        value = w(x, y)
        if i % 7 == 0:
            check = w(x, y, 60)
            with mp.workdps(60):
                assert abs(check - value) <= mp.mpf(10) ** -30 * abs(check), (x, y)
        real = value.real if abs(value.real) >= mp.mpf(2.0**-1022) else mp.mpf(0)
        print(f"{x!r}\t{y!r}\t{mp.nstr(real, 20)}\t{mp.nstr(value.imag, 20)}")


if __name__ == "__main__":
    main()
