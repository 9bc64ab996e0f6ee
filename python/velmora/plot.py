"""Plots of velmora results (matplotlib). Each function takes ax=None (new axes in a new figure)
or the axes to draw in, and returns the axes it drew in. The axes carry their units (the results'
length_unit, "nm" by default), the absolute RI the reference wavelength it is given at, and the
frame axis whole numbers; no axis hides an offset.

    summary(results)            radius, absolute RI and rms residual over the frames
    residuals(results, frame)   each peak's residual at its wavelength, with its mode, and the band
                                of +-sigma of the fit
    spectrum(results_or_spectra, frame)   a frame's spectrum, its baseline and fitted peaks, and
                                after a run each peak's mode

From a shell, for a run's results (a folder, a configuration file, a results file or base name):

    python3 -m velmora.plot RESULTS_PATH      writes BASE-summary.png beside the results, titled
                                              by the run's folder
    python3 -m velmora.plot --follow DIR      the summary of a run still writing its results, redrawn
                                              as they grow: in a window, or (headless) BASE-summary.png
"""

import os
import sys

import numpy as np

__all__ = ["summary", "residuals", "spectrum", "follow", "main"]

_OK = "ok"


def _pyplot():
    import matplotlib.pyplot as plt

    return plt


def _unit(results):
    return getattr(results, "length_unit", None) or "nm"


def _ri_label(frames, unit):
    """The absolute RI's axis label with the reference wavelength it is given at: one wavelength for
    every frame, or the range of the frames' own (a reference taken from each frame's peaks)."""
    if "lambda_ref" not in frames:
        return "absolute RI"
    reference = frames["lambda_ref"].to_numpy(dtype=float)
    reference = reference[np.isfinite(reference)]
    if reference.size == 0:
        return "absolute RI"
    low, high = reference.min(), reference.max()
    if high - low <= 1e-9 * high:
        return f"absolute RI at λ_ref = {high:.6g} {unit}"
    return f"absolute RI at each frame's λ_ref ({low:.5g}–{high:.5g} {unit})"


def _plain_axes(ax, frames_axis=True):
    """Tick labels that show the values themselves (no offset added at the axis' end) and, on a
    frame axis, whole numbers only."""
    from matplotlib.ticker import MaxNLocator

    ax.ticklabel_format(axis="y", useOffset=False)
    if frames_axis:
        ax.xaxis.set_major_locator(MaxNLocator(integer=True))


def _folder_name(source):
    """The name of the run's folder, from the path the results came from: the folder itself, or
    the folder of a configuration file or of the results' base name."""
    path = os.path.abspath(os.fspath(source))
    folder = path if os.path.isdir(path) else os.path.dirname(path)
    return os.path.basename(folder) or folder


def _why(frames):
    """Each frame's status with its reasons, as the legend names them: "ambiguous: shared_mode"."""
    reasons = frames["reason"] if "reason" in frames else [""] * len(frames)
    return [status if not isinstance(reason, str) or not reason else f"{status}: {reason}"
            for status, reason in zip(frames["status"], reasons)]


def _mark_failed(ax, frames):
    """Frames whose status is not ok: a red band at each, one legend entry per status and reasons."""
    failed = frames[frames["status"] != _OK]
    why = _why(failed)
    labelled = set()
    for frame, label in zip(failed["frame"], why):
        count = why.count(label)
        shown = None if label in labelled else f"{label} ({count})"
        labelled.add(label)
        ax.axvspan(frame - 0.4, frame + 0.4, color="tab:red", alpha=0.15, lw=0, label=shown)


def _panel(ax, frames, column, sd, ylabel):
    good = frames["status"] == _OK
    x = frames["frame"].to_numpy()
    y = frames[column].to_numpy(dtype=float)
    err = frames[sd].to_numpy(dtype=float) if sd else None
    yerr = None if err is None or np.all(np.isnan(err)) else np.nan_to_num(err)
    ax.errorbar(x[good], y[good], yerr=None if yerr is None else yerr[good], fmt="o", ms=3.5,
                color="tab:blue", ecolor="tab:blue", elinewidth=1, capsize=2, label="ok")
    if np.isfinite(y[~good]).any():
        ax.errorbar(x[~good], y[~good], yerr=None if yerr is None else yerr[~good], fmt="o", ms=4.5,
                    mfc="none", color="tab:red", elinewidth=1, capsize=2, label="not ok (has values)")
    _mark_failed(ax, frames)
    ax.set_ylabel(ylabel)
    _plain_axes(ax)
    ax.grid(True, alpha=0.3)


