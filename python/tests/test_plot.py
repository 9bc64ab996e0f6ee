"""The plots write non-empty images, draw into the axes given, label the peaks of a spectrum with their
modes where no label covers another, and the module's command writes the summary beside the results."""

import os
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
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


# A bead's spectra in which every peak is one mode's (tests/data/scattering_set), its peaks and a run
# of them with the scattering model.
BEAD = SOURCE / "tests" / "data" / "scattering_set"
BEAD_SETTINGS = dict(radius_min=3950.0, radius_max=4050.0, radius_step="auto", ri_min=1.57, ri_max=1.61,
                     ri_step="auto", mode_order_min=1, mode_order_max=1, ri_degree=0, reference_wavelength=650.0,
                     medium_ri=1.333, peak_model="scattering")


@pytest.fixture(scope="module")
def bead():
    spectra = velmora.read_spectra(BEAD / "spectra.txt")
    return spectra, velmora.analyse(velmora.find_peaks(*spectra), **BEAD_SETTINGS)


def label_boxes(ax):
    ax.figure.canvas.draw()
    renderer = ax.figure.canvas.get_renderer()
    return [(text.get_text(), text.get_window_extent(renderer)) for text in ax.texts]


def assert_apart(boxes):
    for i, (first, a) in enumerate(boxes):
        for second, b in boxes[i + 1:]:
            assert not a.overlaps(b), f"{first} covers {second}"


def test_spectrum_labels_every_peak_with_its_mode_and_keeps_the_labels_apart(bead, tmp_path):
    spectra, results = bead
    ax = velmora.plot.spectrum(results, 1, spectra=spectra, filename=tmp_path / "spectrum.png")
    assert_png(tmp_path / "spectrum.png")
    frame = results.frame(1)
    boxes = label_boxes(ax)
    assert sorted(text for text, _ in boxes) == sorted(f"{p}{n},{l}" for p, n, l in zip(frame["pol"], frame["n"],
                                                                                         frame["l"]))
    assert_apart(boxes)
    assert ax.get_xlabel() == "wavelength (nm)" and "radius" in ax.get_title()
    assert [line.get_label() for line in ax.get_lines()][:2] == ["spectrum", "baseline"]
    # Peaks that lie closer than their labels are wide: the labels are stacked, none covers another.
    crowded = velmora.Results(results.frames, results.peaks.assign(
        wavelength_obs=lambda peaks: np.where(peaks["frame"] == 1, 650 + 0.01 * peaks["peak"], peaks["wavelength_obs"])))
    figure, own = plt.subplots()
    assert velmora.plot.spectrum(crowded, 1, ax=own, spectra=spectra, unit="um") is own
    boxes = label_boxes(own)
    assert len(boxes) == len(frame) and own.get_xlabel() == "wavelength (um)"
    assert_apart(boxes)
    assert max(box.y1 for _, box in boxes) <= own.bbox.y1
    plt.close("all")


def test_spectrum_of_spectra_alone_and_what_it_refuses(bead):
    spectra, results = bead
    ax = velmora.plot.spectrum(BEAD / "spectra.txt", 2, min_snr=10)
    assert len(ax.texts) == 0 and "18 peaks" in ax.get_title()
    with pytest.raises(ValueError, match="give the spectra"):
        velmora.plot.spectrum(results, 1)
    with pytest.raises(ValueError, match="frame 3 is not among"):
        velmora.plot.spectrum(spectra, 3)
    plt.close("all")
