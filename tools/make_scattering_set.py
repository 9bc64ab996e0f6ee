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

And two frames of spectra in which every peak is one mode's, for the plots and velmora peaks:

  spectra.txt       a text matrix, 1400 pixels from 560 to 700 nm, the radius of frames 1 and 2:
                    the sum over the order-1 modes of 1000 |b_n|^2 or |a_n|^2 (double precision,
                    tools/mie_series.py), on a sloping background of 200 counts, with Gaussian
                    noise of 3 counts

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


def spectra(modes):
    """Two frames of the sum of the modes' own coefficients on a background, with noise."""
    rng = np.random.default_rng(SEED)
    grid = np.linspace(WINDOW[0], WINDOW[1], 1400)
    columns = []
    for radius in RADII[:2]:
        values = 200 + 0.2 * (grid - WINDOW[0])
        for lam_index, lam in enumerate(grid):
            x = 2 * math.pi * radius * NWATER / lam
            for n in sorted({n for n, _, _, _ in modes}):
                a, b = mie_series.coefficients(M, x, n)
                for t in (0, 1):
                    if any(m[0] == n and m[1] == t for m in modes):
                        values[lam_index] += 1000 * abs((b if t == 0 else a)[n - 1]) ** 2
        columns.append(values + rng.normal(0, 3, grid.size))
    return grid, columns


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
    grid, columns = spectra(modes)
    with open(os.path.join(OUT, "spectra.txt"), "w") as f:
        f.write("wavelength\t1\t2\n")
        for i, lam in enumerate(grid):
            f.write(f"{lam:.4f}\t" + "\t".join(f"{c[i]:.2f}" for c in columns) + "\n")


if __name__ == "__main__":
    main()