def summary(results, ax=None, filename=None):
    """Radius and absolute RI (with their standard deviations as error bars, where known) and the
    rms residual over the frames; frames whose status is not ok are marked in red. The radius and
    the residual are labelled with the length unit, the absolute RI with the reference wavelength
    lambda_ref it is given at; the panels are titled by the run's folder.

    ax: None for a new figure of three panels, a sequence of three axes to draw the three panels
    in, or one axes (radius on it, absolute RI on a twin axis at the right; the rms residual is
    then left out). Returns the axes drawn in (an array of three, or (ax, twin)). filename: also
    save the figure there (a PNG or any format matplotlib writes).
    """
    frames = results.frames
    unit = _unit(results)
    ri_label = _ri_label(frames, unit)
    if ax is None:
        plt = _pyplot()
        figure, ax = plt.subplots(3, 1, sharex=True, figsize=(7, 7.5), constrained_layout=True)
    if np.ndim(ax) == 0:
        twin = ax.twinx()
        good = frames["status"] == _OK
        ax.plot(frames["frame"][good], frames["radius"][good], "o", ms=3.5, color="tab:blue", label="radius")
        twin.plot(frames["frame"][good], frames["ri_absolute"][good], "s", ms=3, color="tab:green",
                  label="absolute RI")
        _mark_failed(ax, frames)
        ax.set_xlabel("frame")
        ax.set_ylabel(f"radius ({unit})", color="tab:blue")
        twin.set_ylabel(ri_label, color="tab:green")
        _plain_axes(ax)
        _plain_axes(twin)
        drawn = (ax, twin)
    else:
        axes = np.asarray(ax).reshape(-1)
        if axes.size != 3:
            raise ValueError("summary: ax must be None, one axes, or three axes")
        _panel(axes[0], frames, "radius", "radius_sd", f"radius ({unit})")
        _panel(axes[1], frames, "ri_absolute", "ri_absolute_sd", ri_label)
        _panel(axes[2], frames, "rms_residual_nm", None, f"rms residual ({unit})")
        axes[2].set_xlabel("frame")
        handles, labels = axes[0].get_legend_handles_labels()
        axes[0].legend(handles, labels, loc="best", fontsize="small")
        counts = frames["status"].value_counts()
        title = f"{len(frames)} frames, {counts.get(_OK, 0)} ok"
        if results.source:
            title = f"{_folder_name(results.source)}: {title}"
        axes[0].set_title(title)
        drawn = axes
    if filename is not None:
        first = drawn[0]
        first.figure.savefig(filename, dpi=120)
    return drawn


def _sigma(peaks, row):
    """The fit's residual standard deviation in wavelength, sqrt(sum r^2 / (N - K)) over the fitted
    peaks, K the fitted parameters (the radius and the RI terms); NaN when N <= K."""
    residual = peaks["residual_nm"].to_numpy(dtype=float)
    terms = [] if row is None else [f"m{i}" for i in range(4) if f"m{i}" in row]
    parameters = 1 + int(np.isfinite(row[terms].to_numpy(dtype=float)).sum()) if terms else 1
    residual = residual[np.isfinite(residual)]
    if residual.size <= parameters:
        return np.nan
    return float(np.sqrt(np.sum(residual**2) / (residual.size - parameters)))


