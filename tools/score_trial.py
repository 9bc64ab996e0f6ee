#!/usr/bin/env python3
"""Scores a velmora run of a case whose truth is known: is every frame's assignment right, and does
its status say so?

    python3 tools/score_trial.py [--verbose] [--json] CASE_DIR RESULTS_BASE

CASE_DIR holds the truth, RESULTS_BASE names the run's tables BASE-frames.csv and BASE-peaks.csv
(for a run of a copy of the case folder with results = "results": COPY/results). The truth is
either
  - modes.txt and truth.txt, as tools/make_trials.py writes them: per peak of the peak list
    frame, wavelength, n, l, pol (TE or TM) or "-" for a peak that is no mode; per frame frame
    and radius (further columns are not read); or
  - peaks-exact.txt, peaks.txt and truth.txt, as make_example.py, make_calibration_set.py and
    make_confidence_set.py write them: the exact peaks frame, wavelength, n, l, t (0 TE, 1 TM),
    in the order of the lines of peaks.txt. A frame without exact peaks repeats the sphere of the
    frame with exact peaks before it, whose truth row it must equal (the calibration set lists
    the exact peaks of the first of every ten draws).

The run's peaks are matched to the truth by frame and wavelength (wavelength_obs as listed). A
frame is
  - wrong when some peak has another mode (n, l, pol) than its truth, an unflagged peak has a mode
    where the truth has none, or the radius lies farther than 4 radius_sd + 0.1 nm from the truth
    (0.1 nm alone where radius_sd is empty) or is not a number;
  - right otherwise. A peak with a flag (the peaks table's `flag` column, when there is one: empty,
    `outlier` or `unassigned`) has no mode: right where the truth has none, "left out" where it
    has one, which does not make the frame wrong;
  - without a result when the run assigned none of its peaks (no rows in the peaks table:
    too_few_peaks, no_assignment).
The summary gives the frames, the wrong ones, the wrong ones whose status is ok, the right ones
whose status is not ok (false alarms) with their share of the right frames, and the largest
|radius error| / radius_sd of the ok frames. --verbose adds a line per frame, --json writes the
summary (with --verbose also the frames) as one JSON object instead of text. The exit status is 0
whatever the score, 2 for input it cannot read.
"""

import argparse
import csv
import json
import math
import os
import sys

RADIUS_SDS = 4.0
RADIUS_SLACK = 0.1  # nm
MATCH = 1e-6  # nm: a listed wavelength and the run's wavelength_obs are the same text


class ScoreError(Exception):
    pass


def data_lines(path):
    """The fields of every line that is neither empty nor a comment."""
    try:
        with open(path) as f:
            return [(i, line.split()) for i, line in enumerate(f, start=1)
                    if line.strip() and not line.lstrip().startswith("#")]
    except OSError as e:
        raise ScoreError(f"{path}: {e.strerror}")


def number(path, line, text, kind=float):
    try:
        return kind(text)
    except ValueError:
        raise ScoreError(f"{path}: line {line}: {text!r} is not a number")


def read_truth(case):
    """frame -> (radius, the rest of the row as text)."""
    path = os.path.join(case, "truth.txt")
    truth = {}
    for line, fields in data_lines(path):
        if len(fields) < 2:
            raise ScoreError(f"{path}: line {line}: a frame and its radius are needed")
        truth[number(path, line, fields[0], int)] = (number(path, line, fields[1]), tuple(fields[1:]))
    return truth


def read_modes(case):
    """frame -> [(wavelength, mode or None)], mode = (n, l, pol)."""
    path = os.path.join(case, "modes.txt")
    modes = {}
    for line, fields in data_lines(path):
        if len(fields) not in (3, 5):
            raise ScoreError(f"{path}: line {line}: frame, wavelength and n, l, pol (or \"-\") are needed")
        frame, lam = number(path, line, fields[0], int), number(path, line, fields[1])
        if fields[2] == "-":
            key = None
        else:
            if len(fields) != 5 or fields[4] not in ("TE", "TM"):
                raise ScoreError(f"{path}: line {line}: the mode must be n, l and TE or TM, or \"-\"")
            key = (number(path, line, fields[2], int), number(path, line, fields[3], int), fields[4])
        modes.setdefault(frame, []).append((lam, key))
    return modes


