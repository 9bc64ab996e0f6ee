"""Live runs from Python: velmora.follow yields each frame as a writer appends the peak list, with
the values of a run of the finished list, and velmora.plot --follow redraws the summary of results
that another run is writing."""

import os
import signal
import subprocess
import sys
import threading
import time

import pandas as pd
import pytest

import velmora
from conftest import EXAMPLE


def _append_frames(text, path):
    """Appends the lines of `text` to `path`, a frame every 50 ms, each line in two writes."""
    frame = None
    with open(path, "a", buffering=1) as out:
        for line in text.splitlines():
            if not line.strip():
                continue
            number = line.split()[0]
            if number != frame:
                time.sleep(0.05)
                frame = number
            out.write(line[: len(line) // 2])
            out.flush()
            time.sleep(0.003)
            out.write(line[len(line) // 2:] + "\n")
            out.flush()


def test_follow_yields_every_frame_as_a_run_of_the_finished_list_gives_it(example):
    peaks = (example / "peaks.txt").read_text()
    (example / "peaks.txt").write_text("")
    writer = threading.Thread(target=_append_frames, args=(peaks, example / "peaks.txt"))
    writer.start()
    frames = list(velmora.follow(example, quiet_time=0.3, until=30))
    writer.join()
    assert [int(f.frame["frame"]) for f in frames] == list(range(1, 31))
    whole = velmora.run(example)
    followed = pd.DataFrame([f.frame for f in frames]).reset_index(drop=True)
    pd.testing.assert_frame_equal(followed[velmora.FRAME_COLUMNS], whole.frames[velmora.FRAME_COLUMNS],
                                  check_dtype=False)
    assert frames[4].peaks.equals(whole.frame(5))


@pytest.mark.parametrize("arguments, message", [
    ({"quiet_time": 0}, "quiet_time is 0"),
    ({"poll_interval": -1}, "poll_interval is -1"),
    ({"until": 0}, "until is 0"),
])
def test_follow_refuses_what_it_cannot_use(example, arguments, message):
    with pytest.raises(ValueError, match=message):
        next(velmora.follow(example, **arguments))


def test_plot_follow_redraws_the_summary_of_growing_results(command_run, tmp_path):
    # The results of a run in the making: the tables' first frames, then the rest.
    base = tmp_path / "droplet"
    frames = (command_run / "droplet-frames.csv").read_text().splitlines(keepends=True)
    peaks = (command_run / "droplet-peaks.csv").read_text()
    (tmp_path / "droplet-peaks.csv").write_text(peaks)
    (tmp_path / "droplet-frames.csv").write_text("".join(frames[:6]))
    image = tmp_path / "droplet-summary.png"
    env = dict(os.environ, MPLBACKEND="Agg")
    env.pop("DISPLAY", None)
    watch = subprocess.Popen([sys.executable, "-m", "velmora.plot", "--follow", str(base), "--interval", "0.1"],
                             env=env, stderr=subprocess.PIPE)
    try:
        def drawn(after):
            for _ in range(600):
                if image.exists() and image.stat().st_mtime_ns > after:
                    return image.stat().st_mtime_ns
                time.sleep(0.05)
            raise AssertionError("no summary drawn")

        first = drawn(0)
        (tmp_path / "droplet-frames.csv").write_text("".join(frames))
        drawn(first)
    finally:
        watch.send_signal(signal.SIGINT)
        _, err = watch.communicate(timeout=60)
    assert watch.returncode == 0, err
    assert image.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
