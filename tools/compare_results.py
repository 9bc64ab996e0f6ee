#!/usr/bin/env python3
"""Compare the tidy tables of two runs of one case within the bounds a change of the refinement may
move them, and print the largest differences.

    python3 tools/compare_results.py OLD/BASE NEW/BASE      (the -frames.csv and -peaks.csv of each)

Exit status 0 when every value lies within its bound, 1 otherwise. The bounds:
- frame numbers, statuses, peak counts, orders, peak numbers, mode assignments (n, l, pol), observed
  wavelengths and the reference wavelength: identical;
- the fitted terms (radius, m0 .. m3, ri_absolute): within 1e-9 relative, or within 1e-6 of the
  term's standard deviation for terms near zero;
- what derives from the fit moves with it: standard deviations within 1e-9 of their term or of
  themselves (relative),
  calculated wavelengths within 1e-9 relative, residuals and the rms residual within 1e-9 of the
  observed wavelengths, the correlation within 1e-9, the margin within 1e-9 relative or 1e-9 of
  the frame's mean wavelength in nm^2 terms;
- linewidths (and q) within 1e-6 relative or 1e-13 of the wavelength: the imaginary part of a narrow
  resonance is carried only to about 1e-16 of the size parameter, and it depends on the relative RI
  steeply (Im z falls exponentially with the mode's depth), so it moves with the fit many times
  over; q is not compared where the linewidth lies below that resolution.
"""
import csv
import math
import sys

EXACT_FRAME = ["frame", "status", "peaks", "orders", "lambda_ref"]
EXACT_PEAK = ["frame", "peak", "wavelength_obs", "n", "l", "pol"]
TERMS = ["radius", "m0", "m1", "m2", "m3", "ri_absolute"]


def rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def number(text):
    return float(text) if text not in ("", None) else math.nan


class Worst:
    def __init__(self):
        self.failures = []
        self.largest = {}

    def check(self, what, a, b, bound, scale):
        a, b = number(a), number(b)
        if math.isnan(a) and math.isnan(b):
            return
        difference = abs(a - b) if not (math.isnan(a) or math.isnan(b)) else math.inf
        relative = difference / scale if scale > 0 else (0.0 if difference == 0 else math.inf)
        if relative > self.largest.get(what, (-1, ""))[0]:
            self.largest[what] = (relative, f"{a!r} -> {b!r}")
        if not difference <= bound:
            self.failures.append(f"{what}: {a!r} -> {b!r} (bound {bound:.3g})")


def compare(old, new):
    worst = Worst()
    fo, fn = rows(old + "-frames.csv"), rows(new + "-frames.csv")
    po, pn = rows(old + "-peaks.csv"), rows(new + "-peaks.csv")
    if len(fo) != len(fn) or len(po) != len(pn):
        worst.failures.append(f"row counts differ: frames {len(fo)} / {len(fn)}, peaks {len(po)} / {len(pn)}")
        return worst
    mean = {}
    for a, b in zip(po, pn):
        for key in EXACT_PEAK:
            if a[key] != b[key]:
                worst.failures.append(f"frame {a['frame']} peak {a['peak']}: {key} {a[key]} -> {b[key]}")
        wavelength = number(a["wavelength_obs"])
        mean.setdefault(a["frame"], []).append(wavelength)
        for key in ("wavelength_calc",):
            worst.check(key, a[key], b[key], 1e-9 * abs(number(a[key])), abs(number(a[key])))
        worst.check("residual_nm", a["residual_nm"], b["residual_nm"], 1e-9 * wavelength, wavelength)
        width = abs(number(a["linewidth_nm"]))
        bound = max(1e-6 * width, 1e-13 * wavelength)
        worst.check("linewidth_nm", a["linewidth_nm"], b["linewidth_nm"], bound, width)
        if width > 1e-13 * wavelength:  # q of a linewidth below what double precision resolves is no figure
            q = abs(number(a["q"]))
            worst.check("q", a["q"], b["q"], q * bound / width, q)
    for a, b in zip(fo, fn):
        for key in EXACT_FRAME:
            if a[key] != b[key]:
                worst.failures.append(f"frame {a['frame']}: {key} {a[key]} -> {b[key]}")
        for key in TERMS:
            value, sd = abs(number(a[key])), number(a.get(key + "_sd", ""))
            bound = max(1e-9 * value, 1e-6 * sd if not math.isnan(sd) else 0.0)
            worst.check(key, a[key], b[key], bound, value)
            if key + "_sd" in a:
                sdbound = max(1e-9 * value, 1e-9 * sd if not math.isnan(sd) else 0.0)
                worst.check(key + "_sd", a[key + "_sd"], b[key + "_sd"], sdbound, value)
        worst.check("radius_m0_corr", a["radius_m0_corr"], b["radius_m0_corr"], 1e-9, 1.0)
        scale = sum(mean.get(a["frame"], [0.0])) / max(len(mean.get(a["frame"], [])), 1)
        worst.check("rms_residual_nm", a["rms_residual_nm"], b["rms_residual_nm"], 1e-9 * scale, scale)
        margin = abs(number(a["margin"]))
        worst.check("margin", a["margin"], b["margin"], max(1e-9 * margin, 1e-9 * scale * scale), margin)
    return worst


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    worst = compare(sys.argv[1], sys.argv[2])
    largest = ", ".join(f"{key} {rel:.2g} ({values})" for key, (rel, values) in sorted(worst.largest.items())
                        if key in TERMS and rel > 0)
    print(f"largest relative change of a fitted term: {largest or 'none'}")
    for failure in worst.failures[:10]:
        print("  beyond its bound:", failure)
    if len(worst.failures) > 10:
        print(f"  ... {len(worst.failures) - 10} more beyond their bounds")
    sys.exit(1 if worst.failures else 0)


if __name__ == "__main__":
    main()
