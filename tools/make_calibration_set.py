#!/usr/bin/env python3
"""Calibration set of velmora's standard uncertainties: tests/data/calibration_set.

Twenty water-like droplets in air (radius 4950..5050 nm, relative m0 about 1.333 at v0 = 1/625
nm^-1, linear dispersion m1 = 8 nm as in examples/droplet), each with its 18 shortest-wavelength
peaks of mode orders 1 and 2 (both polarizations) above 600 nm, from the exact resonance condition
(sphere_peaks.py, mpmath at 30 digits). Every droplet is seen in ten frames, each with its own draw
of Gaussian noise of standard deviation 0.003 nm on every wavelength: 200 frames, each with
18 - 3 = 15 degrees of freedom for the fit of radius, m0 and m1 (k 1).

  parameters.in, advanced.in   the run (the search grid of examples/droplet)
  peaks.txt                    frame, noisy vacuum wavelength (nm)
  peaks-exact.txt              frame, exact wavelength, n, l, t (0 TE, 1 TM), for the first
                               frame of every droplet (frames 1, 11, ..., 191)
  truth.txt                    frame, radius (nm), relative m0 and m1 as velmora reports them

The script checks itself by recomputing one peak at 50 digits.

Usage: python3 tools/make_calibration_set.py   (a few minutes on eight processes)
"""

import multiprocessing
import os
import random

import mpmath as mp

import sphere_peaks
import trust_sets

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "calibration_set")
NMED = "1.00027"
V0 = 1 / mp.mpf(625)
DROPLETS, DRAWS, PEAKS = 20, 10, 18
NOISE = 0.003  # nm
SEED = 20270114


def droplets():
    rng = random.Random(SEED)
    spheres = []
    for _ in range(DROPLETS):
        radius = mp.mpf(4950) + mp.mpf(100) * mp.mpf(rng.random())
        m0 = (mp.mpf("1.330") + mp.mpf("0.006") * mp.mpf(rng.random())) / mp.mpf(NMED)
        spheres.append((radius, m0, mp.mpf(8) / mp.mpf(NMED)))
    return spheres


def droplet_peaks(values):
    mp.mp.dps = 30
    radius, m0, m1 = values
    sphere = sphere_peaks.Sphere(radius, [m0, m1], V0, [NMED])
    return sphere_peaks.peaks(sphere, (1, 2), 600, 660)[:PEAKS]


def selfcheck(values, rows):
    lam, n, l, t = rows[5]
    with mp.workdps(50):
        radius, m0, m1 = values
        sphere = sphere_peaks.Sphere(radius, [m0, m1], V0, [NMED])
        v = sphere_peaks.peak(n, l, t, sphere)
        assert abs(1 / sphere.vacuum(v) - lam) / lam < mp.mpf("1e-22"), (lam, 1 / v)


def main():
    mp.mp.dps = 30
    spheres = droplets()
    with multiprocessing.Pool(8) as pool:
        allpeaks = pool.map(droplet_peaks, spheres)
    selfcheck(spheres[0], allpeaks[0])
    rng = random.Random(SEED + 1)
    frames = []
    for values, rows in zip(spheres, allpeaks):
        assert len(rows) == PEAKS, len(rows)
        for _ in range(DRAWS):
            frames.append((values, [(lam, n, l, t, float(lam) + rng.gauss(0, NOISE)) for lam, n, l, t in rows]))
    trust_sets.write_set(
        OUT, trust_sets.parameters_in((("4900", "5100", "2"), ("1.323", "1.343", "0.002"), ("0", "16", "2")),
                                      (1, 2), 1, 625, [NMED]),
        trust_sets.advanced_in(0), frames,
        "# frame\tradius (nm)\tm0 (relative, at v0 = 1/625 per nm)\tm1 (relative, nm)", exact_every=DRAWS)
    print(f"{len(frames)} frames of {PEAKS} peaks")


if __name__ == "__main__":
    main()
