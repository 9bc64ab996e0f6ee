#!/usr/bin/env python3
"""Test spectra of a single sphere with their truth, for tests/data/spectra/ (Debian's python3 with
scipy, h5py and mpmath).

    python3 tools/make_spectra.py            (about two minutes on 8 processes)

Emission-like spectra: a 5 um water droplet in air (relative RI 1.333/1.00027, no dispersion),
evaporating over the frames. Its resonances of mode orders 1 and 2 between 595 and 655 nm come from
the exact resonance condition (tools/sphere_peaks.py, mpmath at 20 digits): each root x = x' - i x''
gives the position and the radiative Q = x'/(2 x''); an absorption Q of 2e4 (1/Q = 1/Q_rad + 1/Q_abs)
sets each line's Lorentzian width lambda/Q. With a fixed relative RI a root is a fixed size parameter,
so a frame of radius a has its lines at lambda * a / a0: the roots are found once. Each line is a
Lorentzian of its own width convolved with the Gaussian instrument function (a Voigt profile,
scipy.special.voigt_profile), of a height drawn log-uniformly between 10 and 150 noise standard
deviations, on a smooth background (a broad fluorescence band and a slope), with Gaussian read
noise. Pixels: a slightly curved axis lambda_i = lambda_min + d i + c i^2, at three pixel sizes:

  emission-fine.txt       5000 pixels (about 0.01 nm), instrument FWHM 0.03 nm, a text matrix
  emission-coarse2.h5     2500 pixels, instrument FWHM 0.05 nm, HDF5 (wavelengths decreasing)
  emission-coarse10/      500 pixels, instrument FWHM 0.25 nm, one two-column file per frame

each with 3 frames, and beside each its truth, FILE-truth.txt: frame, radius (nm), line centre
(nm), Lorentzian FWHM (nm), instrument FWHM (nm), height (intensity units), noise sd, n, l, t.

Scattering spectra: scattering-fine.txt, the same droplet (radius 5000 and 4999 nm, 2 frames of
5000 pixels between 600 and 650 nm), the unpolarized intensity at 90 degrees from the Lorenz-Mie
series of tools/mie_series.py on a grid 8 times finer than the pixels and refined across every
resonance, blurred by a Gaussian instrument function of FWHM 0.03 nm (a trapezoidal sum), scaled to
about 1e4 counts and given read noise of 5; its truth scattering-fine-truth.txt holds each frame's
radius and the droplet's resonances of orders 1 to 3 (centre, radiative FWHM, n, l, t). The maxima of a scattering spectrum sit slightly off these
positions and its lines are not Lorentzian, which is what such spectra are like.

Small format fixtures: small.txt, small.h5 and small/ hold the same 3 frames of 200 pixels (text
matrix with a header row, HDF5 with /frame, folder), for the readers' tests.

The script checks itself: every line's position is recomputed at 30 digits for a sample, and the
Mie series passes its own checks (tools/mie_series.py check).
"""

import multiprocessing
import os
import sys

import h5py
import mpmath as mp
import numpy as np
from scipy import special

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import mie_series  # noqa: E402
import sphere_peaks  # noqa: E402

OUT = os.path.join(HERE, "..", "tests", "data", "spectra")
SEED = 20270115

NMED = mp.mpf("1.00027")
NWATER = mp.mpf("1.333")
RADIUS0 = mp.mpf(5000)
QABS = 2e4
FRAMES = 3


def frameradius(frame):
    """The droplet's radius in frame f: 5000 nm shrinking by 1.5 nm a frame."""
    return 5000.0 - 1.5 * (frame - 1)


def resonance_line(args):
    """(vacuum wavelength, radiative Q) of one mode of the droplet at radius RADIUS0."""
    n, l, t, dps = args
    mp.mp.dps = dps
    sphere = sphere_peaks.Sphere(RADIUS0, [NWATER / NMED], 0, [NMED])
    v = sphere_peaks.peak(n, l, t, sphere)
    z = sphere_peaks.resonance(n, l, sphere.ri(v), t)
    return float(1 / sphere.vacuum(v)), float(z.real / (-2 * z.imag))


