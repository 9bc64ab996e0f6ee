#!/usr/bin/env python3
"""Trial cases of velmora's mode assignment: tests/data/trials/<case>/, peak lists made as an
experiment makes them, not shaped to fit the program, each with the true mode of every peak.

    python3 tools/make_trials.py [bead|droplet]   (the bead about a minute, the droplet about six, on
                                                  eight processes)
    python3 tools/score_trial.py tests/data/trials/<case> RESULTS_BASE    scores a run of a case

Every case is a run folder:

  peaks.txt     the peak list: frame and vacuum wavelength (nm), tab-separated, sorted by
                wavelength within each frame
  velmora.toml  the settings, as a new user fills in the file "velmora init" writes
  modes.txt     per line of peaks.txt, in the same order: frame, wavelength, n, l, pol (TE or TM),
                or "-" in n, l and pol for a peak that is no mode (a spurious peak, an
                interference maximum)
  truth.txt     per frame: frame, radius (nm), m0 and m1 of the RI relative to the medium as
                velmora reports them (m0 + m1 (v - v0), v the medium wavenumber, v0 = 1 /
                reference_wavelength), and ri_absolute, the sphere's absolute RI at velmora's
                lambda_ref; its opening comments say what the peaks are

The cases:

  bead-coarse           a polystyrene bead of about 3 um radius in water, 20 frames of the
                        exact resonance positions of mode orders 1 and 2 (both polarizations)
                        between 580 and 640 nm plus 0.002 nm of noise, searched with a radius step
                        of 2 nm and an RI step of 0.002 (the old first-run advice); each frame holds
                        pairs of peaks of different modes 0.014 to 0.14 nm apart
  bead-coarse-reduced   the same peaks and grid with the reduced search (half-widths 0.01)
  bead-fine             the same peaks with a grid step that fits them: 0.5 nm and 0.0005
  droplet-qsca          an evaporating water droplet of about 6 um radius in air, 40 frames: the
                        maxima of its scattering efficiency Q_sca between 600 and 650 nm
  droplet-spurious      the peaks of droplet-qsca and one spurious peak a frame
  droplet-90deg         the same droplet seen at 90 degrees: the maxima of the scattered intensity,
                        the modes' and interference maxima that are no mode

The bead. Absolute RI 1.59 at 600 nm, a line in the vacuum wavenumber w of slope 20 nm
(n = 1.59 + 20 nm (w - 1/600 nm): dn/dlambda = -5.6e-5 per nm at 600 nm, within the spread of the
published dispersion formulas of polystyrene); water around it at a constant 1.333 (velmora's
medium_ri is a polynomial, and a constant is what a new user gives). The radius drifts from
2990 nm by 0.35 nm a frame (a bead that swells slowly), where modes of orders 1 and 2 come close
together: 42 1 TE and 37 2 TM 0.014 to 0.019 nm apart near 636 nm, 39 2 TE and 44 1 TE 0.1 nm apart
near 609 nm, 43 1 TE and 38 2 TE 0.14 nm apart near 622 nm; the coarse grid's nearest-mode
assignment can swap such a pair. The peaks
are the positions where 2 pi a v equals Re x(n, l, t, m(v)), the real part of the pole of the
Lorenz-Mie coefficient, from the exact resonance condition (sphere_peaks.py, mpmath at 30 digits),
plus Gaussian noise of 0.002 nm, as emission or a peak fit to a measured line would give them:
the maxima of Q_sca would not do here, since at Q of only 20 to 200 they lie far from Re x. The
settings: radius 2900..3100, absolute RI 1.55..1.63, dispersion 0..20 (step 2), mode orders 1 and
2, ri_degree 1 with reference_wavelength 610 nm, the middle of the peaks. velmora takes 1/610 as
the medium wavenumber v0 as it stands, so its lambda_ref is 610 x 1.333 = 813.1 nm and its m0 the
RI there; truth.txt gives m0, m1 and ri_absolute in that very form.

The droplet. Water, n = 1.3322 + 12.5 nm (w - 1/625 nm) (1.3330 at 600 nm, 1.3314 at 650 nm), in
air of RI 1.00027; its radius falls from 6000 to 5960 nm over 40 frames with the square of the
radius falling linearly in time, as for evaporation limited by diffusion. The settings: radius
5900..6100 step 2, RI 1.323..1.343 step 0.002, dispersion 0..16 step 2 (the values of the
bundled example's template), mode orders 1..3, ri_degree 1 about 625 nm, medium 1.00027.
Its spectra come from the Lorenz-Mie series (mie_series.py): Q_sca (droplet-qsca,
droplet-spurious) and the scattered intensity at 90 degrees for unpolarized light, the mean of
|S_1|^2 and |S_2|^2, which shows the resonances of both polarizations at every mode number
(droplet-90deg). The peaks are the spectrum's local maxima in (600, 650) nm, found on a grid of
0.002 nm and, within ten linewidths of every resonance narrower than 0.2 nm (the orders 1 and 2),
on one of a 25th of its linewidth, each refined by Brent's search to a 1e-9th of its bracket.
A maximum is measured when its prominence (scipy.signal.peak_prominences on those samples) is
at least QSCA_PROMINENCE (0.15 %) of its value for Q_sca, and INTENSITY_PROMINENCE (1 %) for the
intensity, whose features are far deeper. The wavelengths are the maxima themselves, without
noise, written to 1e-9 nm.

The modes of the maxima. The resonances are the poles of mode orders 1 to 3 (sphere_peaks.py)
within 3 nm of the window, each with its full linewidth 2 |Im x| / (2 pi a + Re x m1 / m) on the
medium-wavenumber scale (the dispersion's first-order part, with dx/dm ~ -x/m), carried to
wavelength. Orders 4 and above have Q below about 120 at this size, linewidths of 5 nm and more,
comparable to the spacing of the intensity's ripple: they are part of the smooth background and
no maximum is ascribed to them.

  Q_sca: each measured maximum takes the mode of the resonance whose Re x lies nearest. The rule
  selects only resonance maxima: the self-check finds every one within 0.2 linewidths of its
  resonance (those of orders 1 and 2 within 0.02: they lie within 0.011), and every resonance of
  orders 1 and 2 in the window with exactly one maximum. The maxima of order 3 lie 0.08 to 0.15
  linewidths (0.1 to 0.34 nm) blue of Re x, far more than the x / Q^2 of an isolated line: the
  non-resonant part of their own partial wave shifts the peak of |b_n|^2 (by about 0.06 linewidths
  at n = 64), and the slope of the other partial waves' broad resonances beneath adds the rest. A
  fit to them as positions errs as it would on a measured spectrum. Order-3 maxima on the flank of
  a narrower resonance have almost no prominence and are not measured. A frame has 30 or 31 peaks:
  12 or 13 of order 1, 12 of order 2, 6 or 7 of order 3.

  Intensity at 90 degrees: the interference of each resonance with the light scattered by the
  rest gives it a Fano profile, whose maximum lies up to 0.65 linewidths off Re x for orders 2 and
  3 and, for the narrow ones of order 1 (linewidths of 1e-4 nm), up to 18 linewidths (5 pm); beyond
  its dip some show a second maximum, 0.0135 to 0.04 nm away. A maximum belongs to
  the resonance whose Re x lies nearest when it lies within one linewidth of it, or within
  RESOLUTION (0.01 nm, a fine spectrometer's resolution) for resonances narrower than that; a
  resonance claimed by several maxima keeps the one nearest its Re x. Every other maximum is "-":
  the second maxima beyond the dips, and the ripple of the light scattered by the broad higher
  orders.

  The spurious peak of droplet-spurious: one a frame, at a wavelength drawn uniformly from
  (600, 650) nm, drawn again while within 0.05 nm of a peak of the frame.

Self-checks, each stopping the script on a failure: the Mie series' own checks; a bead peak and a
droplet pole recomputed at 50 digits, agreeing to 1e-15; every noisy bead peak within 5 sigma of
its position; the Q_sca maxima as said above; no spurious peak within 0.05 nm of a peak; every
mode in modes.txt at most once a frame. Seeded, the script writes the same files at every run.
"""