def read_exact_modes(case, truth):
    """The modes of peaks.txt from peaks-exact.txt (see the docstring)."""
    exact_path, listed_path = os.path.join(case, "peaks-exact.txt"), os.path.join(case, "peaks.txt")
    exact, listed = {}, {}
    for line, fields in data_lines(exact_path):
        if len(fields) < 5:
            raise ScoreError(f"{exact_path}: line {line}: frame, wavelength, n, l and t are needed")
        frame, lam, n, l, t = (number(exact_path, line, text, kind)
                               for text, kind in zip(fields, (int, float, int, int, int)))
        exact.setdefault(frame, []).append((lam, (n, l, ("TE", "TM")[t != 0])))
    for line, fields in data_lines(listed_path):
        frame = int(number(listed_path, line, fields[0]))
        listed.setdefault(frame, []).append(number(listed_path, line, fields[1]))
    modes, source = {}, None
    for frame in sorted(listed):
        if frame in exact:
            source = frame
        elif source is None or frame not in truth or truth[frame][1] != truth[source][1]:
            raise ScoreError(f"{exact_path}: frame {frame} has no exact peaks and is not the sphere of an "
                             "earlier frame")
        rows = exact[source]
        if len(rows) != len(listed[frame]):
            raise ScoreError(f"{listed_path}: frame {frame} has {len(listed[frame])} peaks, its exact peaks "
                             f"{len(rows)}")
        for lam, (exact_lam, _) in zip(listed[frame], rows):
            if abs(lam - exact_lam) > 0.2:
                raise ScoreError(f"{listed_path}: frame {frame}: the peak {lam} lies {lam - exact_lam:+.3f} nm "
                                 "from its exact position: the lists are not in the same order")
        modes[frame] = [(lam, key) for lam, (_, key) in zip(listed[frame], rows)]
    return modes


def read_table(path):
    try:
        with open(path, newline="") as f:
            return list(csv.DictReader(f))
    except OSError as e:
        raise ScoreError(f"{path}: {e.strerror}")


def value(text):
    return float(text) if text not in (None, "") else math.nan


def score_frame(row, peaks, truth_modes, true_radius):
    """The verdict of one frame: a dict of its status, verdict and reasons."""
    frame = int(row["frame"])
    out = {"frame": frame, "status": row["status"], "reasons": [], "left_out": 0}
    if not peaks:
        out["verdict"] = "no_result"
        return out
    remaining = list(truth_modes)
    for peak in peaks:
        lam = float(peak["wavelength_obs"])
        match = min(range(len(remaining)), key=lambda i: abs(remaining[i][0] - lam), default=None)
        if match is None or abs(remaining[match][0] - lam) > MATCH + 1e-12 * lam:
            raise ScoreError(f"frame {frame}: the run's peak at {lam} is not in the truth")
        _, truth = remaining.pop(match)
        flagged = bool((peak.get("flag") or "").strip())
        given = None if flagged else (int(peak["n"]), int(peak["l"]), peak["pol"])
        if given == truth:
            continue
        if given is None:
            out["left_out"] += 1
        elif truth is None:
            out["reasons"].append(f"{lam}: {' '.join(map(str, given))} for no mode")
        else:
            out["reasons"].append(f"{lam}: {' '.join(map(str, given))} for {' '.join(map(str, truth))}")
    radius, sd = value(row.get("radius")), value(row.get("radius_sd"))
    error = radius - true_radius
    out["radius_error"] = error
    out["radius_sd"] = sd
    tolerance = RADIUS_SDS * (sd if math.isfinite(sd) else 0.0) + RADIUS_SLACK
    if not math.isfinite(radius):
        out["reasons"].append("no finite radius")
    elif abs(error) > tolerance:
        out["reasons"].append(f"radius off by {error:+.4g} nm, more than {tolerance:.4g}")
    out["verdict"] = "wrong" if out["reasons"] else "right"
    return out


def score(case, base):
    truth = read_truth(case)
    modes = read_modes(case) if os.path.exists(os.path.join(case, "modes.txt")) else read_exact_modes(case, truth)
    frames = read_table(base + "-frames.csv")
    peaks = {}
    for peak in read_table(base + "-peaks.csv"):
        peaks.setdefault(int(peak["frame"]), []).append(peak)
    verdicts = []
    for row in frames:
        frame = int(row["frame"])
        if frame not in truth:
            raise ScoreError(f"{case}: the run's frame {frame} has no truth")
        verdicts.append(score_frame(row, peaks.get(frame, []), modes.get(frame, []), truth[frame][0]))
    return verdicts