def droplet_lines(lo, hi, orders=(1, 2)):
    """Every resonance (wavelength, Q_rad, n, l, t) of the droplet at RADIUS0 in [lo, hi]."""
    mp.mp.dps = 20
    sphere = sphere_peaks.Sphere(RADIUS0, [NWATER / NMED], 0, [NMED])
    modes = [(n, l, t) for _, n, l, t in sphere_peaks.peaks(sphere, orders, lo, hi)]
    with multiprocessing.Pool(8) as pool:
        found = pool.map(resonance_line, [(n, l, t, 20) for n, l, t in modes])
    # Self-check: a sample recomputed at 30 digits.
    for (n, l, t), (lam, q) in list(zip(modes, found))[::7]:
        lam30, q30 = resonance_line((n, l, t, 30))
        assert abs(lam30 - lam) < 1e-9 * lam and abs(q30 / q - 1) < 1e-6, (n, l, t, lam, lam30, q, q30)
    return [(lam, q, n, l, t) for (lam, q), (n, l, t) in zip(found, modes)]


def axis(lo, hi, pixels, curvature=0.02):
    """A spectrometer's pixel axis from lo to hi with a slight quadratic term (uneven pixels)."""
    i = np.arange(pixels, dtype=np.float64)
    u = i / (pixels - 1)
    return lo + (hi - lo) * ((1 - curvature) * u + curvature * u * u)


def emission(lines, frame, wavelength, instrument, noise, rng):
    """One emission-like frame: its intensities and truth rows."""
    radius = frameradius(frame)
    sigma = instrument / (2 * np.sqrt(2 * np.log(2)))
    x = wavelength
    background = 300 + 400 * np.exp(-(((x - 630) / 40) ** 2)) + 0.8 * (x - 600)
    signal = np.zeros_like(x)
    truth = []
    for lam0, qrad, n, l, t in lines:
        centre = lam0 * radius / float(RADIUS0)
        if not (x.min() + 1 < centre < x.max() - 1):
            continue
        q = 1 / (1 / qrad + 1 / QABS)
        fwhm = centre / q
        height = noise * np.exp(rng.uniform(np.log(10), np.log(150)))
        peak = special.voigt_profile(0.0, sigma, fwhm / 2)
        signal += height * special.voigt_profile(x - centre, sigma, fwhm / 2) / peak
        truth.append((frame, radius, centre, fwhm, instrument, height, noise, n, l, t))
    return background + signal + rng.normal(0, noise, x.size), truth


def number(value):
    return repr(float(value))


def write_truth(path, rows):
    with open(path, "w") as f:
        f.write("# frame\tradius\tcentre\tlorentzian_fwhm\tinstrument_fwhm\theight\tnoise\tn\tl\tt\n")
        for row in rows:
            f.write("\t".join(number(v) for v in row[:7]) + "\t" + "\t".join(str(v) for v in row[7:]) + "\n")


def write_matrix(path, wavelength, frames, intensities, digits=7):
    with open(path, "w") as f:
        f.write("wavelength\t" + "\t".join(str(fr) for fr in frames) + "\n")
        for i, w in enumerate(wavelength):
            f.write(number(w) + "\t" + "\t".join(f"{col[i]:.{digits}g}" for col in intensities) + "\n")


def write_folder(path, wavelength, frames, intensities, digits=7):
    os.makedirs(path, exist_ok=True)
    for old in os.listdir(path):
        os.remove(os.path.join(path, old))
    for frame, col in zip(frames, intensities):
        with open(os.path.join(path, f"frame_{frame:04d}.txt"), "w") as f:
            f.write("wavelength,intensity\n")
            for w, v in zip(wavelength, col):
                f.write(f"{number(w)},{v:.{digits}g}\n")


def write_hdf5(path, wavelength, frames, intensities, decreasing=False):
    order = slice(None, None, -1) if decreasing else slice(None)
    with h5py.File(path, "w") as f:
        f.create_dataset("wavelength", data=np.asarray(wavelength)[order]).attrs["units"] = "nm"
        f.create_dataset("intensity", data=np.asarray(intensities, dtype=np.float32)[:, order]).attrs["units"] = "counts"
        f.create_dataset("frame", data=np.asarray(frames, dtype=np.int32))


