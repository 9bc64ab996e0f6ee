"""velmora: whispering-gallery resonances of a single sphere, from numpy and pandas.

The package runs velmora's own C++ core (the module ``velmora._core``); nothing here computes a
resonance or fits a frame a second time.

Resonances and special functions, vectorised over numpy arrays (broadcasting like ufuncs):
    resonance(n, l, m, pol)          complex resonance positions (size parameters)
    modes(radius, ri, window, ...)   the modes a sphere shows in a wavelength window (DataFrame)
    besselj(nu, z, n=1), hankel(kind, nu, z, n=1)   J and H(1), H(2) of complex argument

The analysis, as tidy tables:
    run(path)                        a run of a configuration (a folder or its file) -> Results
    analyse(peaks, **settings)       the same from peaks in memory, the settings under the keyword
                                     file's key names (keywords() lists them) -> Results
    read_results(path)               the files of a command-line run -> Results
    follow(path)                     a live run: each frame as the experiment records it -> LiveFrame, ...

Spectra and their peaks, as the command `velmora peaks` finds them:
    read_spectra(path)               a text matrix, a folder of per-frame files or an HDF5 file -> Spectra
    find_peaks(wavelength, intensity, ...)   the fitted peaks -> DataFrame of PEAKLIST_COLUMNS

Plots are in velmora.plot.
"""

import collections
import math
import os
import warnings
from numbers import Integral, Real

import numpy as np
import pandas as pd

from . import _core

__version__ = _core.version

__all__ = [
    "resonance",
    "modes",
    "besselj",
    "hankel",
    "Results",
    "run",
    "analyse",
    "keywords",
    "read_results",
    "LiveFrame",
    "follow",
    "Spectra",
    "read_spectra",
    "find_peaks",
    "FRAME_COLUMNS",
    "PEAK_COLUMNS",
    "PEAKLIST_COLUMNS",
]

# The columns of the tidy tables, in order, from the program's column schema (the files
# BASE-frames.csv and BASE-peaks.csv have the same, and may have more after them).
FRAME_COLUMNS = [name for name, kind, unit in _core.columns()["frames"]]
PEAK_COLUMNS = [name for name, kind, unit in _core.columns()["peaks"]]


# ---------------------------------------------------------------------------------------------
# Resonances and special functions


def _integers(values, name):
    """An integer array from integers, or from reals that are whole numbers."""
    array = np.asarray(values)
    if array.dtype.kind in "iub":
        return array.astype(np.int64)
    if array.dtype.kind == "f":
        if not np.all(np.isfinite(array) & (array == np.round(array))):
            raise ValueError(f"{name} must hold whole numbers")
        return array.astype(np.int64)
    raise TypeError(f"{name} must be integers, not {array.dtype}")


def _polarizations(pol):
    """0 (TE) or 1 (TM) from the texts "TE"/"TM" (any case) or the numbers 0/1."""
    array = np.asarray(pol)
    if array.dtype.kind in "USO":
        codes = np.where(array == "TE", 0, np.where(array == "TM", 1, -1))
        other = codes < 0
        if other.any():
            # Texts in other cases: the slower elementwise conversion, only where needed.
            text = np.char.upper(array[other].astype(str))
            codes[other] = np.where(text == "TE", 0, np.where(text == "TM", 1, -1))
        if np.any(codes < 0):
            bad = array[codes < 0].flat[0]
            raise ValueError(f'pol is {bad!r}, but it must be "TE" or "TM" (or 0, 1)')
        return codes.astype(np.int64)
    codes = _integers(array, "pol")
    if np.any((codes != 0) & (codes != 1)):
        raise ValueError(f"pol is {codes[(codes != 0) & (codes != 1)].flat[0]}, but it must be 0 (TE) or 1 (TM)")
    return codes


def _flat(dtype, *arrays):
    """The arrays broadcast against each other, as contiguous flat arrays, and the shape."""
    broadcast = np.broadcast_arrays(*arrays)
    shape = broadcast[0].shape
    return shape, [np.ascontiguousarray(a.reshape(-1), dtype=t) for a, t in zip(broadcast, dtype)]


