#!/usr/bin/env python3
"""Latency of a live run: from a frame becoming complete on disk to its results line on the console.

A writer appends the bundled example's frames to a peak list at 20 Hz (its 30 frames repeated, with
frame numbers counting on) while `velmora run DIR --follow` follows it, once with inotify and once
polling every 0.1 s. A frame becomes complete when the first line of the next frame is written; the
time from that write to the frame's console line is its latency. The console line is printed after
the frame's results are in the four results files, so the latency includes the frame's analysis and
its writing. Also measured: the processor time a live run uses while it waits for a file that does
not grow.

    python3 bench/live_latency.py [--velmora build/velmora] [--frames 200]

Prints, per watch, the median, 95th percentile and largest latency in ms, beside the median of the
frames' own processor times (the T of "completed in T seconds").
"""

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import threading
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[1]
EXAMPLE = SOURCE / "examples" / "droplet"


def frames_of_example(count):
    """The example's peak lines grouped by frame, repeated with frame numbers counting on: a list of
    (frame, text of its lines)."""
    groups = {}
    for line in (EXAMPLE / "peaks.txt").read_text().splitlines():
        if line.strip():
            number, rest = line.split(None, 1)
            groups.setdefault(int(number), []).append(rest)
    base = [groups[f] for f in sorted(groups)]
    return [(f + 1, "".join(f"{f + 1}\t{rest}\n" for rest in base[f % len(base)])) for f in range(count)]


def cputime(pid):
    """User plus system time of the process, in seconds."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def measure(velmora, frames, watch, rate=20.0):
    folder = Path(tempfile.mkdtemp(prefix="velmora-live-"))
    try:
        for name in ("parameters.in", "advanced.in"):
            shutil.copy(EXAMPLE / name, folder / name)
        peaks = folder / "peaks.txt"
        peaks.write_text("")
        command = [velmora, "run", str(folder), "--follow", "--threads", "1"] + watch
        run = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        seen, times = {}, {}
        ready = threading.Event()

        def read():
            for line in run.stdout:
                if line.startswith("Table of modes is built."):
                    ready.set()
                if line.startswith("Frame: "):
                    words = line.split()
                    seen[int(words[1])] = time.monotonic()
                    times[int(words[1])] = float(words[-2])

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        ready.wait(60)
        # While it waits for a file that does not grow.
        before, start = cputime(run.pid), time.monotonic()
        time.sleep(3)
        idle = (cputime(run.pid) - before) / (time.monotonic() - start)
        complete = {}
        with open(peaks, "a") as out:
            for number, text in frames:
                first, rest = text.split("\n", 1)
                out.write(first + "\n")
                out.flush()
                complete[number - 1] = time.monotonic()
                out.write(rest)
                out.flush()
                time.sleep(1 / rate)
        deadline = time.monotonic() + 10
        while frames[-2][0] not in seen and time.monotonic() < deadline:
            time.sleep(0.01)
        run.terminate()
        run.wait(30)
        latencies = [(seen[f] - complete[f]) * 1000 for f in complete if f in seen]
        return latencies, [times[f] * 1000 for f in complete if f in times], idle
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--velmora", default=str(SOURCE / "build" / "velmora"))
    parser.add_argument("--frames", type=int, default=200)
    arguments = parser.parse_args()
    frames = frames_of_example(arguments.frames)
    print(f"{len(frames)} frames at 20 Hz; latency from complete on disk to the results line, in ms")
    for name, watch in (("inotify", []), ("polling 0.1 s", ["--poll"])):
        latencies, analysis, idle = measure(arguments.velmora, frames, watch)
        latencies.sort()
        p95 = latencies[int(0.95 * (len(latencies) - 1))]
        print(f"{name:14s} frames {len(latencies):4d}  median {statistics.median(latencies):7.2f}  "
              f"p95 {p95:7.2f}  max {latencies[-1]:7.2f}  frame's own processor time (median) "
              f"{statistics.median(analysis):5.2f}  idle processor use {100 * idle:.2f}%")


if __name__ == "__main__":
    main()