def scattering(rng):
    """Two frames of the 90-degree intensity of the droplet, and their truth: its resonances of
    orders 1 to 3."""
    nair, nwater = float(NMED), float(NWATER)
    lo, hi, pixels, instrument = 600.0, 650.0, 5000, 0.03
    wavelength = axis(lo, hi, pixels)
    sigma = instrument / (2 * np.sqrt(2 * np.log(2)))
    mp.mp.dps = 20
    sphere = sphere_peaks.Sphere(RADIUS0, [NWATER / NMED], 0, [NMED])
    modes = []
    for lam, n, l, t in sphere_peaks.peaks(sphere, (1, 2, 3), lo - 1, hi + 1):
        z = sphere_peaks.resonance(n, l, sphere.ri(1 / lam * NMED), t)
        modes.append((float(lam), float(-2 * z.imag / z.real), n, l, t))
    intensities, truth = [], []
    for frame, radius in ((1, 5000.0), (2, 4999.0)):
        # A grid 8 times finer than the pixels, refined across every resonance (+-10 widths in 400
        # steps) so that the narrowest lines are integrated too; the blur is the trapezoidal sum.
        parts = [np.linspace(lo - 0.3, hi + 0.3, 8 * pixels)]
        for lam, relwidth, n, l, t in modes:
            centre = lam * radius / float(RADIUS0)
            width = relwidth * centre
            parts.append(np.linspace(centre - 10 * width, centre + 10 * width, 401))
            truth.append((frame, radius, centre, width, instrument, 0.0, 5.0, n, l, t))
        fine = np.unique(np.concatenate(parts))
        curve = mie_series.spectrum(radius, fine, nwater, nair, "intensity")
        blurred = np.empty(pixels)
        for i, w in enumerate(wavelength):
            a, b = np.searchsorted(fine, (w - 6 * sigma, w + 6 * sigma))
            g = np.exp(-0.5 * ((w - fine[a:b]) / sigma) ** 2) / (sigma * np.sqrt(2 * np.pi))
            blurred[i] = np.trapz(curve[a:b] * g, fine[a:b])
        scale = 1e4 / blurred.max()
        intensities.append(blurred * scale + rng.normal(0, 5.0, pixels))
    return wavelength, intensities, truth


def main():
    mie_series.check()
    os.makedirs(OUT, exist_ok=True)
    rng = np.random.default_rng(SEED)
    lines = droplet_lines(595.0, 655.0)
    print(f"{len(lines)} resonances of the droplet")
    frames = list(range(1, FRAMES + 1))
    noise = 20.0
    cases = (
        ("emission-fine", 5000, 0.03, "text"),
        ("emission-coarse2", 2500, 0.05, "hdf5"),
        ("emission-coarse10", 500, 0.25, "folder"),
    )
    for name, pixels, instrument, form in cases:
        wavelength = axis(600.0, 650.0, pixels)
        intensities, truth = [], []
        for frame in frames:
            values, rows = emission(lines, frame, wavelength, instrument, noise, rng)
            intensities.append(values)
            truth.extend(rows)
        path = os.path.join(OUT, name)
        if form == "text":
            write_matrix(path + ".txt", wavelength, frames, intensities)
        elif form == "hdf5":
            write_hdf5(path + ".h5", wavelength, frames, intensities, decreasing=True)
        else:
            write_folder(path, wavelength, frames, intensities)
        write_truth(path + "-truth.txt", truth)
        print(f"{name}: {len(truth)} lines in {len(frames)} frames")

    wavelength, intensities, truth = scattering(rng)
    write_matrix(os.path.join(OUT, "scattering-fine.txt"), wavelength, [1, 2], intensities)
    write_truth(os.path.join(OUT, "scattering-fine-truth.txt"), truth)
    print(f"scattering-fine: {len(truth)} resonances in 2 frames")

    # The format fixtures: 3 frames of 200 pixels around two lines, frames numbered 4, 7, 9.
    wavelength = axis(620.0, 622.0, 200)
    small = []
    for k in range(3):
        x = wavelength
        y = 100 + 900 * special.voigt_profile(x - 620.7 - 0.01 * k, 0.01, 0.005) / special.voigt_profile(0, 0.01, 0.005)
        y += 500 * special.voigt_profile(x - 621.4, 0.01, 0.02) / special.voigt_profile(0, 0.01, 0.02)
        small.append(y + rng.normal(0, 5, x.size))
    write_matrix(os.path.join(OUT, "small.txt"), wavelength, [4, 7, 9], small)
    write_hdf5(os.path.join(OUT, "small.h5"), wavelength, [4, 7, 9], small)
    write_folder(os.path.join(OUT, "small"), wavelength, [4, 7, 9], small)


if __name__ == "__main__":
    main()