def resonance(n, l, m, pol, threads=None):
    """Complex resonance positions (size parameters x = 2 pi a n_medium / lambda) of a sphere.

    n: mode number, l: mode order (1..100), m: the sphere's RI relative to the medium, pol: "TE" or
    "TM" (or 0, 1). The arguments broadcast against each other like a ufunc's; the result has the
    broadcast shape. The real part is the resonance size parameter, the imaginary part minus half
    the full linewidth in size parameter. A mode number below 2 or a relative RI of 1 or less gives
    NaN. Accuracy about 1e-12 (the model of velmora's mieres: an asymptotic start refined by Newton's
    method on the exact resonance condition). Large arrays (4096 positions and more) are computed on
    `threads` threads (None: the VELMORA_THREADS environment variable, else every core); the values
    do not depend on the thread count.

    >>> velmora.resonance(100, 1, 1.33, "TE")
    (80.99427702054693-1.678632880759568e-08j)
    """
    shape, (n, l, m, t) = _flat(
        (np.int64, np.int64, np.float64, np.int64),
        _integers(n, "n"), _integers(l, "l"), np.asarray(m, dtype=np.float64), _polarizations(pol),
    )
    result = _core.resonance(n, l, m, t, _threads(threads)).reshape(shape)
    return result[()] if shape == () else result


def _bessel(name, evaluate, n, scaled, return_status):
    if not isinstance(n, Integral) or n < 1:
        raise ValueError(f"{name}: n is {n!r}, but it must be a whole number of orders, at least 1")
    try:
        # The core bounds the orders as velmora-calc does; a count beyond 64 bits is beyond that bound.
        values, nz, ierr = evaluate(min(int(n), 2**63 - 1), 2 if scaled else 1)
    except ValueError as error:
        raise ValueError(f"{name}: {error}") from None
    if np.any(ierr == 3):
        warnings.warn(
            f"{name}: |z| or the highest order is above 32768; those values have reduced accuracy (ierr 3)",
            RuntimeWarning,
            stacklevel=3,
        )
    return (values, nz, ierr) if return_status else values


def besselj(nu, z, n=1, scaled=False, return_status=False):
    """Bessel functions J(nu + k, z), k = 0..n-1, of complex argument z and real order nu >= 0.

    nu and z broadcast against each other; the result has their broadcast shape and a trailing axis
    of the n orders (result[..., k] is J(nu + k, z)). scaled gives J * exp(-|Im z|). Members that
    are not computed (a negative order, a NaN or infinite input, |z| or the order above about 1.07e9,
    an overflow) are NaN; n above 100000 (the bound of velmora-calc) raises ValueError; values for
    |z| or orders above 32768 have reduced accuracy and raise a
    RuntimeWarning. With return_status, also the arrays nz (members set to zero by underflow) and
    ierr (0 normal, 1 input error, 2 overflow, 3 reduced accuracy, 4 too large, 5 no convergence) of
    the broadcast shape.
    """
    shape, (nu, z) = _flat((np.float64, np.complex128), np.asarray(nu, dtype=np.float64),
                           np.asarray(z, dtype=np.complex128))

    def evaluate(count, kode):
        values, nz, ierr = _core.besselj(nu, z, count, kode)
        return values.reshape(shape + (count,)), nz.reshape(shape), ierr.reshape(shape)

    return _bessel("besselj", evaluate, n, scaled, return_status)


def hankel(kind, nu, z, n=1, scaled=False, return_status=False):
    """Hankel functions H(kind)(nu + k, z), k = 0..n-1, kind 1 or 2, of complex z and real nu >= 0.

    As besselj: kind, nu and z broadcast, a trailing axis of n orders, NaN for members not computed,
    a RuntimeWarning for reduced accuracy, return_status for nz and ierr. scaled gives
    H(1) * exp(-iz) or H(2) * exp(iz). z = 0 is an input error (NaN).
    """
    shape, (kind, nu, z) = _flat(
        (np.int64, np.float64, np.complex128),
        _integers(kind, "kind"), np.asarray(nu, dtype=np.float64), np.asarray(z, dtype=np.complex128),
    )

    def evaluate(count, kode):
        values, nz, ierr = _core.hankel(kind, nu, z, count, kode)
        return values.reshape(shape + (count,)), nz.reshape(shape), ierr.reshape(shape)

    return _bessel("hankel", evaluate, n, scaled, return_status)


