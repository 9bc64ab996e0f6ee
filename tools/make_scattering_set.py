#!/usr/bin/env python3
"""A polystyrene bead in water seen in scattering and in emission, for tests/data/scattering_set/.

    python3 tools/make_scattering_set.py   (about a minute on 4 processes)

The bead: radius about 3 um, RI 1.59 in water of RI 1.333 (no dispersion: a relative RI of
1.59/1.333, the double nearest to it), its mode order 1 between 560 and 700 nm (mode numbers 38 to
48, Q 90 to 260): the modes where an elastic-scattering spectrum's peaks lie farthest from the
resonance positions, some tenths of a nm. Each mode's resonance position z (mpmath at 40 digits,
tools/make_scattering_peaks.py) and the maximum x of its own Lorenz-Mie coefficient, |b_n|^2 for
TE and |a_n|^2 for TM, found by golden sections on the textbook series at 50 digits
(make_scattering_peaks.maximum, which never uses the condition velmora solves). With a constant
relative RI each is a fixed size parameter, so that a bead of radius a shows the mode at the
vacuum wavelength 2 pi a 1.333 / x.

Six frames, the radius 2990 to 3010 nm in steps of 4, each with its own draw of Gaussian noise of
standard deviation 0.02 nm on every wavelength:

  velmora.toml      the run: peak_model "scattering", the search grid about the bead, mode order 1
                    (the modes of order 2, Q 20 to 60, have no peaks of their own in scattering,
                    and their resonance positions, which the pole model would search, lie close
                    enough to make its frames ambiguous), ri_degree 0
  scattering.txt    frame, noisy wavelength of every scattering maximum (the peak list)
  emission.txt      frame, noisy wavelength of every resonance position, the same noise
  truth.txt         frame, radius (nm), relative RI
  modes.txt         n, l, t, the maximum's size parameter and Re z, Im z (25 digits)

And spectra of a larger bead (radius 4000 and 4003 nm, Q 250 to 700, lines 0.9 to 2.8 nm wide,
its TE and TM lines apart), two frames of 2000 pixels from 600 to 700 nm, each on a sloping
background of 200 counts with Gaussian noise of 3 counts:

  spectra.txt            elastic scattering: the sum over the order-1 modes of 1000 |b_n|^2 (TE)
                         or |a_n|^2 (TM) (double precision, tools/mie_series.py), each within 4
                         half widths of its resonance and tapered to 0 at 8, so that every peak is
                         one mode's and the broad lines of the coefficients' other orders stay out
  emission-spectra.txt   emission: a Lorentzian of height 1000 at each mode's resonance position
                         with its linewidth -2 Im z
  spectra-truth.txt      frame, radius (nm), relative RI

The script checks itself: a sample of maxima is recomputed at 70 digits (make_scattering_peaks).
"""

import math
import multiprocessing
import os
import random
import sys

import mpmath as mp
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_scattering_peaks  # noqa: E402
import mie_series  # noqa: E402

OUT = os.path.join(HERE, "..", "tests", "data", "scattering_set")
NWATER = 1.333
M = 1.59 / NWATER
RADII = [2990.0 + 4 * i for i in range(6)]
SPECTRA_RADII = [4000.0, 4003.0]
NOISE = 0.02
WINDOW = (560.0, 700.0)
SEED = 20270301

TOML = """# A polystyrene bead of about 3 um radius in water, seen in elastic scattering
# (tools/make_scattering_set.py).

[files]
peak_list = "scattering.txt"
results = "bead"

[search]
radius_min = 2950.0
radius_max = 3050.0
radius_step = "auto"
ri_min = 1.57
ri_max = 1.61
ri_step = "auto"
mode_order_min = 1
mode_order_max = 1

[ri_function]
ri_degree = 0
reference_wavelength = 630.0

[medium]
medium_ri = 1.333

[model]
peak_model = "scattering"
"""


def mode(args):
    n, t = args
    mp.mp.dps = 30
    z = make_scattering_peaks.pole(n, 1, M, t)
    if z is None:
        raise RuntimeError(f"n {n}, t {t}: no resonance found")
    x = make_scattering_peaks.maximum(n, M, t, z, 50)
    if n % 4 == 0:
        check = make_scattering_peaks.maximum(n, M, t, z, 70)
        if abs(check - x) > mp.mpf(10) ** -12 * -z.imag:
            raise RuntimeError(f"n {n}, t {t}: the maximum {x} disagrees with 70 digits {check}")
    return n, t, x, z


def wavelength(radius, x):
    return 2 * math.pi * radius * NWATER / float(x)


