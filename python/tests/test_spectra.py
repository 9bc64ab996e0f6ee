"""velmora.read_spectra and velmora.find_peaks: the command's code, its numbers to the last bit."""

import io
import subprocess

import numpy as np
import pandas as pd
import pytest

import velmora
from conftest import SOURCE, binary

DATA = SOURCE / "tests" / "data" / "spectra"


def test_find_peaks_gives_the_commands_peak_list():
    spectra = velmora.read_spectra(DATA / "emission-fine.txt")
    assert spectra.intensity.shape == (3, 5000) and spectra.wavelength.shape == (5000,)
    assert list(spectra.frame) == [1, 2, 3]
    table = velmora.find_peaks(*spectra, threads=2)
    assert list(table.columns) == velmora.PEAKLIST_COLUMNS
    out = subprocess.run([binary("velmora"), "peaks", str(DATA / "emission-fine.txt")],
                         capture_output=True, text=True, check=True).stdout
    command = pd.read_csv(io.StringIO(out), float_precision="round_trip")
    pd.testing.assert_frame_equal(table, command, check_exact=True)


def test_formats_single_spectra_and_ragged_axes():
    matrix = velmora.read_spectra(DATA / "small.txt")
    for other in (velmora.read_spectra(DATA / "small"), velmora.read_spectra(DATA / "small.h5")):
        np.testing.assert_array_equal(other.frame, [4, 7, 9])
        np.testing.assert_allclose(other.intensity, matrix.intensity, rtol=1e-6)
    # One spectrum is frame 1; an explicit frame number is kept.
    one = velmora.find_peaks(matrix.wavelength, matrix.intensity[1])
    assert list(one["frame"]) == [1, 1]
    assert list(velmora.find_peaks(matrix.wavelength, matrix.intensity[1], frame=7)["frame"]) == [7, 7]
    # Frames with axes of their own, the shorter padded with NaN, and decreasing wavelengths.
    axes = np.vstack([matrix.wavelength, matrix.wavelength[::-1]])
    values = np.vstack([matrix.intensity[1], matrix.intensity[1][::-1]])
    axes[0, -20:] = np.nan
    values[0, -20:] = np.nan
    both = velmora.find_peaks(axes, values, frame=[2, 3])
    assert list(both["frame"]) == [2, 2, 3, 3]
    np.testing.assert_allclose(both["wavelength"].to_numpy()[:2], both["wavelength"].to_numpy()[2:], atol=1e-4)
    # The window keeps one line.
    assert len(velmora.find_peaks(matrix.wavelength, matrix.intensity[0], window=(620.5, 621.0))) == 1


def test_bad_input_raises_with_the_commands_message(tmp_path):
    bad = tmp_path / "bad.txt"
    bad.write_text("600,1\n601,x\n")
    with pytest.raises(ValueError, match=r"bad\.txt: line 2, column 2: \"x\" is not a number"):
        velmora.read_spectra(bad)
    with pytest.raises(ValueError, match="has no dataset /counts"):
        velmora.read_spectra(DATA / "small.h5", intensity="/counts")
    w = np.linspace(600, 601, 50)
    with pytest.raises(ValueError, match="wavelength 3: wavelength 600.5 after 600.8"):
        velmora.find_peaks(np.r_[600.4, 600.8, 600.5, w[3:]], np.ones(50))
    with pytest.raises(ValueError, match="min_snr"):
        velmora.find_peaks(w, np.ones(50), min_snr=0)
    with pytest.raises(ValueError, match="do not fit"):
        velmora.find_peaks(w[:10], np.ones(50))


def test_found_peaks_are_weighed_by_their_sigma():
    """The peaks find_peaks gives carry their sigma into velmora.analyse, which weighs them by it: the
    radius of each frame lies within 3 of its standard deviations of the truth, chi2_reduced says the
    stated sigma fit the residuals; without sigma there is none. The spectra keys belong to files."""
    peaks = velmora.find_peaks(*velmora.read_spectra(DATA / "emission-fine.txt"), instrument_fwhm=0.03)
    settings = dict(radius_min=4960.0, radius_max=5020.0, radius_step="auto", ri_min=1.323, ri_max=1.343,
                    ri_step="auto", mode_order_min=1, mode_order_max=2, ri_degree=0, reference_wavelength=625.0,
                    medium_ri=1.00027)
    weighted = velmora.analyse(peaks, **settings).frames
    plain = velmora.analyse(peaks[["frame", "wavelength"]], **settings).frames
    truth = np.array([5000.0, 4998.5, 4997.0])
    assert list(weighted["status"]) == ["ok"] * 3
    assert np.all(np.abs(weighted["radius"] - truth) <= 3 * weighted["radius_sd"])
    assert np.all((weighted["chi2_reduced"] > 0.3) & (weighted["chi2_reduced"] < 3))
    assert plain["chi2_reduced"].isna().all()
    bad = peaks.assign(sigma=-peaks["sigma"])
    with pytest.raises(ValueError, match="sigma -"):
        velmora.analyse(bad, **settings)
    with pytest.raises(ValueError, match="spectra_file is not taken here"):
        velmora.analyse(peaks, spectra_file="x.txt", **settings)


BEAD = SOURCE / "tests" / "data" / "scattering_set"


@pytest.mark.parametrize("spectra, right, wrong", [("spectra.txt", "scattering", "pole"),
                                                   ("emission-spectra.txt", "pole", "scattering")])
def test_the_peak_model_of_the_spectra_explains_their_peaks(spectra, right, wrong):
    # A bead of Q 250 to 700 (tests/data/scattering_set): its scattering maxima lie 0.02 to 0.1 nm blue
    # of its resonance positions. The peaks found in its spectra, weighed by their sigma, are
    # explained by the model of the spectra with a chi^2 per degree of freedom many times below the
    # other model's. velmora peaks' symmetric profiles put the centres of the asymmetric scattering
    # lines 0.003 to 0.02 nm red of their maxima, many times their sigma, so that on scattering
    # spectra the radius is still about 1.8 nm off with either model; on emission spectra the pole
    # model's radius lies within 0.4 nm, the scattering model's 3.4 nm off.
    peaks = velmora.find_peaks(*velmora.read_spectra(BEAD / spectra))
    settings = dict(radius_min=3950.0, radius_max=4050.0, radius_step="auto", ri_min=1.57, ri_max=1.61,
                    ri_step="auto", mode_order_min=1, mode_order_max=1, ri_degree=0,
                    reference_vacuum_wavelength=650.0, medium_ri=1.333)
    truth = pd.read_csv(BEAD / "spectra-truth.txt", sep=" ", comment="#", names=["frame", "radius", "m"])
    frames = {model: velmora.analyse(peaks, peak_model=model, **settings).frames for model in (right, wrong)}
    assert (4 * frames[right]["chi2_reduced"] < frames[wrong]["chi2_reduced"]).all()
    if right == "pole":
        errors = {model: (f["radius"] - truth["radius"]).abs() for model, f in frames.items()}
        assert (errors[right] < 0.5).all() and (errors[wrong] > 2).all(), errors