def _place_labels(ax, points, labels):
    """Mode labels beside their peaks, peaks taken in wavelength order: each at the first place,
    within the axes, where it overlaps no label placed before it; tried are the places away from
    the zero line (above a peak with a positive residual, below one with a negative residual), a
    line further out at a time, then the same on the other side of the peak, and where none is free
    inside, the first free one further out on the peak's side, the axes widened to show it. A label
    moved out is tied to its peak by a thin line. The labels take no part in the figure's layout, so that they
    stay where they were placed."""
    from matplotlib.text import Text

    def annotate(label, point, side, level):
        """The label `level` lines out on `side` (1 above, -1 below) and its own box, without its
        leader line (the annotation's box places it first)."""
        leader = dict(arrowstyle="-", color="0.6", lw=0.5, shrinkA=0, shrinkB=2) if level else None
        text = ax.annotate(label, point, textcoords="offset points", xytext=(0, side * (4 + 9 * level)),
                           ha="center", va="bottom" if side > 0 else "top", fontsize="x-small",
                           annotation_clip=False, arrowprops=leader)
        text.set_in_layout(False)
        text.get_window_extent()
        return text, Text.get_window_extent(text).expanded(1.05, 1.1)

    ax.figure.canvas.draw()
    inside = ax.get_window_extent()
    placed, texts = [], []
    for point, label in sorted(zip(points, labels), key=lambda item: item[0][0]):
        away = 1 if point[1] >= 0 else -1
        chosen = None
        for side, level in [(side, level) for side in (away, -away) for level in range(12)]:
            text, box = annotate(label, point, side, level)
            if box.y0 >= inside.y0 and box.y1 <= inside.y1 and not any(box.overlaps(b) for b in placed):
                chosen = (text, box)
                break
            text.remove()
        # No free place inside the axes: the first free one further out on the peak's side, the axes
        # then widened to show it.
        for level in range(12, 200):
            if chosen:
                break
            text, box = annotate(label, point, away, level)
            if not any(box.overlaps(b) for b in placed):
                chosen = (text, box)
            else:
                text.remove()
        text, box = chosen or annotate(label, point, away, 0)
        texts.append(text)
        placed.append(box)
    # Room in the axes for the labels placed beyond them.
    if placed:
        low, high = ax.get_ylim()
        top, bottom = max(b.y1 for b in placed), min(b.y0 for b in placed)
        scale = (high - low) / inside.height
        if top > inside.y1 or bottom < inside.y0:
            ax.set_ylim(low - max(0, inside.y0 - bottom + 4) * scale, high + max(0, top - inside.y1 + 4) * scale)
    return texts


def residuals(results, frame, ax=None, filename=None):
    """The peaks of one frame: each peak's residual (observed - calculated wavelength) at its
    observed wavelength, marked by polarization and labelled with its mode (polarization, mode
    number n, mode order l; labels of close peaks are moved apart so that none overlaps another),
    with the band of +-sigma, the fit's residual standard deviation. Axes in the results' length
    unit. Returns the axes; filename: also save the figure there."""
    peaks = results.peaks[results.peaks["frame"] == frame]
    unit = _unit(results)
    if ax is None:
        plt = _pyplot()
        figure, ax = plt.subplots(figsize=(8, 4.5), constrained_layout=True)
    row = results.frames[results.frames["frame"] == frame]
    labelled = []
    if peaks.empty:
        status = row["status"].iloc[0] if len(row) else "not in the results"
        ax.text(0.5, 0.5, f"frame {frame}: no peaks with a fit ({status})", ha="center", va="center",
                transform=ax.transAxes)
    else:
        x = peaks["wavelength_obs"].to_numpy(dtype=float)
        y = peaks["residual_nm"].to_numpy(dtype=float)
        flags = peaks["flag"].fillna("").to_numpy() if "flag" in peaks else np.full(len(peaks), "")
        fitted = flags == ""
        sigma = _sigma(peaks[fitted], row.iloc[0] if len(row) else None)
        if np.isfinite(sigma):
            ax.axhspan(-sigma, sigma, color="tab:blue", alpha=0.12, lw=0,
                       label=f"±σ of the fit,\nσ = {sigma:.2g} {unit}")
        ax.axhline(0, color="0.5", lw=0.8)
        ax.vlines(x, 0, y, color="0.6", lw=0.8)
        for pol, marker, colour in (("TE", "o", "tab:blue"), ("TM", "s", "tab:orange")):
            chosen = ((peaks["pol"] == pol).to_numpy()) & fitted
            if chosen.any():
                ax.plot(x[chosen], y[chosen], marker, color=colour, ms=5, ls="none", label=pol)
        # Peaks the fit left out: an outlier at its residual, a peak without a mode on the axis.
        for flag, marker in (("outlier", "x"), ("unassigned", "|"), ("outside_table", "|")):
            chosen = flags == flag
            if chosen.any():
                ax.plot(x[chosen], np.nan_to_num(y[chosen]), marker, color="tab:red", ms=7, ls="none",
                        label=f"{flag} (left out)")
        # Beside the axes, where it hides no label.
        ax.legend(loc="upper left", bbox_to_anchor=(1.01, 1), fontsize="small", borderaxespad=0)
        ax.margins(y=0.35)
        _plain_axes(ax, frames_axis=False)
        ax.ticklabel_format(axis="x", useOffset=False)
        labelled = [((xi, yi), _modelabel(pol, n, l))
                    for xi, yi, pol, n, l, flag in zip(x, y, peaks["pol"], peaks["n"], peaks["l"], flags)
                    if flag not in ("unassigned", "outside_table")]
    title = f"frame {frame}"
    if len(row) and np.isfinite(row["radius"].iloc[0]):
        title += (f": radius {row['radius'].iloc[0]:.6g} {unit}, "
                  f"rms residual {row['rms_residual_nm'].iloc[0]:.3g} {unit}")
    if len(row) and row["status"].iloc[0] != _OK:
        title += f" ({_why(row)[0]})"
    ax.set_title(title)
    ax.set_xlabel(f"observed wavelength ({unit})")
    ax.set_ylabel(f"residual, observed − calculated ({unit})")
    ax.grid(True, alpha=0.3)
    # Last, once the axes have their final size.
    if labelled:
        _place_labels(ax, [point for point, _ in labelled], [label for _, label in labelled])
    if filename is not None:
        ax.figure.savefig(filename, dpi=120)
    return ax