def _terms(value, name):
    terms = np.atleast_1d(np.asarray(value, dtype=np.float64))
    if terms.ndim != 1 or terms.size == 0:
        raise ValueError(f"{name} must be a number or a sequence of terms")
    return [float(t) for t in terms]


def modes(radius, ri, window, medium=1.0, lmax=3, lambda0=None, peak_model="pole"):
    """The resonances of a sphere in a window of vacuum wavelengths, as a DataFrame: the listing of
    `velmora-calc modes --sphere ... --medium ... --lambda0 ... --peak-model ...`, from the same C++
    function.

    radius: the sphere's radius, in the length unit of the wavelengths. ri: the sphere's absolute RI,
    a number, or terms (m0, m1, ...) of m0 + m1*(v - v0) + m2*(v - v0)**2 + ... with v = 1/wavelength
    the vacuum wavenumber and v0 = 1/lambda0 (lambda0 the reference wavelength, needed with
    dispersion terms; 0 gives v0 = 0). medium: the medium's RI, a number or the coefficients
    (c0, c1, ...) of c0 + c1*v + ... (as the keyword file's medium_ri). window: (lambdamin,
    lambdamax). lmax: mode orders 1..lmax. peak_model: where the peaks are listed, "pole" at the
    resonance positions (emission spectra) or "scattering" at the maxima of the modes' own scattering
    coefficients (elastic-scattering spectra, a little blue of the poles), as the keyword file's
    peak_model.

    Columns: n, l, pol ("TE"/"TM"), wavelength, linewidth (full width, in wavelength), q
    (wavelength/linewidth), resolved (False where the linewidth is below what double precision
    resolves, about 2e-12 in size parameter: linewidth is then an upper bound and q a lower one).
    Sorted by wavelength. Each mode lies where its size parameter 2 pi radius medium(v) v equals
    its peak position at the relative RI of its own wavelength, and its linewidth includes the
    dispersion across the line, also where the dispersion is too strong for an iteration on the
    wavelength. Modes that do not exist (with "scattering" also those without a peak of their own)
    are left out (one whose wavelength cannot be settled with a UserWarning, the rest of the listing
    kept); windows reaching mode numbers above 32000 or spanning more than 20000 mode numbers raise
    ValueError.
    """
    sphere = _terms(ri, "ri")
    if len(sphere) > 1 and lambda0 is None:
        raise ValueError("modes: ri has dispersion terms, but no reference wavelength lambda0")
    lo, hi = (float(w) for w in window)
    if not isinstance(lmax, Integral):
        raise TypeError(f"modes: lmax must be an integer, not {lmax!r}")
    try:
        columns = _core.modes(float(radius), sphere, float(lambda0 or 0.0), _terms(medium, "medium"), lo, hi, int(lmax),
                              str(peak_model))
    except ValueError as error:
        raise ValueError(f"modes: {error}") from None
    table = pd.DataFrame(columns)
    table["pol"] = table["pol"].astype(object)
    return table


# ---------------------------------------------------------------------------------------------
# The analysis


