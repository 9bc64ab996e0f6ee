"""Plots of velmora results (matplotlib). Each function takes ax=None (new axes in a new figure)
or the axes to draw in, and returns the axes it drew in.

    summary(results)            radius, absolute RI and rms residual over the frames
    residuals(results, frame)   each peak's residual at its wavelength, with its mode

From a shell, for a run's results (a folder, a configuration file, a results file or base name):

    python3 -m velmora.plot RESULTS_PATH      writes BASE-summary.png beside the results
"""

import os
import sys

import numpy as np

__all__ = ["summary", "residuals", "main"]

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
        for flag, marker in (("outlier", "x"), ("unassigned", "|"), ("outside_table", "|")):
            chosen = flags == flag
            if chosen.any():
                ax.plot(x[chosen], np.nan_to_num(y[chosen]), marker, color="tab:red", ms=7, ls="none",
                        label=f"{flag} (left out)")
        for xi, yi, pol, n, l, flag in zip(x, y, peaks["pol"], peaks["n"], peaks["l"], flags):
            if flag in ("unassigned", "outside_table"):
                continue
            ax.annotate(f"{pol}{n},{l}", (xi, yi), textcoords="offset points", xytext=(0, 6 if yi >= 0 else -12),
                        ha="center", fontsize="x-small")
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