import math
import multiprocessing
import os
import random
import sys

import mpmath as mp
import numpy as np
from scipy import optimize, signal

import mie_series
import sphere_peaks

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "trials")
DPS = 30
SEED = 20270301
POLARIZATION = ("TE", "TM")


class Particle:
    """A homogeneous sphere whose absolute RI is a line in the vacuum wavenumber w,
    n(w) = ri + dispersion * (w - 1/wavelength), in a medium of constant RI; the values as texts."""

    def __init__(self, ri, wavelength, dispersion, medium):
        self.ri, self.wavelength, self.dispersion, self.medium = ri, wavelength, dispersion, medium

    def absolute(self, lam):
        """The absolute RI at the vacuum wavelength lam, a float for the Mie series."""
        return float(self.ri) + float(self.dispersion) * (1 / lam - 1 / float(self.wavelength))

    def terms(self, v0):
        """m0 and m1 of the RI relative to the medium, m0 + m1 (v - v0) with v = w * medium the
        medium wavenumber; exact, since the medium RI is constant."""
        nmed = mp.mpf(self.medium)
        slope = mp.mpf(self.dispersion)
        m0 = (mp.mpf(self.ri) + slope * (mp.mpf(v0) / nmed - 1 / mp.mpf(self.wavelength))) / nmed
        return m0, slope / nmed**2

    def sphere(self, radius, v0):
        return sphere_peaks.Sphere(radius, self.terms(v0), v0, [self.medium])