class Results:
    """The results of a run: the tidy tables frames (one row per selected frame) and peaks (one row
    per peak of a frame with a fit).

    frames columns: frame, status (ok, ambiguous, or why the frame has no valid result:
    too_few_peaks, no_assignment, fit_failed, out_of_range), peaks, orders (distinct mode orders
    assigned; NaN without an assignment), radius, m0 .. m3 (the RI relative to the medium; NaN beyond
    the RI function's degree k), their standard deviations *_sd, ri_absolute (the sphere's absolute
    RI at the reference wavelength lambda_ref) and its _sd, radius_m0_corr, rms_residual_nm, margin,
    reason (empty for ok; otherwise words joined by ";": shared_mode, competitor_close,
    residual_high, width_mismatch, many_left_out, few_peaks, no_margin, not_converged, not_finite,
    singular, outside_ranges, too_few_peaks, no_assignment), peaks_left_out (peaks the fit does not
    use) and chi2_reduced (chi^2 per degree of freedom of a fit weighted by the peaks' sigma: near 1
    when those were right; NaN without them). peaks columns:
    frame, peak (from 1 in the frame), wavelength_obs, n, l, pol, wavelength_calc, residual_nm
    (observed - calculated), linewidth_nm, q, flag (empty, outlier, or unassigned for a peak without
    a mode, whose n, l and pol are missing, or outside_table for a peak outside a stored mode
    table's wavelengths, which holds none of its modes). A value not available is NaN.

    ok is a DataFrame of the frames whose status is ok, with the frames table's columns (a copy:
    changing it leaves frames as it is); reasons counts the frames of every status and reason.
    source is the path the results came from (None for peaks analysed in memory), length_unit the
    name of the peak list's length unit (the configuration's length_unit, "nm" by default), which
    the plots show in their labels.
    """

    def __init__(self, frames, peaks, source=None, length_unit="nm"):
        self.frames = frames
        self.peaks = peaks
        self.source = source
        self.length_unit = length_unit

    def frame(self, number):
        """The peaks of one frame."""
        return self.peaks[self.peaks["frame"] == number].reset_index(drop=True)

    @property
    def ok(self):
        """A DataFrame of the frames whose status is ok: the rows of frames with that status, all
        its columns, indexed from 0."""
        return self.frames[self.frames["status"] == "ok"].reset_index(drop=True)

    @property
    def reasons(self):
        """The number of frames of every status and reason (a Series indexed by (status, reason);
        the reason is empty for ok)."""
        reason = self.frames["reason"].fillna("") if "reason" in self.frames else ""
        return self.frames.assign(reason=reason).groupby(["status", "reason"]).size()

    def __repr__(self):
        statuses = self.frames["status"].value_counts().to_dict() if len(self.frames) else {}
        where = f" from {self.source}" if self.source else ""
        return f"<velmora.Results{where}: {len(self.frames)} frames {statuses}, {len(self.peaks)} peaks>"


def _table(columns):
    """A DataFrame of the core's columns, (name, kind, values) in order, the values already of their
    kind's type; texts as Python objects."""
    table = pd.DataFrame({name: values for name, kind, values in columns})
    for name, kind, values in columns:
        if kind == "text":
            table[name] = table[name].astype(object)
    return table


def _results(tables, source, length_unit=None):
    unit = length_unit or tables.get("length_unit") or "nm"
    return Results(_table(tables["frames"]), _table(tables["peaks"]), source, unit)


def _threads(threads):
    if threads is None:
        return 0
    if not isinstance(threads, Integral) or threads < 1:
        raise ValueError(f"threads is {threads!r}, but it must be a whole number, at least 1 (None: every core)")
    # The core refuses more threads than a run takes; a count beyond 64 bits is one of those.
    return min(int(threads), 2**63 - 1)


def _configuration(path):
    """(folder, configuration file) of a run given as a folder or as its configuration file."""
    path = os.fspath(path)
    if os.path.isdir(path):
        return path, ""
    if os.path.isfile(path):
        return os.path.dirname(path) or ".", path
    raise FileNotFoundError(f"{path}: no such folder or configuration file")


def run(path=".", threads=None, write=False, quiet=True):
    """Runs the configuration of a folder (velmora.toml, or the legacy parameters.in and advanced.in
    there) or the configuration file `path`, as the command `velmora run` does, and returns its
    Results.

    threads: the number of threads (None: the VELMORA_THREADS environment variable, else every core;
    the results do not depend on it; more than 4 times the cores, or 1024, raise ValueError). write:
    also write the results files and, with mode_table
    "store" (jsw 1 in the legacy files), the stored mode table, as the command does; without it
    nothing is written. quiet: no console text; otherwise the command's notices and per-frame lines
    go to sys.stdout. Settings the run cannot
    work with raise ValueError with the command's message (with write, also files that would
    overwrite the run's inputs and results another run is writing); Ctrl-C ends the run between frames
    and during the table build, which then stores nothing.
    """
    folder, config = _configuration(path)
    tables = _core.run(folder, config, _threads(threads), bool(write), bool(quiet))
    return _results(tables, os.fspath(path))


