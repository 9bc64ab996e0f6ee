"""Plots of velmora results (matplotlib). Each function takes ax=None (new axes in a new figure)
or the axes to draw in, and returns the axes it drew in.

    summary(results)            radius, absolute RI and rms residual over the frames
    residuals(results, frame)   each peak's residual at its wavelength, with its mode
    spectrum(results_or_spectra, frame)   a frame's spectrum, its baseline and fitted peaks, and
                                after a run each peak's mode

From a shell, for a run's results (a folder, a configuration file, a results file or base name):

    python3 -m velmora.plot RESULTS_PATH      writes BASE-summary.png beside the results
"""

import os
import sys

import numpy as np

__all__ = ["summary", "residuals", "spectrum", "main"]

_OK = "ok"


def _pyplot():
    import matplotlib.pyplot as plt

    return plt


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
    ax.grid(True, alpha=0.3)


def summary(results, ax=None, filename=None):
    """Radius and absolute RI (with their standard deviations as error bars, where known) and the
    rms residual over the frames; frames whose status is not ok are marked in red.

    ax: None for a new figure of three panels, a sequence of three axes to draw the three panels
    in, or one axes (radius on it, absolute RI on a twin axis at the right; the rms residual is
    then left out). Returns the axes drawn in (an array of three, or (ax, twin)). filename: also
    save the figure there (a PNG or any format matplotlib writes).
    """
    frames = results.frames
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
        ax.set_ylabel("radius", color="tab:blue")
        twin.set_ylabel("absolute RI", color="tab:green")
        drawn = (ax, twin)
    else:
        axes = np.asarray(ax).reshape(-1)
        if axes.size != 3:
            raise ValueError("summary: ax must be None, one axes, or three axes")
        _panel(axes[0], frames, "radius", "radius_sd", "radius")
        _panel(axes[1], frames, "ri_absolute", "ri_absolute_sd", "absolute RI")
        _panel(axes[2], frames, "rms_residual_nm", None, "rms residual")
        axes[2].set_xlabel("frame")
        handles, labels = axes[0].get_legend_handles_labels()
        axes[0].legend(handles, labels, loc="best", fontsize="small")
        counts = frames["status"].value_counts()
        title = f"{len(frames)} frames, {counts.get(_OK, 0)} ok"
        if results.source:
            title = f"{os.path.basename(os.fspath(results.source)) or results.source}: {title}"
        axes[0].set_title(title)
        drawn = axes
    if filename is not None:
        first = drawn[0]
        first.figure.savefig(filename, dpi=120)
    return drawn


def residuals(results, frame, ax=None, filename=None):
    """The peaks of one frame: each peak's residual (observed - calculated wavelength) at its
    observed wavelength, marked by polarization and labelled with its mode (polarization, mode
    number n, mode order l). Returns the axes; filename: also save the figure there."""
    peaks = results.peaks[results.peaks["frame"] == frame]
    if ax is None:
        plt = _pyplot()
        figure, ax = plt.subplots(figsize=(8, 4.5), constrained_layout=True)
    if peaks.empty:
        row = results.frames[results.frames["frame"] == frame]
        status = row["status"].iloc[0] if len(row) else "not in the results"
        ax.text(0.5, 0.5, f"frame {frame}: no peaks with a fit ({status})", ha="center", va="center",
                transform=ax.transAxes)
    else:
        x = peaks["wavelength_obs"].to_numpy(dtype=float)
        y = peaks["residual_nm"].to_numpy(dtype=float)
        ax.axhline(0, color="0.5", lw=0.8)
        ax.vlines(x, 0, y, color="0.6", lw=0.8)
        flags = peaks["flag"].fillna("").to_numpy() if "flag" in peaks else np.full(len(peaks), "")
        fitted = flags == ""
        for pol, marker, colour in (("TE", "o", "tab:blue"), ("TM", "s", "tab:orange")):
            chosen = ((peaks["pol"] == pol).to_numpy()) & fitted
            if chosen.any():
                ax.plot(x[chosen], y[chosen], marker, color=colour, ms=5, ls="none", label=pol)
        # Peaks the fit left out: an outlier at its residual, a peak without a mode on the axis.
        for flag, marker in (("outlier", "x"), ("unassigned", "|")):
            chosen = flags == flag
            if chosen.any():
                ax.plot(x[chosen], np.nan_to_num(y[chosen]), marker, color="tab:red", ms=7, ls="none",
                        label=f"{flag} (left out)")
        for xi, yi, pol, n, l, flag in zip(x, y, peaks["pol"], peaks["n"], peaks["l"], flags):
            if flag == "unassigned":
                continue
            ax.annotate(_modelabel(pol, n, l), (xi, yi), textcoords="offset points",
                        xytext=(0, 6 if yi >= 0 else -12), ha="center", fontsize="x-small")
        ax.legend(loc="best", fontsize="small")
        ax.margins(y=0.25)
    row = results.frames[results.frames["frame"] == frame]
    title = f"frame {frame}"
    if len(row) and np.isfinite(row["radius"].iloc[0]):
        title += f": radius {row['radius'].iloc[0]:.6g}, rms residual {row['rms_residual_nm'].iloc[0]:.3g}"
    if len(row) and row["status"].iloc[0] != _OK:
        title += f" ({_why(row)[0]})"
    ax.set_title(title)
    ax.set_xlabel("observed wavelength")
    ax.set_ylabel("observed - calculated")
    ax.grid(True, alpha=0.3)
    if filename is not None:
        ax.figure.savefig(filename, dpi=120)
    return ax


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