# The bead: polystyrene in water.
BEAD = Particle("1.59", 600, "20", "1.333")
BEAD_LAMBDA0 = 610
BEAD_FRAMES = 20
BEAD_RADIUS, BEAD_DRIFT = "2990", "0.35"
BEAD_WINDOW = (580, 640)
BEAD_ORDERS = (1, 2)
BEAD_NOISE = 0.002
BEAD_SEARCH = {"radius": (2900, 3100, 2), "ri": (1.55, 1.63, 0.002), "dispersion": (0, 20, 2)}
BEAD_FINE = {"radius": (2900, 3100, 0.5), "ri": (1.55, 1.63, 0.0005), "dispersion": (0, 20, 2)}

# The droplet: water in air.
WATER = Particle("1.3322", 625, "12.5", "1.00027")
DROPLET_LAMBDA0 = 625
DROPLET_FRAMES = 40
DROPLET_WINDOW = (600, 650)
DROPLET_ORDERS = (1, 2, 3)
DROPLET_SEARCH = {"radius": (5900, 6100, 2), "ri": (1.323, 1.343, 0.002), "dispersion": (0, 16, 2)}
POLE_MARGIN = 3  # nm beyond the window in which resonances are listed
GRID_STEP = 0.002  # nm, the spectra's base grid
NARROW = 0.2  # nm: resonances narrower than this get a dense grid of their own
QSCA_PROMINENCE = 0.0015
INTENSITY_PROMINENCE = 0.01
RESOLUTION = 0.01  # nm: closer to a resonance than this, a maximum is that resonance's
SPURIOUS_GAP = 0.05  # nm


def bead_radius(frame):
    return mp.mpf(BEAD_RADIUS) + mp.mpf(BEAD_DRIFT) * (frame - 1)


def droplet_radius(frame):
    """a^2 falls linearly from 6000^2 to 5960^2 nm^2 over the frames."""
    first, last = mp.mpf(6000), mp.mpf(5960)
    return mp.sqrt(first**2 - (first**2 - last**2) * (frame - 1) / (DROPLET_FRAMES - 1))


def poles(sphere, orders, lo, hi):
    """Every resonance of the sphere whose exact position lies in [lo, hi]: (wavelength, full
    linewidth in wavelength, n, l, t), sorted by wavelength."""
    nmed = sphere.medium[0]
    m1 = sphere.terms[1]
    out = []
    for lam, n, l, t in sphere_peaks.peaks(sphere, orders, lo, hi):
        v = nmed / lam
        m = sphere.ri(v)
        z = sphere_peaks.resonance(n, l, m, t)
        width_v = 2 * abs(z.imag) / (2 * mp.pi * sphere.radius + z.real * m1 / m)
        out.append((lam, width_v * lam**2 / nmed, n, l, t))
    return out