LiveFrame = collections.namedtuple("LiveFrame", ["frame", "peaks"])
LiveFrame.__doc__ = """A frame of a live run as follow() yields it: frame, its row of the frames table (a pandas
Series of FRAME_COLUMNS), and peaks, its rows of the peaks table (a DataFrame of PEAK_COLUMNS)."""


def follow(path=".", threads=None, write=False, quiet=True, quiet_time=2.0, poll_interval=None, until=None):
    """A live run of the configuration of a folder (or of the configuration file `path`), as the
    command `velmora run DIR --follow` makes it, in this process: yields a LiveFrame for each frame
    as soon as it is complete and analysed, in frame order, so that a notebook can plot the radius
    while the experiment runs.

    The peak list is read as the experiment appends to it; a frame is complete once a line of a later
    frame arrives, or once the file has not grown for quiet_time seconds (and holds no half-written
    line). The mode table is built for the configuration's mode-table wavelength range
    (mode_table_wavelength_min and _max), which a live run needs. poll_interval: look at the file
    every that many seconds instead of waiting for the kernel's notice (files on network file
    systems); None: inotify. until: end after this frame (None: the configuration's last frame, or
    never). threads, write and quiet as for run(): with write the results files are written as the
    command writes them. A frame whose status is not ok is yielded like any other. Ctrl-C, or
    leaving the loop, ends the run with the results files on a frame boundary; a peak list that is
    replaced or truncated, or a line of a frame already analysed, raises ValueError.
    """
    folder, config = _configuration(path)
    def seconds(value, name):
        if not isinstance(value, Real) or isinstance(value, bool) or not 0 < value <= 86400:
            raise ValueError(f"velmora.follow: {name} is {value!r}, but it must be a number of seconds "
                             "above 0 (at most a day)")
        return float(value)

    quiet_time = seconds(quiet_time, "quiet_time")
    poll = 0.0 if poll_interval is None else seconds(poll_interval, "poll_interval")
    if until is not None and (not isinstance(until, Integral) or until < 1):
        raise ValueError(f"velmora.follow: until is {until!r}, but it must be a frame number, at least 1 "
                         "(None: no end)")
    live = _core.LiveRun(folder, config, _threads(threads), bool(write), bool(quiet), quiet_time, poll,
                         0 if until is None else int(until))
    try:
        while not live.ended():
            # Short waits in the core, so that Ctrl-C reaches Python between them.
            results = _results(live.next(0.2), os.fspath(path))
            for index in range(len(results.frames)):
                row = results.frames.iloc[index]
                yield LiveFrame(row, results.frame(row["frame"]))
        live.finish()
    finally:
        live.finish()


def _setting(name, value):
    """A keyword setting as the core takes it: bool, int, float, str, or a list of floats."""
    if isinstance(value, (bool, np.bool_)):
        return bool(value)
    if isinstance(value, Integral):
        # Beyond 64 bits an integer can only be a real key's value.
        return int(value) if -2**63 <= value < 2**63 else float(value)
    if isinstance(value, Real):
        return float(value)
    if isinstance(value, (str, os.PathLike)):
        return os.fspath(value)
    try:
        return [float(v) for v in np.asarray(value, dtype=np.float64).reshape(-1)]
    except (TypeError, ValueError):
        raise ValueError(f"velmora.analyse: {name} is {value!r}, which is not a setting's value") from None


