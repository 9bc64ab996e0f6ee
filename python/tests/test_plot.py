"""The plots write non-empty images, draw into the axes given, say their units, the reference
wavelength of the RI and whole frame numbers with no hidden offset, keep the mode labels of close
peaks apart (in the residual plot and on a spectrum), and the module's command writes the summary
beside the results."""

import os
import shutil
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib.text import Text  # noqa: E402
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
    assert len(axes) == 3 and axes[0].get_ylabel() == "radius (nm)"
    assert_png(tmp_path / "summary.png")
    # The frames whose status is not ok are marked (one band each) in every panel.
    for ax in axes:
        assert len(ax.patches) == 2
    plt.close("all")


def whole_ticks(axis):
    return all(float(tick).is_integer() for tick in axis.get_major_locator()())


def test_summary_axes_say_their_units_and_the_reference_wavelength(results):
    axes = velmora.plot.summary(results)
    axes[0].figure.canvas.draw()
    assert [ax.get_ylabel() for ax in axes] == ["radius (nm)", "absolute RI at λ_ref = 625.169 nm",
                                                 "rms residual (nm)"]
    assert axes[2].get_xlabel() == "frame" and whole_ticks(axes[2].xaxis)
    # Tick labels are the values themselves: no offset or factor written at the axis' end.
    assert all(ax.yaxis.get_offset_text().get_text() == "" for ax in axes)
    # The unit the results carry, and a reference wavelength of each frame's own.
    mean = velmora.analyse(droplet_peaks(), **{**DROPLET, "last_frame": 3, "reference_vacuum_wavelength": -1,
                                               "length_unit": "um"})
    own = velmora.plot.summary(mean, ax=plt.subplots()[1])
    low, high = mean.frames["lambda_ref"].min(), mean.frames["lambda_ref"].max()
    assert own[0].get_ylabel() == "radius (um)"
    assert own[1].get_ylabel() == f"absolute RI at each frame's λ_ref ({low:.5g}–{high:.5g} um)"
    assert whole_ticks(own[0].xaxis)
    plt.close("all")


def test_summary_draws_into_given_axes(results):
    figure, ax = plt.subplots()
    drawn = velmora.plot.summary(results, ax=ax)
    assert drawn[0] is ax and drawn[1].get_ylabel() == "absolute RI at λ_ref = 625.169 nm"
    figure, axes = plt.subplots(1, 3)
    assert list(velmora.plot.summary(results, ax=axes)) == list(axes)
    plt.close("all")


def test_residuals_label_every_peak(results, tmp_path):
    ax = velmora.plot.residuals(results, 3, filename=tmp_path / "frame3.png")
    assert_png(tmp_path / "frame3.png")
    labels = {text.get_text() for text in ax.texts}
    frame = results.frame(3)
    assert labels == {f"{p}{n},{l}" for p, n, l in zip(frame["pol"], frame["n"], frame["l"])}
    assert ax.get_xlabel() == "observed wavelength (nm)"
    assert ax.get_ylabel() == "residual, observed − calculated (nm)"
    figure, own = plt.subplots()
    assert velmora.plot.residuals(results, 2, ax=own) is own  # a frame without a fit says so
    assert "too_few_peaks" in own.texts[0].get_text()
    plt.close("all")


@pytest.mark.parametrize("size", [(8, 4.5), (4, 3)])
def test_residual_labels_of_close_peaks_do_not_overlap(results, size):
    # The example's frames hold peaks 0.8 nm apart, closer than their labels are wide.
    figure, ax = plt.subplots(figsize=size, constrained_layout=True)
    velmora.plot.residuals(results, 3, ax=ax)
    figure.canvas.draw()
    # The labels' own boxes, as drawn (without the lines that tie a moved label to its peak).
    boxes = {text.get_text(): Text.get_window_extent(text) for text in ax.texts}
    assert len(boxes) == len(results.frame(3))
    overlapping = [(a, b) for a in boxes for b in boxes if a < b and boxes[a].overlaps(boxes[b])]
    assert overlapping == []
    plt.close("all")


def test_residual_band_is_plus_minus_sigma_of_the_fit(results):
    ax = velmora.plot.residuals(results, 3)
    band = [patch for patch in ax.patches if patch.get_label().startswith("±σ")]
    assert len(band) == 1
    # sigma^2 = sum r^2 / (N - K): N peaks, K = 3 parameters (radius, m0, m1).
    residual = results.frame(3)["residual_nm"].to_numpy()
    sigma = np.sqrt(np.sum(residual**2) / (len(residual) - 3))
    low, high = band[0].get_extents().transformed(ax.transData.inverted()).intervaly
    assert low == pytest.approx(-sigma, rel=1e-9) and high == pytest.approx(sigma, rel=1e-9)
    plt.close("all")


def test_summary_of_a_run_is_titled_by_its_folder(command_run):
    axes = velmora.plot.summary(velmora.read_results(command_run / "droplet-frames.csv"))
    assert axes[0].get_title() == f"{command_run.name}: 30 frames, 30 ok"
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
    # The script, in a copy of the examples folder, started elsewhere: its pictures go beside it, and
    # nothing into the working directory.
    environment = dict(os.environ, MPLBACKEND="Agg")
    examples = tmp_path / "examples"
    (examples / "python").mkdir(parents=True)
    shutil.copy(SOURCE / "examples" / "python" / "droplet.py", examples / "python")
    (examples / "droplet").symlink_to(SOURCE / "examples" / "droplet")
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    done = subprocess.run([sys.executable, str(examples / "python" / "droplet.py")], capture_output=True,
                          text=True, env=environment, cwd=elsewhere, timeout=120)
    assert done.returncode == 0, done.stderr
    for name in ("droplet-summary.png", "droplet-frame1.png", "droplet-evaporation.png"):
        assert_png(examples / "python" / name)
    assert list(elsewhere.iterdir()) == []
    assert "from memory, the same radii: True" in done.stdout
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
    """Each label's text and the box of its text (without the line that ties a moved label to its
    peak)."""
    ax.figure.canvas.draw()
    return [(text.get_text(), Text.get_window_extent(text)) for text in ax.texts]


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
