#!/usr/bin/env python3
"""Finding and fitting the peaks of one 5000-pixel frame with 30 lines: velmora.find_peaks against
scipy.signal.find_peaks plus one scipy.optimize.curve_fit of a Voigt profile per peak, side by side in
one process, on one core; then 64 such frames on one thread and on every core.

    PYTHONPATH=build/python python3 bench/peaks_vs_scipy.py [--write bench/data/peaks-frame.txt]

The frame (bench/data/peaks-frame.txt, which bench/peaks.cpp times too) is made here: 30 Voigt lines
at random positions between 601 and 649 nm, Lorentzian FWHM 0.005 to 0.3 nm, instrument FWHM 0.03 nm,
heights 10 to 200 noise on a sloping background, pixels of about 0.01 nm, seed fixed. scipy's side is
what a user writes by hand: peaks of prominence 5 noise (the same robust noise as velmora's) at
least 3 pixels apart, each fitted over three of its half-prominence widths on either side with a
Voigt (scipy.special.voigt_profile) on a constant background, started from find_peaks' widths.
Times are the best of several repetitions; the figure the benchmark shows is the ratio.
"""

import argparse
import os
import time

import numpy as np
from scipy import optimize, signal, special

os.environ.setdefault("VELMORA_THREADS", "1")
import velmora  # noqa: E402


def frame(seed=20270116):
    rng = np.random.default_rng(seed)
    x = np.linspace(600.0, 650.0, 5000)
    sigma = 0.03 / 2.3548200450309493
    y = 200 + 2.0 * (x - 600)
    for c in np.sort(rng.uniform(601, 649, 30)):
        gamma = rng.uniform(0.005, 0.3) / 2
        height = 5.0 * rng.uniform(10, 200)
        y += height * special.voigt_profile(x - c, sigma, gamma) / special.voigt_profile(0, sigma, gamma)
    return x, y + rng.normal(0, 5.0, x.size)


def robust_noise(y):
    d = np.diff(y)
    return 1.482602218505602 * np.median(np.abs(d - np.median(d))) / np.sqrt(2)


def voigt(x, centre, area, sigma, gamma, base):
    return base + area * special.voigt_profile(x - centre, abs(sigma), abs(gamma))


def scipy_peaks(x, y):
    noise = robust_noise(y)
    peaks, props = signal.find_peaks(y, prominence=5 * noise, distance=3)
    widths = signal.peak_widths(y, peaks, rel_height=0.5, prominence_data=(props["prominences"], props["left_bases"], props["right_bases"]))[0]
    step = x[1] - x[0]
    found = []
    for p, w, prom in zip(peaks, widths, props["prominences"]):
        half = max(int(3 * w), 4)
        lo, hi = max(p - half, 0), min(p + half + 1, x.size)
        fw = max(w * step, step)
        s0 = fw / 3.3
        area0 = prom / special.voigt_profile(0, s0, fw / 3.3)
        try:
            popt, pcov = optimize.curve_fit(voigt, x[lo:hi], y[lo:hi], p0=(x[p], area0, s0, fw / 3.3, y[lo]))
            found.append((popt[0], np.sqrt(pcov[0, 0])))
        except RuntimeError:
            pass
    return found


def best(function, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        result = function()
        times.append(time.perf_counter() - start)
    return min(times), result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--write", help="write the frame as a two-column text file")
    parser.add_argument("--repeat", type=int, default=7)
    args = parser.parse_args()
    x, y = frame()
    if args.write:
        with open(args.write, "w") as f:
            f.write("wavelength\t1\n")
            for a, b in zip(x, y):
                f.write(f"{a!r}\t{b:.9g}\n")
    t_scipy, found_scipy = best(lambda: scipy_peaks(x, y), args.repeat)
    t_velmora, found_velmora = best(lambda: velmora.find_peaks(x, y, threads=1), args.repeat)
    print(f"one frame, one core: scipy find_peaks + curve_fit {1e3 * t_scipy:.2f} ms ({len(found_scipy)} peaks); "
          f"velmora.find_peaks {1e3 * t_velmora:.2f} ms ({len(found_velmora)} peaks); "
          f"ratio {t_scipy / t_velmora:.1f}x")
    frames = np.tile(y, (64, 1))
    t_one, a = best(lambda: velmora.find_peaks(x, frames, threads=1), 3)
    t_all, b = best(lambda: velmora.find_peaks(x, frames, threads=os.cpu_count()), 3)
    assert a.equals(b), "the peaks depend on the thread count"
    print(f"64 frames: one thread {1e3 * t_one:.1f} ms, {os.cpu_count()} threads {1e3 * t_all:.1f} ms, "
          f"speed-up {t_one / t_all:.1f}x, identical peaks")


if __name__ == "__main__":
    main()