def _peakcolumns(peaks):
    """frame, wavelength, (or None) the modes and the columns of the line-shape fits (sigma, fwhm,
    fwhm_sigma, instrument_fwhm: those there) of peaks given as a DataFrame, a mapping, or a sequence
    of arrays (frame, wavelength[, n, l, pol])."""
    if isinstance(peaks, pd.DataFrame) or isinstance(peaks, dict):
        get = (lambda name: peaks[name]) if isinstance(peaks, dict) else (lambda name: peaks[name].to_numpy())
        missing = [name for name in ("frame", "wavelength") if name not in peaks]
        if missing:
            raise ValueError(f"velmora.analyse: the peaks have no column {missing[0]!r}")
        frame, wavelength = get("frame"), get("wavelength")
        modes = [get(name) for name in ("n", "l", "pol") if name in peaks]
        if 0 < len(modes) < 3:
            raise ValueError("velmora.analyse: the peaks' modes need all three columns n, l and pol")
        measured = {name: get(name) for name in ("sigma", "fwhm", "fwhm_sigma", "instrument_fwhm") if name in peaks}
    else:
        columns = list(peaks) if not isinstance(peaks, np.ndarray) else list(np.asarray(peaks).T)
        if len(columns) not in (2, 5):
            raise ValueError("velmora.analyse: peaks must be frame, wavelength[, n, l, pol]")
        frame, wavelength, modes = columns[0], columns[1], columns[2:]
        measured = {}
    frame = np.trunc(np.asarray(frame, dtype=np.float64))
    if np.any(~np.isfinite(frame)):
        raise ValueError("velmora.analyse: the frame numbers must be finite")
    known = None
    if modes:
        known = np.stack([_integers(modes[0], "n"), _integers(modes[1], "l"), _polarizations(modes[2])], axis=1)
    measured = {name: np.ascontiguousarray(np.asarray(values, dtype=np.float64)) for name, values in measured.items()}
    return (np.ascontiguousarray(frame, dtype=np.int64),
            np.ascontiguousarray(np.asarray(wavelength, dtype=np.float64)), known, measured)


def analyse(peaks, threads=None, quiet=True, **settings):
    """Analyses peaks in memory with the settings as keyword arguments, and returns the Results.

    peaks: a DataFrame (or a mapping) with the columns frame and wavelength, optionally n, l and
    pol (the modes, given: used when known_assignments is true, the default when they are there)
    and optionally sigma (each wavelength's standard deviation, as velmora.find_peaks gives it: the
    fit then weighs every peak by its inverse variance, and the frames table has chi2_reduced) with
    fwhm, fwhm_sigma and instrument_fwhm (the widths then judge the modes, as in a run), or a
    sequence of arrays (frame, wavelength[, n, l, pol]). The frame number is the integer part of
    the value.

    settings: the keys of the keyword file velmora.toml, by name, with its types (numbers, true or
    false, texts for the choices), defaults and checks; velmora.keywords() lists them. Required, as
    in the file: radius_min, radius_max, radius_step, ri_min, ri_max, ri_step (the search grid; the
    sphere's absolute RI), mode_order_min, mode_order_max, ri_degree, reference_vacuum_wavelength
    (a vacuum wavelength, like the peaks'; the older reference_wavelength in its place is read on
    the medium's scale, v0 = 1/value, and warns with a UserWarning naming the newer key) and
    medium_ri (a number or the polynomial's coefficients); dispersion_min, dispersion_max and
    dispersion_step unless ri_degree is 0; each step may be "auto" (chosen so that the grid fits
    the particle, as in the file). Optional: first_frame, last_frame, frame_step (default
    every frame), length_unit (the name the plots' labels show, "nm" by default), ri_form,
    peak_model ("pole" or "scattering": where the spectra show a mode's peak), reduced_search (with
    reduced_radius_halfwidth, reduced_ri_halfwidth),
    known_assignments, grid_only, mode_table ("load" reads mode_table_file, with
    mode_table_wavelength_min and _max). The keys of [files] (peak_list, results) and [spectra] are
    not taken: the peaks are the first argument (velmora.find_peaks finds them in spectra), and
    nothing is written. A name that is not a key,
    and settings the analysis cannot work with, raise ValueError with the program's message.
    """
    frame, wavelength, known, measured = _peakcolumns(peaks)
    values = {name: _setting(name, value) for name, value in settings.items()}
    if known is not None and "known_assignments" not in values:
        values["known_assignments"] = True
    if values.get("known_assignments") is True and known is None:
        raise ValueError("velmora.analyse: known_assignments is true, but the peaks carry no modes (n, l, pol)")
    tables = _core.analyse(frame, wavelength, known, measured, values, _threads(threads), bool(quiet))
    return _results(tables, None)