def _stamp(base):
    """What shows that a run's results have grown: the size and time of its frames table (or of its
    main legacy file), None while neither is there."""
    for name in (base + "-frames.csv", base + ".txt"):
        try:
            status = os.stat(name)
        except OSError:
            continue
        return name, status.st_size, status.st_mtime_ns
    return None


def _headless():
    """Whether no window can be shown: no display, or a backend that only writes files."""
    import matplotlib

    if not (os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")):
        return True
    return matplotlib.get_backend().lower() in ("agg", "pdf", "ps", "svg", "pgf", "cairo", "template")


def follow(path, interval=1.0, filename=None, window=None, stop=None):
    """Watches the results files that a run (velmora run --follow, or any run) writes, and redraws
    the summary plot of every frame so far whenever they grow: in a window, or, headless, by
    rewriting the PNG `filename` (default BASE-summary.png beside the results; each version
    replaces the last one whole). path: the run's folder, its configuration file, a results file
    or the base name. The files are looked at every `interval` seconds; the results need not exist
    yet. window: True, False, or None to show one wherever a display is. stop: a function called
    after each look that ends the watch by returning true (a closed window ends it too). Returns
    the number of times the plot was drawn; Ctrl-C ends the watch."""
    import warnings

    import velmora

    plt = _pyplot()
    base, _ = velmora._resultsbase(path)
    show = not _headless() if window is None else bool(window)
    target = filename or f"{base}-summary.png"
    figure = None
    drawn, last = 0, None
    while True:
        stamp = _stamp(base)
        if stamp is not None and stamp != last:
            with warnings.catch_warnings():
                # The last row of a run in progress may be half written: it is left out until whole.
                warnings.simplefilter("ignore")
                try:
                    results = velmora.read_results(base)
                except (OSError, ValueError):
                    results = None
            if results is not None and len(results.frames):
                last = stamp
                if figure is None:
                    figure = plt.figure(figsize=(7, 7.5), constrained_layout=True)
                figure.clf()
                summary(results, ax=figure.subplots(3, 1, sharex=True))
                if show:
                    figure.canvas.draw_idle()
                else:
                    partial = f"{target}.part{os.getpid()}"
                    figure.savefig(partial, dpi=120, format="png")
                    os.replace(partial, target)
                drawn += 1
        if stop is not None and stop():
            break
        if show:
            if figure is not None and not plt.fignum_exists(figure.number):
                break
            plt.pause(interval)
        else:
            import time

            time.sleep(interval)
    if figure is not None:
        plt.close(figure)
    return drawn


def _modelabel(pol, n, l):
    """A peak's mode as the plots label it: polarization, mode number, mode order ("TE45,1")."""
    return f"{pol}{int(n)},{int(l)}"


def _frame_spectrum(spectra, frame):
    """The wavelengths and intensities of one frame of Spectra (or of the spectra at a path)."""
    import velmora

    if not isinstance(spectra, velmora.Spectra):
        spectra = velmora.read_spectra(spectra)
    frames = list(np.asarray(spectra.frame))
    if frame not in frames:
        raise ValueError(f"spectrum: frame {frame} is not among the spectra's frames "
                         f"({frames[0]} .. {frames[-1]})" if frames else "spectrum: the spectra hold no frame")
    row = frames.index(frame)
    wavelength = np.asarray(spectra.wavelength, dtype=float)
    wavelength = wavelength[row] if wavelength.ndim == 2 else wavelength
    return wavelength, np.asarray(spectra.intensity, dtype=float)[row]


def spectrum(results_or_spectra, frame, ax=None, spectra=None, peaks=None, unit="nm", intensity_unit=None,
             filename=None, **peak_options):
    """One frame's spectrum, its baseline, its fitted peaks and, after a run, each peak's mode.

    results_or_spectra: the spectra (velmora.Spectra, as read_spectra returns them, or the path of a
    spectra file or folder), or the Results of a run on their peaks; with Results, spectra= gives the
    spectra. The baseline is velmora peaks' (clipped lower envelope); the peaks are those
    velmora.find_peaks fits (peak_options: its options, instrument_fwhm, min_snr, min_separation,
    baseline_width, window), or the DataFrame peaks= of the peak list's columns: each drawn at its
    fitted centre from the baseline up to its amplitude, with its FWHM as a bar at half height. With
    Results, each peak of the frame is labelled with its assigned mode ("TE45,1": polarization, mode
    number, mode order; "?" for a peak without a mode, outliers in red), at the fitted peak nearest
    its wavelength; labels of peaks that lie close are stacked so that none covers another.

    unit: the length unit of the wavelengths, shown on the axis (default nm); intensity_unit that of
    the intensities (default none shown). Returns the axes; filename: also save the figure there.
    """
    import velmora

    results = results_or_spectra if isinstance(results_or_spectra, velmora.Results) else None
    if results is not None:
        if spectra is None:
            raise ValueError("spectrum: with Results, give the spectra too (spectra=read_spectra(path) or a path)")
    else:
        spectra = results_or_spectra
    wavelength, intensity = _frame_spectrum(spectra, frame)
    options = dict(peak_options)
    window = options.get("window")
    lo, hi = (0.0, np.inf) if window is None else (float(window[0]), float(window[1]))
    pixels = velmora._core.baseline(np.ascontiguousarray(wavelength), np.ascontiguousarray(intensity),
                                    int(options.get("baseline_width", 100)), lo, hi)
    if peaks is None:
        peaks = velmora.find_peaks(wavelength, intensity, **options)
    elif "frame" in peaks:
        peaks = peaks[peaks["frame"] == frame]
    if ax is None:
        plt = _pyplot()
        figure, ax = plt.subplots(figsize=(9, 4.5), constrained_layout=True)

    x, base = pixels["wavelength"], pixels["baseline"]
    ax.plot(x, pixels["intensity"], color="0.35", lw=0.8, label="spectrum")
    if len(x):
        ax.plot(x, base, color="tab:green", lw=1, ls="--", label="baseline")
    centres = peaks["wavelength"].to_numpy(dtype=float)
    floor = np.interp(centres, x, base) if len(x) else np.zeros_like(centres)
    tops = floor + peaks["amplitude"].to_numpy(dtype=float)
    half = floor + peaks["amplitude"].to_numpy(dtype=float) / 2
    widths = peaks["fwhm"].to_numpy(dtype=float)
    if len(centres):
        ax.vlines(centres, floor, tops, color="tab:blue", lw=1, label="fitted peaks")
        ax.hlines(half, centres - widths / 2, centres + widths / 2, color="tab:blue", lw=1)
        ax.plot(centres, tops, "v", color="tab:blue", ms=4)

    title = f"frame {frame}: {len(centres)} peaks"
    ax.set_xlabel(f"wavelength ({unit})")
    ax.set_ylabel("intensity" + (f" ({intensity_unit})" if intensity_unit else ""))
    ax.grid(True, alpha=0.3)
    # The legend beside the axes, where the labels above the peaks cannot meet it.
    ax.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize="small")
    if results is not None:
        row = results.frames[results.frames["frame"] == frame]
        if len(row) and np.isfinite(row["radius"].iloc[0]):
            title += f", radius {row['radius'].iloc[0]:.6g} {unit}"
        if len(row):
            title += f" ({_why(row)[0]})"
    ax.set_title(title)
    if results is not None:
        assigned = results.peaks[results.peaks["frame"] == frame]
        anchors, texts, colours = [], [], []
        for _, row in assigned.iterrows():
            observed = float(row["wavelength_obs"])
            flag = row["flag"] if isinstance(row.get("flag"), str) else ""
            top = None
            if len(centres):
                nearest = int(np.argmin(np.abs(centres - observed)))
                if abs(centres[nearest] - observed) <= max(widths[nearest], 1e-12):
                    top = tops[nearest]
            if top is None:  # a peak of another list: the spectrum's height at its wavelength
                top = float(np.interp(observed, x, pixels["intensity"])) if len(x) else 0.0
            anchors.append((observed, top))
            texts.append("?" if flag == "unassigned" else _modelabel(row["pol"], row["n"], row["l"]))
            colours.append("tab:red" if flag == "outlier" else "black")
        ax.margins(y=0.15)
        for note, colour in zip(_place_labels(ax, anchors, texts), colours):
            note.set_color(colour)
    if filename is not None:
        ax.figure.savefig(filename, dpi=120)
    return ax


