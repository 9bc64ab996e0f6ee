#!/usr/bin/env python3
"""The synthetic droplet case of the benchmarks: 200 frames of about 20 peaks of a water-like droplet
of about 5000 nm radius in air, mode orders 1 and 2, both polarizations, between 600 and 643 nm, with
0.002 nm of Gaussian noise; searched over 501 radii x 26 RI points x 5 dispersion values.

    python3 tools/make_benchmark_case.py build/velmora-calc bench/data/synthetic200

The resonance positions come from velmora-calc modes (the program's own resonance model): the case
measures speed, not accuracy, so no independent reference is needed. The radius shrinks by 0.1 nm a
frame. Writes parameters.in, advanced.in and peaks.txt into the folder.
"""
import os
import random
import subprocess
import sys

FRAMES = 200
NOISE = 0.002

PARAMETERS = """velmora benchmark: a synthetic droplet of about 5000 nm in air, 200 frames
Peak-list file, then the base name of the results files:
peaks.txt
synthetic
Frames: first, final, step
1, -1, 1
Search ranges, each as minimum, maximum, step
(radius in nm; RI of the sphere; dispersion term m1)
4750, 5250, 1         radius: 501 points
1.320, 1.345, 0.001   refractive index: 26 points
-20, 20, 10           dispersion m1: 5 points
Range of mode orders l: minimum, maximum
1, 2
Degree k of the RI function, then the reference wavelength
1
620
Medium: degree ks, then the coefficients
-
0
1.0
Read advanced.in?
-
0
"""


def main():
    calc, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20261222)
    radii = [5000 - 0.1 * f for f in range(FRAMES)]
    lines = "".join(f"{r!r} 1.33 1.0 600 643 2\n" for r in radii)
    out = subprocess.run([calc, "modes"], input=lines, capture_output=True, text=True, check=True).stdout
    peaks, frame = [], 0
    for line in out.splitlines():
        if line.startswith("n\t"):
            frame += 1
            continue
        wavelength = float(line.split("\t")[3])
        peaks.append(f"{frame}\t{wavelength + rng.gauss(0, NOISE):.4f}\n")
    with open(os.path.join(folder, "parameters.in"), "w") as f:
        f.write(PARAMETERS)
    with open(os.path.join(folder, "peaks.txt"), "w") as f:
        f.writelines(peaks)


if __name__ == "__main__":
    main()