def summary(verdicts):
    wrong = [v for v in verdicts if v["verdict"] == "wrong"]
    right = [v for v in verdicts if v["verdict"] == "right"]
    alarms = [v for v in right if v["status"] != "ok"]
    worst, worst_frame = None, None
    for v in verdicts:
        if v["status"] == "ok" and math.isfinite(v.get("radius_sd", math.nan)) and v["radius_sd"] > 0:
            ratio = abs(v["radius_error"]) / v["radius_sd"]
            if worst is None or ratio > worst:
                worst, worst_frame = ratio, v["frame"]
    statuses = {}
    for v in verdicts:
        statuses[v["status"]] = statuses.get(v["status"], 0) + 1
    return {
        "frames": len(verdicts),
        "wrong": len(wrong),
        "wrong_ok": sum(v["status"] == "ok" for v in wrong),
        "right": len(right),
        "false_alarms": len(alarms),
        "false_alarm_share": len(alarms) / len(right) if right else None,
        "no_result": sum(v["verdict"] == "no_result" for v in verdicts),
        "left_out_peaks": sum(v["left_out"] for v in verdicts),
        "worst_ok_error_sd": worst,
        "worst_ok_frame": worst_frame,
        "statuses": statuses,
    }


def frame_line(v):
    text = f"frame {v['frame']}\t{v['status']}\t{v['verdict'].replace('_', ' ')}"
    details = list(v["reasons"])
    if v["left_out"]:
        details.append(f"{v['left_out']} peak{'s' if v['left_out'] > 1 else ''} left out")
    if v["verdict"] != "no_result" and math.isfinite(v.get("radius_error", math.nan)):
        sd = v["radius_sd"]
        in_sd = f" = {v['radius_error'] / sd:+.3g} sd" if sd > 0 else ""
        details.append(f"radius error {v['radius_error']:+.4g} nm{in_sd}")
    return text + ("\t" + "; ".join(details) if details else "")


def summary_text(s):
    share, worst = "", "none"
    if s["false_alarm_share"] is not None:
        share = f" ({100 * s['false_alarm_share']:.1f} % of the right frames)"
    if s["worst_ok_error_sd"] is not None:
        worst = f"{s['worst_ok_error_sd']:.3g} (frame {s['worst_ok_frame']})"
    lines = [
        f"frames: {s['frames']} ({', '.join(f'{k} {n}' for k, n in sorted(s['statuses'].items()))})",
        f"wrong frames: {s['wrong']}, of them ok: {s['wrong_ok']}",
        f"right frames: {s['right']}, of them not ok (false alarms): {s['false_alarms']}{share}",
        f"frames without a result: {s['no_result']}; peaks left out: {s['left_out_peaks']}",
        f"largest |radius error| / radius_sd of the ok frames: {worst}",
    ]
    return "\n".join(lines)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Score a velmora run of a case whose truth is known.")
    parser.add_argument("case", help="the case folder: modes.txt and truth.txt, or peaks-exact.txt, peaks.txt "
                        "and truth.txt")
    parser.add_argument("base", help="the base name of the run's results: BASE-frames.csv and BASE-peaks.csv")
    parser.add_argument("--verbose", action="store_true", help="a line per frame")
    parser.add_argument("--json", action="store_true", help="the summary as one JSON object")
    args = parser.parse_args(argv)
    try:
        verdicts = score(args.case, args.base)
    except ScoreError as e:
        print(f"score_trial.py: {e}", file=sys.stderr)
        return 2
    s = summary(verdicts)
    if args.json:
        if args.verbose:
            # JSON has no NaN: a value that is not available is null.
            s["frame_verdicts"] = [{k: None if isinstance(x, float) and not math.isfinite(x) else x
                                    for k, x in v.items()} for v in verdicts]
        print(json.dumps(s, allow_nan=False))
    else:
        if args.verbose:
            for v in verdicts:
                print(frame_line(v))
        print(summary_text(s))
    return 0


if __name__ == "__main__":
    sys.exit(main())