def local_maxima(value, lo, hi, step, narrow):
    """The local maxima of value(wavelength) inside (lo, hi), as (wavelength, value, prominence).
    Sampled on a grid of the step and, within 10 widths of every (centre, width) of narrow, at a
    25th of the width; each sampled maximum refined by Brent's search between its neighbours; the
    prominence is scipy.signal.peak_prominences' on the samples with the refined maxima in."""
    xs = [np.linspace(lo, hi, int(round((hi - lo) / step)) + 1)]
    for centre, width in narrow:
        dense = centre + width * np.linspace(-10, 10, 501)
        xs.append(dense[(dense > lo) & (dense < hi)])
    xs = np.unique(np.concatenate(xs))
    ys = np.array([value(x) for x in xs])
    peaks = [i for i in range(1, xs.size - 1) if ys[i] > ys[i - 1] and ys[i] >= ys[i + 1]]
    for i in peaks:
        # Searched in the offset from the sample: Brent's tolerance has a part relative to the
        # variable, which at a wavelength of 600 would exceed the bracket of a narrow resonance.
        # The refined maximum takes the place of its sample, which keeps the samples in order.
        centre, left, right = xs[i], xs[i] - xs[i - 1], xs[i + 1] - xs[i]
        best = optimize.minimize_scalar(lambda u: -value(centre + u), bounds=(-left, right), method="bounded",
                                        options={"xatol": 1e-9 * (left + right)})
        if -best.fun > ys[i]:
            xs[i], ys[i] = centre + best.x, -best.fun
    prominence = signal.peak_prominences(ys, peaks)[0]
    return [(float(xs[i]), float(ys[i]), float(p)) for i, p in zip(peaks, prominence)]


def bead_frame(frame):
    """The exact peaks (wavelength, n, l, t) of one bead frame."""
    mp.mp.dps = DPS
    sphere = BEAD.sphere(bead_radius(frame), 1 / mp.mpf(BEAD_LAMBDA0))
    return sphere_peaks.peaks(sphere, BEAD_ORDERS, *BEAD_WINDOW)


def droplet_frame(frame):
    """The resonances of one droplet frame and the maxima of its two spectra."""
    mp.mp.dps = DPS
    radius = droplet_radius(frame)
    lo, hi = DROPLET_WINDOW
    rows = poles(WATER.sphere(radius, 1 / mp.mpf(DROPLET_LAMBDA0)), DROPLET_ORDERS, lo - POLE_MARGIN,
                 hi + POLE_MARGIN)
    resonances = [(float(lam), float(width), n, l, t) for lam, width, n, l, t in rows]
    narrow = [(lam, width) for lam, width, *_ in resonances if width < NARROW]
    a, nmed = float(radius), float(WATER.medium)
    spectra = {}
    for quantity in ("qsca", "intensity"):
        def value(lam, quantity=quantity):
            return mie_series.quantity_at(a, lam, WATER.absolute, nmed, quantity, math.pi / 2, "unpolarized")

        spectra[quantity] = local_maxima(value, lo, hi, GRID_STEP, narrow)
    return resonances, spectra


def frame_task(task):
    kind, frame = task
    return bead_frame(frame) if kind == "bead" else droplet_frame(frame)


def mode(n, l, t):
    return (n, l, POLARIZATION[t])


def qsca_peaks(resonances, maxima):
    """The measured Q_sca maxima, each with the mode of the resonance nearest to it."""
    out = []
    for lam, value, prominence in maxima:
        if prominence < QSCA_PROMINENCE * value:
            continue
        near = min(resonances, key=lambda r: abs(r[0] - lam))
        out.append((lam, mode(*near[2:]), near))
    return out


def intensity_peaks(resonances, maxima):
    """The measured maxima of the 90-degree intensity, with a mode or None (no mode) by the rule
    of the docstring."""
    measured = [lam for lam, value, prominence in maxima if prominence >= INTENSITY_PROMINENCE * value]
    claim = {}
    for lam in measured:
        near = min(resonances, key=lambda r: abs(r[0] - lam))
        if abs(lam - near[0]) <= max(near[1], RESOLUTION):
            claim[lam] = near
    keeper = {}
    for lam, r in claim.items():
        key = mode(*r[2:])
        if key not in keeper or abs(lam - r[0]) < abs(keeper[key] - r[0]):
            keeper[key] = lam
    out = []
    for lam in measured:
        key = mode(*claim[lam][2:]) if lam in claim else None
        out.append((lam, key if key is not None and keeper[key] == lam else None))
    return out


def check_qsca(frame, resonances, peaks):
    lo, hi = DROPLET_WINDOW
    for lam, key, near in peaks:
        ratio = abs(lam - near[0]) / near[1]
        limit = 0.02 if key[1] <= 2 else 0.2
        assert ratio <= limit, ("a Q_sca maximum far from its resonance", frame, lam, key, ratio)
    seen = [key for _, key, _ in peaks]
    assert len(seen) == len(set(seen)), ("two Q_sca maxima of one mode", frame, seen)
    for lam, width, n, l, t in resonances:
        if l <= 2 and lo + 10 * width < lam < hi - 10 * width:
            assert seen.count(mode(n, l, t)) == 1, ("a resonance without its Q_sca maximum", frame, n, l, t)


