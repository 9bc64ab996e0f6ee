"""The plots write non-empty images, draw into the axes given, and the module's command writes
the summary beside the results."""

import os
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import pandas as pd  # noqa: E402
import pytest  # noqa: E402

import velmora  # noqa: E402
import velmora.plot  # noqa: E402
from conftest import SOURCE  # noqa: E402
from test_analysis import DROPLET, droplet_peaks  # noqa: E402

PNG = b"\x89PNG\r\n\x1a\n"


def assert_png(path):
    data = path.read_bytes()
    assert data.startswith(PNG) and len(data) > 10_000


@pytest.fixture(scope="module")
def results():
    """The example with frame 2 left with one peak (too_few_peaks) and frame 4 without any."""
    peaks = droplet_peaks()
    first = peaks.index[peaks["frame"] == 2][0]
    peaks = peaks[((peaks["frame"] != 2) | (peaks.index == first)) & (peaks["frame"] != 4)]
    return velmora.analyse(peaks, **{**DROPLET, "last_frame": 8})


def test_summary_writes_an_image_and_returns_its_three_panels(results, tmp_path):
    axes = velmora.plot.summary(results, filename=tmp_path / "summary.png")
    assert len(axes) == 3 and axes[0].get_ylabel() == "radius"
    assert_png(tmp_path / "summary.png")
    # The frames whose status is not ok are marked (one band each) in every panel.
    for ax in axes:
        assert len(ax.patches) == 2
    plt.close("all")


def test_summary_draws_into_given_axes(results):
    figure, ax = plt.subplots()
    drawn = velmora.plot.summary(results, ax=ax)
    assert drawn[0] is ax and drawn[1].get_ylabel() == "absolute RI"
    figure, axes = plt.subplots(1, 3)
    assert list(velmora.plot.summary(results, ax=axes)) == list(axes)
    plt.close("all")


def test_residuals_label_every_peak(results, tmp_path):
    ax = velmora.plot.residuals(results, 3, filename=tmp_path / "frame3.png")
    assert_png(tmp_path / "frame3.png")
    labels = {text.get_text() for text in ax.texts}
    frame = results.frame(3)
    assert labels == {f"{p}{n},{l}" for p, n, l in zip(frame["pol"], frame["n"], frame["l"])}
    figure, own = plt.subplots()
    assert velmora.plot.residuals(results, 2, ax=own) is own  # a frame without a fit says so
    assert "too_few_peaks" in own.texts[0].get_text()
    plt.close("all")


def test_module_command_writes_the_summary_beside_the_results(command_run):
    environment = dict(os.environ, MPLBACKEND="Agg")
    done = subprocess.run([sys.executable, "-m", "velmora.plot", str(command_run)], capture_output=True,
                          text=True, env=environment, timeout=120)
    assert done.returncode == 0, done.stderr
    target = command_run / "droplet-summary.png"
    assert done.stdout.strip() == str(target)
    assert_png(target)
    missing = subprocess.run([sys.executable, "-m", "velmora.plot", str(command_run / "nothing")],
                             capture_output=True, text=True, env=environment, timeout=120)
    assert missing.returncode == 2 and missing.stderr.startswith("velmora.plot: ")


def test_the_example_script_runs_and_fits_the_evaporation_rate(tmp_path):
    environment = dict(os.environ, MPLBACKEND="Agg")
    script = SOURCE / "examples" / "python" / "droplet.py"
    done = subprocess.run([sys.executable, str(script), str(tmp_path)], capture_output=True, text=True,
                          env=environment, timeout=120)
    assert done.returncode == 0, done.stderr
    for name in ("droplet-summary.png", "droplet-frame1.png", "droplet-evaporation.png"):
        assert_png(tmp_path / name)
    # The example's droplet loses about 2 nm of radius per frame from 5010 nm: d(a^2)/dt of about
    # 2 * 5000 * 2 nm^2 per 0.5 s.
    rate = float(done.stdout.split("K = ")[1].split()[0])
    assert 38000 < rate < 42000
