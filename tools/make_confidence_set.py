#!/usr/bin/env python3
"""Assignment-confidence set: tests/data/confidence_set, three run folders of frames whose true
modes are known, made from the exact resonance condition (sphere_peaks.py, mpmath at 30 digits).

  glycerol     a glycerol-water droplet of about 8 um radius in air: every peak of mode orders 1 and
               2 (both polarizations) between 550 and 650 nm, about 80 a frame, with a Cauchy RI
               (relative m0 + m1*v^2, m1 = 4100 nm^2) searched with the linear dispersion grid
               -20..20 and fitted in the Cauchy form; 10 frames, noise 0.002 nm.
  polystyrene  a polystyrene bead of about 3 um radius in water (relative RI 1.1880): three peaks a
               frame between 780 and 800 nm, searched over mode orders 1 to 3 with a constant RI
               (k 0); 10 frames, noise 0.02 nm. The peaks come from mode orders 1 and 2 (both
               polarizations), whose roots sphere_peaks.py follows reliably at this low contrast;
               the search also considers order 3.
  ambiguous    a water droplet of about 5 um radius in air seen through three or four peaks of
               mode order 1 only, searched over orders 1 and 2 in a radius range of 4000..6000 nm
               with a constant RI: frames designed to be ambiguous; 10 frames, noise 0.002 nm.

Each folder holds parameters.in and advanced.in (the run), peaks.txt (frame, noisy vacuum
wavelength in nm), peaks-exact.txt (frame, exact wavelength, n, l, t: 0 TE, 1 TM) and truth.txt
(frame, radius in nm, the relative RI terms as velmora reports them). The script checks itself by
recomputing one peak of every folder at 50 digits.

Usage: python3 tools/make_confidence_set.py   (some minutes on eight processes)
"""

import multiprocessing
import os
import random

import mpmath as mp

import sphere_peaks
import trust_sets

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "confidence_set")
SEED = 20270115


def glycerol_spheres():
    return [sphere_peaks.Sphere(7960 + 8 * f + mp.mpf(f) ** 2 / 7, ["1.4126", "4100"], 0, ["1.00027"], cauchy=True)
            for f in range(10)]


def polystyrene_spheres():
    # Radii at which three or more resonances fall into the window (at 3000 nm only two do).
    radii = [2955, 2964, 2973, 2982, 2991, 3009, 3018, 3027, 3036, 3045]
    return [sphere_peaks.Sphere(radius, ["1.1880"], 0, ["1.33"]) for radius in radii]


def ambiguous_spheres():
    return [sphere_peaks.Sphere(4980 + 5 * f, [mp.mpf("1.3330") / mp.mpf("1.00027")], 0, ["1.00027"])
            for f in range(10)]


CASES = {
    # name: (spheres, orders of the peaks, window, noise, search ranges, searched orders, k, lambda0,
    #        medium, fcau)
    "glycerol": (glycerol_spheres, (1, 2), (550, 650), 0.002,
                 (("7900", "8100", "2"), ("1.38", "1.44", "0.002"), ("-20", "20", "2")), (1, 2), 1, 600,
                 ["1.00027"], 1),
    "polystyrene": (polystyrene_spheres, (1, 2), (780, 800), 0.02,
                    (("2900", "3100", "1"), ("1.56", "1.60", "0.001"), ("0", "0", "1")), (1, 3), 0, -1,
                    ["1.33"], 0),
    "ambiguous": (ambiguous_spheres, (1,), (600, 650), 0.002,
                  (("4000", "6000", "2"), ("1.30", "1.36", "0.002"), ("0", "0", "1")), (1, 2), 0, -1,
                  ["1.00027"], 0),
}


def select(name, index, rows):
    """The peaks a frame shows: all of them (glycerol); three, with the higher orders first
    (polystyrene); three or four consecutive TE or mixed peaks (ambiguous)."""
    if name == "glycerol":
        return rows
    if name == "polystyrene":
        ranked = sorted(rows, key=lambda r: (-r[2], r[0]))
        return sorted(ranked[:3])
    te = [r for r in rows if r[3] == 0]
    if index % 2 == 0:
        return te[:3 + index % 4 // 2]
    return sorted(rows)[:4 - index % 4 // 3]


def case_peaks(task):
    name, index = task
    mp.mp.dps = 30
    spheres, orders, window = CASES[name][:3]
    sphere = spheres()[index]
    return sphere_peaks.peaks(sphere, orders, *window)


def selfcheck(name, sphere, row):
    lam, n, l, t = row
    with mp.workdps(50):
        s = sphere_peaks.Sphere(sphere.radius, sphere.terms, sphere.v0, sphere.medium, sphere.cauchy)
        v = sphere_peaks.peak(n, l, t, s)
        assert abs(1 / s.vacuum(v) - lam) / lam < mp.mpf("1e-20"), (name, lam, 1 / s.vacuum(v))


def main():
    mp.mp.dps = 30
    tasks = [(name, i) for name in CASES for i in range(len(CASES[name][0]()))]
    with multiprocessing.Pool(8) as pool:
        results = dict(zip(tasks, pool.map(case_peaks, tasks)))
    for name, (spheres, orders, window, noise, ranges, searched, k, lambda0, medium, fcau) in CASES.items():
        rng = random.Random(f"{SEED}-{name}")
        frames = []
        for index, sphere in enumerate(spheres()):
            rows = select(name, index, results[(name, index)])
            assert len(rows) >= 3, (name, index, rows)
            if index == 0:
                selfcheck(name, sphere, rows[len(rows) // 2])
            frames.append(([sphere.radius] + sphere.terms,
                           [(lam, n, l, t, float(lam) + rng.gauss(0, noise)) for lam, n, l, t in rows]))
        heading = "# frame\tradius (nm)\trelative RI terms m0" + (", m1" if len(spheres()[0].terms) > 1 else "")
        trust_sets.write_set(os.path.join(OUT, name),
                             trust_sets.parameters_in(ranges, searched, k, lambda0, medium),
                             trust_sets.advanced_in(fcau), frames, heading)
        print(name, sum(len(rows) for _, rows in frames), "peaks in", len(frames), "frames")


if __name__ == "__main__":
    main()