def main(argv=None):
    """python3 -m velmora.plot RESULTS_PATH: the summary plot of a run's results as
    BASE-summary.png beside them."""
    argv = sys.argv[1:] if argv is None else argv
    if argv and argv[0] == "--follow":
        return _followmain(argv[1:])
    import matplotlib

    matplotlib.use("Agg")
    import velmora

    if len(argv) != 1 or argv[0] in ("-h", "--help"):
        print("usage: python3 -m velmora.plot RESULTS_PATH\n"
              "  RESULTS_PATH: a run's folder, its configuration file, a results file or the base name;\n"
              "  writes BASE-summary.png beside the results.", file=sys.stderr if len(argv) != 1 else sys.stdout)
        return 0 if argv and argv[0] in ("-h", "--help") else 2
    try:
        results = velmora.read_results(argv[0])
    except (OSError, ValueError) as error:
        print(f"velmora.plot: {error}", file=sys.stderr)
        return 2
    target = f"{results.source}-summary.png"
    try:
        summary(results, filename=target)
    except OSError as error:
        print(f"velmora.plot: {target}: {error}", file=sys.stderr)
        return 2
    print(target)
    return 0


def _followmain(argv):
    """python3 -m velmora.plot --follow DIR [--interval SECONDS]: the summary of a run in progress."""
    usage = ("usage: python3 -m velmora.plot --follow RESULTS_PATH [--interval SECONDS]\n"
             "  redraws the summary of a run's results as they grow, in a window where a display is,\n"
             "  else in BASE-summary.png beside them; Ctrl-C ends it.")
    interval = 1.0
    if len(argv) == 3 and argv[1] == "--interval":
        try:
            interval = float(argv[2])
        except ValueError:
            interval = -1.0
        argv = argv[:1]
        if not 0 < interval <= 3600:
            print(f"velmora.plot: --interval must be a number of seconds above 0\n{usage}", file=sys.stderr)
            return 2
    if len(argv) != 1 or argv[0] in ("-h", "--help"):
        print(usage, file=sys.stderr if len(argv) != 1 else sys.stdout)
        return 0 if argv and argv[0] in ("-h", "--help") else 2
    if _headless():
        import matplotlib

        matplotlib.use("Agg")
    try:
        follow(argv[0], interval=interval)
    except KeyboardInterrupt:
        pass
    except (OSError, ValueError) as error:
        print(f"velmora.plot: {error}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
