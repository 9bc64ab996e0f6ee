"""Reading the legacy main results file BASE.txt into the columns of the tidy tables.

The file's records: every line starts with one blank (empty lines excepted) and ends with CR LF
(LF or a lone CR are read too); items are separated by tabs, and number rows end with a tab. A
header block (notes, the medium RI coefficients, the mode ranges) is followed by one block per
fitted frame: "Frame:", the parameters (radius, m0, m1, ...), the midpoint wavenumber and
wavelength, the mode-assignment table and the mean squared errors.
"""

import math
import re
import warnings

from . import _core

_LINE_END = re.compile(r"\r\n|\n|\r")


def _number(text):
    value = float(text.replace("D", "E").replace("d", "e"))
    return value


def _fields(line):
    return [item.strip() for item in line.strip(" \t").split("\t")]


def _framerow(frame, p, midpoint, peaks, medium):
    nan = math.nan
    row = {"frame": frame, "peaks": len(peaks)}
    finite = all(math.isfinite(x) for x in p)
    row["status"] = "ok" if finite else "fit_failed"
    row["orders"] = len({peak["l"] for peak in peaks})
    for i, name in enumerate(("radius", "m0", "m1", "m2", "m3")):
        row[name] = p[i] if i < len(p) else nan
    squares = 0.0
    for peak in peaks:
        squares += peak["residual_nm"] * peak["residual_nm"]
    row["rms_residual_nm"] = math.sqrt(squares / len(peaks)) if peaks else nan
    row["lambda_ref"] = row["ri_absolute"] = nan
    k = len(p) - 2
    if midpoint != 0 and math.isfinite(midpoint):
        # At the reference wavenumber the relative RI function is m0.
        v = _core.vacuumwavenumber(medium, midpoint)
        row["lambda_ref"] = 1 / v
        row["ri_absolute"] = p[1] * _core.ris(medium, v)
    elif k == 0 and peaks:
        # Without a reference wavenumber the reference wavelength is the frame's mean; the RI
        # function is then known only for a constant RI (the file does not say its form).
        total = 0.0
        for peak in peaks:
            total += peak["wavelength_obs"]
        row["lambda_ref"] = total / len(peaks)
        row["ri_absolute"] = p[1] * _core.ris(medium, 1 / row["lambda_ref"])
    return row


def _cutframeleftout(filename, lines):
    """The lines without a last frame block that is cut off, with a warning. A whole block ends with
    its mean-error line and a blank line; a run killed outright can end the file anywhere in the
    block it was writing."""
    starts = [i for i, line in enumerate(lines) if line.strip(" \t").startswith("Frame:")]
    if not starts:
        return lines
    ends = [i + 2 for i, line in enumerate(lines[:-2])
            if line.strip(" \t").startswith("Mean error squared") and lines[i + 1] == ""]
    whole = ends[-1] if ends else starts[0]
    if not any(line.strip(" \t") for line in lines[whole:]):
        return lines
    # The cut frame's number, where its first line is whole.
    cut = [lines[i].split("\t")[-1].strip() for i in starts if whole <= i < len(lines) - 1]
    warnings.warn(f"{filename}: its last frame{', ' + cut[0] + ',' if cut else ''} is cut off (the run that "
                  "wrote it was killed while writing it); the frame is left out", stacklevel=3)
    return lines[:whole] + [""]


def readlegacy(filename):
    """The frames and peaks columns (dicts of lists) of the main results file `filename`."""
    with open(filename, "rb") as file:
        text = file.read().decode("utf-8", errors="replace")
    lines = _cutframeleftout(filename, _LINE_END.split(text))
    frames = {}
    peakrows = {}
    medium = [1.0]
    i = 0

    def fail(reason):
        raise ValueError(f"{filename}: line {i + 1}: {reason}")

    frame = None
    p, midpoint, peaks = [], math.nan, []

    def finish():
        if frame is not None:
            row = _framerow(frame, p, midpoint, peaks, medium)
            for name, value in row.items():
                frames.setdefault(name, []).append(value)
            for peak in peaks:
                for name, value in peak.items():
                    peakrows.setdefault(name, []).append(value)

    while i < len(lines):
        line = lines[i].strip(" \t")
        try:
            if line.startswith("The RI of the medium"):
                i += 1
                medium = [_number(x) for x in _fields(lines[i]) if x]
                if not medium:
                    raise ValueError("the medium has no RI coefficient")
            elif line.startswith("Frame:"):
                finish()
                frame = int(_fields(line)[1])
                p, midpoint, peaks = [], math.nan, []
            elif line.startswith("Parameters"):
                i += 1
                p = [_number(x) for x in _fields(lines[i]) if x]
            elif line.startswith("Midpoint"):
                midpoint = _number(_fields(line)[1])
            elif line.startswith("Mode number"):
                i += 1
                while i < len(lines) and lines[i].strip(" \t"):
                    items = [x for x in _fields(lines[i]) if x]
                    obs, calc, width = _number(items[6]), _number(items[7]), _number(items[12])
                    peaks.append({
                        "frame": frame, "peak": len(peaks) + 1, "wavelength_obs": obs,
                        "n": int(items[0]), "l": int(items[1]), "pol": items[2],
                        "wavelength_calc": calc, "residual_nm": obs - calc,
                        "linewidth_nm": width, "q": calc / width if width != 0 else math.inf,
                    })
                    i += 1
                continue
        except (IndexError, ValueError):
            fail("not a record of a velmora results file")
        i += 1
    finish()
    return {"frames": frames, "peaks": peakrows}