def spectra(radii, window, pixels):
    """Scattering and emission spectra of the bead of each radius (one frame each), every line one
    mode's, the order-1 modes of the window."""
    rng = np.random.default_rng(SEED)
    grid = np.linspace(window[0], window[1], pixels)
    xlow, xhigh = (2 * math.pi * min(radii) * NWATER / window[1], 2 * math.pi * max(radii) * NWATER / window[0])
    found = [(n, t, make_scattering_peaks.pole(n, 1, M, t)) for n in range(int(xlow) - 5, int(M * xhigh) + 2)
             for t in (0, 1)]
    modes = [(n, t, complex(z)) for n, t, z in found if z is not None and xlow - 1 < z.real < xhigh + 1]
    scattering, emission = [], []
    for radius in radii:
        x = 2 * math.pi * radius * NWATER / grid
        background = 200 + 0.5 * (grid - window[0])
        lines = np.zeros_like(grid)
        for n, t, z in modes:
            # The mode's own line: its coefficient within 4 half widths of Re z, tapered to 0 at 8,
            # so that the broad features of its other orders stay out.
            distance = np.abs(x - z.real) / -z.imag
            taper = np.where(distance <= 4, 1.0, np.where(distance < 8, 0.5 + 0.5 * np.cos(np.pi * (distance - 4) / 4), 0.0))
            for i in np.nonzero(taper)[0]:
                a, b = mie_series.coefficients(M, x[i], n)
                lines[i] += 1000 * taper[i] * abs((b if t == 0 else a)[n - 1]) ** 2
        scattering.append(background + lines + rng.normal(0, 3, grid.size))
        glow = np.zeros_like(grid)
        for n, t, z in modes:
            centre = 2 * math.pi * radius * NWATER / z.real
            width = centre * -2 * z.imag / z.real
            glow += 1000 / (1 + ((grid - centre) / (width / 2)) ** 2)
        emission.append(background + glow + rng.normal(0, 3, grid.size))
    return grid, scattering, emission


def writematrix(name, grid, columns):
    with open(os.path.join(OUT, name), "w") as f:
        f.write("wavelength\t" + "\t".join(str(i + 1) for i in range(len(columns))) + "\n")
        for i, lam in enumerate(grid):
            f.write(f"{lam:.4f}\t" + "\t".join(f"{c[i]:.2f}" for c in columns) + "\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    cases = [(n, t) for n in range(36, 51) for t in (0, 1)]
    with multiprocessing.Pool(min(4, os.cpu_count() or 1)) as pool:
        found = pool.map(mode, cases)
    lo, hi = WINDOW
    modes = [m for m in found if all(lo <= wavelength(r, m[2]) <= hi for r in RADII)]
    modes.sort(key=lambda m: -float(m[2]))
    rng = random.Random(SEED)
    with open(os.path.join(OUT, "velmora.toml"), "w") as f:
        f.write(TOML)
    with open(os.path.join(OUT, "scattering.txt"), "w") as sc, open(os.path.join(OUT, "emission.txt"), "w") as em:
        for frame, radius in enumerate(RADII, 1):
            for n, t, x, z in modes:
                noise = rng.gauss(0, NOISE)
                sc.write(f"{frame} {wavelength(radius, x) + noise:.6f}\n")
                em.write(f"{frame} {wavelength(radius, z.real) + noise:.6f}\n")
    with open(os.path.join(OUT, "truth.txt"), "w") as f:
        f.write("# frame, radius (nm), relative RI; tools/make_scattering_set.py\n")
        for frame, radius in enumerate(RADII, 1):
            f.write(f"{frame} {radius!r} {M!r}\n")
    with open(os.path.join(OUT, "modes.txt"), "w") as f:
        f.write("# n, l, t, maximum of the mode's coefficient, Re z, Im z (size parameters); "
                "tools/make_scattering_set.py\n")
        for n, t, x, z in modes:
            f.write(f"{n} 1 {t} {mp.nstr(x, 25)} {mp.nstr(z.real, 25)} {mp.nstr(z.imag, 25)}\n")
    grid, scattering, emission = spectra(SPECTRA_RADII, (600.0, 700.0), 2000)
    writematrix("spectra.txt", grid, scattering)
    writematrix("emission-spectra.txt", grid, emission)
    with open(os.path.join(OUT, "spectra-truth.txt"), "w") as f:
        f.write("# frame, radius (nm), relative RI of spectra.txt and emission-spectra.txt; "
                "tools/make_scattering_set.py\n")
        for frame, radius in enumerate(SPECTRA_RADII, 1):
            f.write(f"{frame} {radius!r} {M!r}\n")


if __name__ == "__main__":
    main()