def selfcheck(particle, radius, lambda0, lam, n, l, t):
    """The peak of mode (n, l, t) at the wavelength lam, recomputed at 50 digits."""
    with mp.workdps(50):
        sphere = particle.sphere(radius, 1 / mp.mpf(lambda0))
        again = 1 / sphere.vacuum(sphere_peaks.peak(n, l, t, sphere))
        assert abs(again - lam) < mp.mpf("1e-15") * lam, (radius, n, l, t, lam, again)


def search_toml(search):
    keys = []
    for name in ("radius", "ri", "dispersion"):
        low, high, step = search[name]
        keys += [f"{name}_min = {float(low)!r}", f"{name}_max = {float(high)!r}", f"{name}_step = {float(step)!r}"]
    return keys


def velmora_toml(title, search, orders, lambda0, medium, reduced=False):
    """A keyword file as a new user writes it from the template of "velmora init"."""
    lines = [f"# velmora run configuration: {title}", "", "[files]", 'peak_list = "peaks.txt"',
             'results = "results"', "", "[search]",
             "# Radius (nm), the sphere's absolute RI and the dispersion term m1 (nm): minimum, maximum, step."]
    lines += search_toml(search)
    lines += [f"mode_order_min = {orders[0]}", f"mode_order_max = {orders[1]}", "", "[ri_function]",
              "ri_degree = 1", "# The middle of the peaks.", f"reference_wavelength = {float(lambda0)!r}", "",
              "[medium]", f"medium_ri = [{medium}]"]
    if reduced:
        lines += ["", "[options]", "reduced_search = true", "reduced_radius_halfwidth = 0.01",
                  "reduced_ri_halfwidth = 0.01"]
    return "\n".join(lines) + "\n"


def truth_text(particle, lambda0, radii, peaks_are):
    v0 = 1 / mp.mpf(lambda0)
    m0, m1 = particle.terms(v0)
    nmed = mp.mpf(particle.medium)
    lines = ["# frame\tradius (nm)\tm0 (relative, at v0 = 1/%s per nm)\tm1 (relative, nm)\t"
             "ri_absolute (at lambda_ref = %s nm)" % (lambda0, mp.nstr(nmed / v0, 12)),
             "# peaks: " + peaks_are]
    for frame, radius in enumerate(radii, start=1):
        values = [radius, m0, m1, m0 * nmed]
        lines.append("\t".join([str(frame)] + [mp.nstr(x, 17) for x in values]))
    return "\n".join(lines) + "\n"


def write_case(name, rows, settings, truth):
    """rows: (frame, wavelength text, mode or None) in the order of the peak list."""
    folder = os.path.join(OUT, name)
    os.makedirs(folder, exist_ok=True)
    for frame in sorted({r[0] for r in rows}):
        keys = [r[2] for r in rows if r[0] == frame and r[2] is not None]
        assert len(keys) == len(set(keys)), ("a mode twice in a frame", name, frame)
    peaks = "".join(f"{frame}\t{text}\n" for frame, text, _ in rows)
    modes = ["# frame\twavelength (nm)\tn\tl\tpol (\"-\": no mode)\n"]
    for frame, text, key in rows:
        fields = ("-", "-", "-") if key is None else (str(key[0]), str(key[1]), key[2])
        modes.append("\t".join((str(frame), text) + fields) + "\n")
    files = {"peaks.txt": peaks, "modes.txt": "".join(modes), "velmora.toml": settings, "truth.txt": truth}
    for filename, text in files.items():
        with open(os.path.join(folder, filename), "w") as f:
            f.write(text)
    print(f"{name}: {len(rows)} peaks in {len({r[0] for r in rows})} frames, "
          f"{sum(r[2] is None for r in rows)} of them no mode")


def by_wavelength(rows):
    """Frame by frame, sorted by the written wavelength."""
    return sorted(rows, key=lambda r: (r[0], float(r[1])))