def keywords():
    """The keys of the keyword file velmora.toml, which velmora.analyse takes as keyword arguments
    (except those of [files]), as a DataFrame: name, section, kind (the value it takes), need
    (required, optional, or when it is required) and comment (the file's comment on its group of
    keys)."""
    return pd.DataFrame(_core.keywordnames(), columns=["name", "section", "kind", "need", "comment"])


# ---------------------------------------------------------------------------------------------
# Reading the files of a command-line run


def _resultsbase(path):
    """The base name of the results files a path names and the length unit of their run: a folder
    or a configuration file (its configuration's base name and unit), one of the results files, or
    the base name itself (the unit of the configuration in its folder that writes them, else
    "nm")."""
    path = os.fspath(path)
    if os.path.isdir(path):
        return _core.resultsbase(path, "")
    if os.path.isfile(path) and (path.endswith(".toml") or path.endswith(".in")):
        return _core.resultsbase(os.path.dirname(path) or ".", path)
    base = path
    for ending in ("-frames.csv", "-peaks.csv", "-IndexAndRadius.txt", ".txt"):
        if path.endswith(ending) and os.path.isfile(path):
            base = path[: -len(ending)]
            break
    try:
        written, unit = _core.resultsbase(os.path.dirname(base) or ".", "")
    except (OSError, ValueError):
        return base, "nm"
    same = os.path.abspath(written) == os.path.abspath(base)
    return base, unit if same else "nm"


def read_results(path):
    """Reads the results of a command-line run into Results: the tidy tables BASE-frames.csv and
    BASE-peaks.csv, or, where those are missing, the legacy files BASE.txt (and the columns that
    can be derived from it; the others are NaN). path: the run's folder, its configuration file, a
    results file, or the base name. The length unit is the configuration's that writes them (in the
    folder, for a results file or base name), else "nm". A last row or frame block that a killed
    run left cut off is left out, with a warning, and so is a frame whose records disagree across
    the four files (its rows in BASE-peaks.csv not the peaks its row in BASE-frames.csv counts: a
    run killed between the files of a frame)."""
    base, unit = _resultsbase(path)
    frames, peaks = base + "-frames.csv", base + "-peaks.csv"
    if os.path.isfile(frames):
        return _results(_core.readtables(frames, peaks, base + ".txt", base + "-IndexAndRadius.txt"), base, unit)
    legacy = base + ".txt"
    if not os.path.isfile(legacy):
        raise FileNotFoundError(f"{base}: neither {os.path.basename(frames)} nor {os.path.basename(legacy)} is there")
    return _results(_core.readlegacy(legacy), base, unit)


# ---------------------------------------------------------------------------------------------
# Spectra and their peaks

# The columns of a CSV peak list as velmora peaks writes it, and of find_peaks' DataFrame.
PEAKLIST_COLUMNS = ["frame", "wavelength", "sigma", "fwhm", "fwhm_sigma", "amplitude", "snr", "instrument_fwhm"]

Spectra = collections.namedtuple("Spectra", ["wavelength", "intensity", "frame"])
Spectra.__doc__ = """Spectra as read_spectra returns them: wavelength (pixels, or frames x pixels when the
frames have axes of their own), intensity (frames x pixels; NaN where a frame has fewer pixels, and
for NaN pixels) and frame (the frame numbers, increasing). find_peaks(*spectra) finds their peaks."""


def read_spectra(path, wavelength="/wavelength", intensity="/intensity", frame="/frame"):
    """Reads spectra as velmora peaks does, and returns Spectra (wavelength, intensity, frame).

    path: a text matrix (the vacuum wavelength in the first column, one frame per further column;
    tabs, commas or blanks; an optional header row whose first cell is text gives the frame numbers),
    a folder of two-column files (wavelength, intensity), one per frame, the frame number the last run
    of digits in the file's name, or an HDF5 file with the datasets named by wavelength (pixels),
    intensity (frames x pixels) and, when the file holds it, frame (None: frames 1, 2, ...).
    Wavelengths increasing or decreasing, NaN intensities kept (find_peaks leaves them out). A file
    velmora cannot read raises ValueError with the command's message (file, line or dataset, column).
    """
    columns = _core.read_spectra(os.fspath(path), wavelength, intensity, frame or "")
    return Spectra(columns["wavelength"], columns["intensity"], columns["frame"])