def _place_labels(ax, anchors, texts, fontsize="x-small", gap=3.0):
    """Labels above their anchors (x, y in data units), centred on x. Taken in increasing x, a label
    that would cover one already placed is raised just above it, so that the labels of close peaks
    are stacked instead of written over each other. Returns the annotations, in the order given."""
    figure = ax.figure
    # The layout first, so that the axes' size, and with it the distance between the anchors, is
    # the one the labels are drawn at.
    if hasattr(figure, "draw_without_rendering"):
        figure.draw_without_rendering()
    renderer = figure.canvas.get_renderer() if hasattr(figure.canvas, "get_renderer") else None
    pad = 2.0  # pixels between two labels
    boxes = []  # (x0, y0, x1, y1) of the labels placed, in pixels
    placed = [None] * len(anchors)
    for i in sorted(range(len(anchors)), key=lambda k: anchors[k][0]):
        (x, y), text = anchors[i], texts[i]
        note = ax.annotate(text, (x, y), textcoords="offset points", xytext=(0, gap), ha="center",
                           va="bottom", fontsize=fontsize)
        if renderer is not None:
            extent = note.get_window_extent(renderer)
            x0, y0, x1, y1 = extent.x0, extent.y0, extent.x1, extent.y1
        else:  # no renderer to measure with: about 0.6 of the font size per character
            height = note.get_fontsize() * figure.dpi / 72.0 * 1.2
            cx, cy = ax.transData.transform((x, y))
            x0, x1 = cx - 0.3 * len(text) * height / 1.2, cx + 0.3 * len(text) * height / 1.2
            y0, y1 = cy + gap, cy + gap + height
        raised = 0.0
        while True:
            clash = [b for b in boxes if b[0] < x1 + pad and x0 < b[2] + pad and b[1] < y1 + raised + pad
                     and y0 + raised < b[3] + pad]
            if not clash:
                break
            raised = max(b[3] for b in clash) + pad - y0
        if raised:
            note.set_position((0, gap + raised * 72.0 / figure.dpi))
        boxes.append((x0, y0 + raised, x1, y1 + raised))
        placed[i] = note
    # Room above the highest label inside the axes.
    if boxes:
        top = max(b[3] for b in boxes)
        if top > ax.bbox.y1:
            low, high = ax.get_ylim()
            ax.set_ylim(low, high + (top - ax.bbox.y1 + 4) / ax.bbox.height * (high - low) * 1.2)
    return placed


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
    import matplotlib

    matplotlib.use("Agg")
    import velmora

    argv = sys.argv[1:] if argv is None else argv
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


if __name__ == "__main__":
    sys.exit(main())