def bead_cases(results):
    rng = random.Random(f"{SEED}-bead")
    rows = []
    for frame, peaks in enumerate(results, start=1):
        for lam, n, l, t in peaks:
            observed = float(lam) + rng.gauss(0, BEAD_NOISE)
            assert abs(observed - float(lam)) < 5 * BEAD_NOISE, (frame, lam, observed)
            rows.append((frame, f"{observed:.6f}", mode(n, l, t)))
    rows = by_wavelength(rows)
    radii = [bead_radius(f) for f in range(1, BEAD_FRAMES + 1)]
    truth = truth_text(BEAD, BEAD_LAMBDA0, radii, "exact resonance positions (Re x of the poles, from the exact "
                       f"resonance condition) plus Gaussian noise of {BEAD_NOISE} nm")
    title = "a polystyrene bead of about 3 um radius in water, peaks between 580 and 640 nm"
    common = (BEAD_ORDERS, BEAD_LAMBDA0, BEAD.medium)
    write_case("bead-coarse", rows, velmora_toml(title, BEAD_SEARCH, *common), truth)
    write_case("bead-coarse-reduced", rows, velmora_toml(title, BEAD_SEARCH, *common, reduced=True), truth)
    write_case("bead-fine", rows, velmora_toml(title, BEAD_FINE, *common), truth)


def droplet_cases(results):
    rng = random.Random(f"{SEED}-spurious")
    qsca, spurious, ninety = [], [], []
    for frame, (resonances, spectra) in enumerate(results, start=1):
        peaks = qsca_peaks(resonances, spectra["qsca"])
        check_qsca(frame, resonances, peaks)
        for lam, key, _ in peaks:
            qsca.append((frame, f"{lam:.9f}", key))
        while True:
            extra = rng.uniform(*DROPLET_WINDOW)
            if all(abs(extra - lam) >= SPURIOUS_GAP for lam, _, _ in peaks):
                break
        spurious.append((frame, f"{extra:.9f}", None))
        for lam, key in intensity_peaks(resonances, spectra["intensity"]):
            ninety.append((frame, f"{lam:.9f}", key))
    radii = [droplet_radius(f) for f in range(1, DROPLET_FRAMES + 1)]
    maxima = ("the local maxima of %s (Lorenz-Mie series) in (600, 650) nm of prominence at least %s of their "
              "value, without noise")
    qsca_maxima = maxima % ("Q_sca", QSCA_PROMINENCE)
    title = "an evaporating water droplet of about 6 um radius in air, peaks between 600 and 650 nm"
    settings = velmora_toml(title, DROPLET_SEARCH, (1, 3), DROPLET_LAMBDA0, WATER.medium)
    write_case("droplet-qsca", qsca, settings, truth_text(WATER, DROPLET_LAMBDA0, radii, qsca_maxima))
    write_case("droplet-spurious", by_wavelength(qsca + spurious), settings,
               truth_text(WATER, DROPLET_LAMBDA0, radii, qsca_maxima + "; and one spurious peak a frame"))
    intensity_maxima = maxima % ("the scattered intensity at 90 degrees, unpolarized light", INTENSITY_PROMINENCE)
    write_case("droplet-90deg", ninety, settings, truth_text(WATER, DROPLET_LAMBDA0, radii, intensity_maxima))


def main(argv):
    """Makes the cases of the particles named (bead, droplet; default both)."""
    kinds = argv or ["droplet", "bead"]
    unknown = set(kinds) - {"bead", "droplet"}
    if unknown:
        raise SystemExit(f"make_trials.py: unknown particle {sorted(unknown)[0]!r}; the particles are bead and "
                         "droplet")
    mp.mp.dps = DPS
    mie_series.check()
    counts = {"droplet": DROPLET_FRAMES, "bead": BEAD_FRAMES}
    tasks = [(kind, f) for kind in ("droplet", "bead") if kind in kinds for f in range(1, counts[kind] + 1)]
    with multiprocessing.Pool(8) as pool:
        results = pool.map(frame_task, tasks, chunksize=1)
    if "bead" in kinds:
        beads = results[-BEAD_FRAMES:]
        selfcheck(BEAD, bead_radius(1), BEAD_LAMBDA0, *beads[0][len(beads[0]) // 2])
        bead_cases(beads)
    if "droplet" in kinds:
        droplets = results[:DROPLET_FRAMES]
        lam, _, n, l, t = droplets[0][0][len(droplets[0][0]) // 2]
        selfcheck(WATER, droplet_radius(1), DROPLET_LAMBDA0, lam, n, l, t)
        droplet_cases(droplets)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