def _positive(value, name, least=0.0, strict=True):
    if not isinstance(value, Real) or isinstance(value, bool) or not math.isfinite(value) \
            or value < least or (strict and value == least):
        raise ValueError(f"find_peaks: {name} is {value!r}, but it must be a number "
                         f"{'above' if strict else 'of at least'} {least:g}")
    return float(value)


def find_peaks(wavelength, intensity, frame=None, instrument_fwhm=None, min_snr=5.0, min_separation=3.0,
               baseline_width=100, window=None, threads=None):
    """The peaks of one spectrum or of several, found and fitted by the C++ code of velmora peaks, as a
    DataFrame with the columns of the CSV peak list: frame, wavelength (the fitted centre), sigma (its
    standard deviation), fwhm (of the fitted Voigt profile) and fwhm_sigma, amplitude (height above
    the baseline), snr (amplitude over the noise's standard deviation) and instrument_fwhm (the FWHM
    of the profile's Gaussian part, given or fitted).

    wavelength: the pixels' vacuum wavelengths (increasing or decreasing, not necessarily evenly
    spaced), one axis for all spectra or one row per spectrum; intensity: one spectrum (frame 1) or
    spectra x pixels. A pixel whose wavelength or intensity is NaN is left out. frame: the frame
    numbers (default 1, 2, ...). find_peaks(*read_spectra(path)) is the command's list.

    instrument_fwhm: the FWHM of the Gaussian instrument function, in the wavelengths' unit (None:
    fitted for each peak). min_snr: the least prominence and fitted height, in noise standard
    deviations (5). min_separation: the least distance between two maxima, in pixels (3).
    baseline_width: the half width of the baseline's peak clipping, in pixels (100). window: (min,
    max) wavelengths analysed (None: all). threads: None for VELMORA_THREADS, else every core; the
    peaks do not depend on it.
    """
    intensity = np.asarray(intensity, dtype=np.float64)
    if intensity.ndim not in (1, 2):
        raise ValueError("find_peaks: intensity must be one spectrum or spectra x pixels")
    spectra = np.ascontiguousarray(np.atleast_2d(intensity))
    axes = np.ascontiguousarray(np.atleast_2d(np.asarray(wavelength, dtype=np.float64)))
    if axes.ndim != 2 or axes.shape[1] != spectra.shape[1] or axes.shape[0] not in (1, spectra.shape[0]):
        raise ValueError(f"find_peaks: the wavelengths, of shape {np.shape(wavelength)}, do not fit the "
                         f"intensities, of shape {intensity.shape}")
    if frame is None:
        frames = np.arange(1, spectra.shape[0] + 1, dtype=np.int64)
    else:
        frames = np.atleast_1d(_integers(frame, "frame"))
        if frames.shape != (spectra.shape[0],):
            raise ValueError("find_peaks: frame must hold one number per spectrum")
    lo, hi = (0.0, math.inf) if window is None else (float(window[0]), float(window[1]))
    if not lo < hi:
        raise ValueError(f"find_peaks: window is {window!r}, but it must be (min, max) with min below max")
    if not isinstance(baseline_width, Integral) or baseline_width < 1:
        raise ValueError(f"find_peaks: baseline_width is {baseline_width!r}, but it must be a whole number of "
                         "pixels, at least 1")
    columns = _core.find_peaks(
        axes, spectra, np.ascontiguousarray(frames, dtype=np.int64),
        0.0 if instrument_fwhm is None else _positive(instrument_fwhm, "instrument_fwhm"),
        _positive(min_snr, "min_snr"), _positive(min_separation, "min_separation", 1.0, strict=False),
        int(baseline_width), lo, hi, _threads(threads))
    table = pd.DataFrame(columns)[PEAKLIST_COLUMNS]
    table["frame"] = table["frame"].astype(np.int64)
    return table
