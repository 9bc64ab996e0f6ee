"""Runs, in-memory analyses and the reading of results: the package's tables are the command's
results, value for value, and its refusals are the command's messages."""

import fcntl
import os
import shutil
import signal
import subprocess
import threading
import tomllib

import numpy as np
import pandas as pd
import pytest

import velmora
from conftest import EXAMPLE, binary, run_command

# The settings of examples/droplet/parameters.in and advanced.in under the keyword file's names: the
# required keys (the options are off, as there). The legacy files' reference wavelength 625 lies on
# the medium's scale: in vacuum it is 625 * 1.00027, written as velmora convert writes it.
DROPLET = dict(radius_min=4900, radius_max=5100, radius_step=2, ri_min=1.323, ri_max=1.343, ri_step=0.0009,
               dispersion_min=0, dispersion_max=16, dispersion_step=2, mode_order_min=1, mode_order_max=2,
               ri_degree=1, reference_vacuum_wavelength=625.16874999999993, medium_ri=[1.00027])


def droplet_peaks():
    table = pd.read_csv(EXAMPLE / "peaks.txt", sep=r"\s+", header=None, names=["frame", "wavelength"])
    return table


def assert_same_results(a, b):
    pd.testing.assert_frame_equal(a.frames, b.frames, check_exact=True)
    pd.testing.assert_frame_equal(a.peaks, b.peaks, check_exact=True)


def test_run_writes_what_the_command_writes_and_nothing_without_write(command_run, example):
    before = sorted(p.name for p in example.iterdir())
    quiet = velmora.run(example)
    assert sorted(p.name for p in example.iterdir()) == before
    written = velmora.run(example / "parameters.in", threads=2, write=True)
    for name in ("droplet.txt", "droplet-IndexAndRadius.txt"):
        assert (example / name).read_bytes() == (command_run / name).read_bytes(), name
    assert_same_results(quiet, written)

    frames = quiet.frames
    assert list(frames.columns[:len(velmora.FRAME_COLUMNS)]) == velmora.FRAME_COLUMNS
    assert list(quiet.peaks.columns[:len(velmora.PEAK_COLUMNS)]) == velmora.PEAK_COLUMNS
    assert frames["frame"].tolist() == list(range(1, 31)) and (frames["status"] == "ok").all()
    # Every fitted radius within 1 nm of the example's truth, and the observed wavelengths listed.
    truth = np.loadtxt(EXAMPLE / "truth.txt")
    np.testing.assert_allclose(frames["radius"], truth[:, 1], atol=1.0)
    np.testing.assert_allclose(quiet.peaks["wavelength_obs"], droplet_peaks()["wavelength"], rtol=1e-5)
    np.testing.assert_allclose(quiet.peaks["residual_nm"],
                               quiet.peaks["wavelength_obs"] - quiet.peaks["wavelength_calc"], rtol=0)


def test_a_stored_mode_table_only_with_write(example):
    advanced = example / "advanced.in"
    advanced.write_text(advanced.read_text().replace("0, 595, 655", "1, 595, 655"))
    velmora.run(example)
    assert not (example / "mode-table.dat").exists()
    velmora.run(example, write=True)
    assert (example / "mode-table.dat").stat().st_size > 0


def test_ctrl_c_ends_the_table_build(example):
    # A build of many seconds, interrupted half a second in: KeyboardInterrupt from the build itself,
    # which stores nothing (were the interrupt seen only between frames, the table would be stored).
    bad_parameters(example, 10, "1.323, 1.343, 0.0000005")
    advanced = example / "advanced.in"
    advanced.write_text(advanced.read_text().replace("0, 595, 655", "1, 595, 655"))
    timer = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            velmora.run(example, threads=2, write=True)
    finally:
        timer.cancel()
    assert not (example / "mode-table.dat").exists() and not (example / "droplet.txt").exists()


def test_console_text_only_when_not_quiet(example, capsys):
    velmora.run(example)
    assert capsys.readouterr().out == ""
    velmora.run(example, quiet=False)
    lines = capsys.readouterr().out.splitlines()
    assert lines[0] == "Constructing table of modes." and lines[1] == "Table of modes is built."
    assert lines[2].startswith("Frame: 1 of 30 was completed in ") and len(lines) == 32


def test_read_results_of_the_command_equals_run(command_run):
    expected = velmora.run(command_run)
    for path in (command_run, command_run / "droplet.txt", command_run / "droplet-IndexAndRadius.txt",
                 command_run / "droplet", command_run / "parameters.in"):
        assert_same_results(velmora.read_results(path), expected)


def test_read_results_takes_any_line_end(command_run, tmp_path):
    # The legacy file alone carries no uncertainties and no margin: those columns are NaN, the others
    # are the tables' values.
    text = (command_run / "droplet.txt").read_bytes()
    tables = velmora.read_results(command_run)
    for name, lineend in (("lf", b"\n"), ("cr", b"\r")):
        (tmp_path / f"{name}.txt").write_bytes(text.replace(b"\r\n", lineend))
        legacy = velmora.read_results(tmp_path / f"{name}.txt")
        missing = [c for c in legacy.frames.columns if legacy.frames[c].isna().all()]
        assert {"radius_sd", "m0_sd", "margin"} <= set(missing)
        pd.testing.assert_frame_equal(legacy.frames.drop(columns=missing), tables.frames.drop(columns=missing),
                                      check_exact=True)
        pd.testing.assert_frame_equal(legacy.peaks, tables.peaks, check_exact=True)


def test_read_results_of_a_legacy_file_in_a_dispersive_medium(example):
    # The reference wavelength and the absolute RI derived from the legacy file alone are the run's,
    # bit for bit: the medium's RI and the vacuum wavenumber are the program's own functions. Each
    # frame's mean wavenumber is its reference, so that the frames try thirty of them.
    for line, text in ((16, "-1"), (19, "2"), (20, "1.00027, 2.5, 1000")):
        bad_parameters(example, line, text)
    expected = velmora.run(example, write=True)
    for name in ("droplet-frames.csv", "droplet-peaks.csv"):
        (example / name).unlink()
    legacy = velmora.read_results(example)
    for column in ("lambda_ref", "ri_absolute"):
        pd.testing.assert_series_equal(legacy.frames[column], expected.frames[column], check_exact=True)


def test_read_results_leaves_out_a_frame_cut_by_a_kill(command_run, tmp_path):
    # A run killed outright can end a file at any byte of the frame it was writing; the whole frames
    # before it are read as they are, and the cut one is left out with a warning.
    whole = velmora.read_results(command_run)
    text = (command_run / "droplet.txt").read_bytes()
    last = text.rfind(b" Frame:\t")
    for cut in (last + 3, last + 12, last + 300, text.rfind(b" Mean"), len(text) - 2):
        (tmp_path / "droplet.txt").write_bytes(text[:cut])
        with pytest.warns(UserWarning, match="droplet.txt: its last frame(, 30,)? is cut off"):
            legacy = velmora.read_results(tmp_path / "droplet.txt")
        assert legacy.frames["frame"].tolist() == list(range(1, 30))
        pd.testing.assert_frame_equal(legacy.peaks, whole.peaks[whole.peaks["frame"] < 30], check_exact=True)
    # In the tables, the frame a cut row belongs to is left out of both, with the row's warning; so is a
    # frame whose peak rows end early at a row boundary, or whose block the legacy file lacks.
    peaks = (command_run / "droplet-peaks.csv").read_bytes()
    cuts = [("frames", 9, "droplet-frames.csv: its last row is cut off"),
            ("peaks", 9, "droplet-peaks.csv: its last row is cut off"),
            ("peaks", len(peaks) - peaks.rfind(b"\n30,", 0, len(peaks) - 1) - 1,
             r"frame 30 has 19 rows in .*droplet-peaks.csv, but its row in .*droplet-frames.csv counts 20 peaks")]
    for name, cut, warning in cuts:
        for table in ("frames", "peaks"):
            shutil.copy(command_run / f"droplet-{table}.csv", tmp_path / f"droplet-{table}.csv")
        table = (command_run / f"droplet-{name}.csv").read_bytes()
        (tmp_path / f"droplet-{name}.csv").write_bytes(table[:-cut])
        with pytest.warns(UserWarning, match=warning):
            tables = velmora.read_results(tmp_path / "droplet-frames.csv")
        pd.testing.assert_frame_equal(tables.frames, whole.frames[whole.frames["frame"] < 30], check_exact=True)
        pd.testing.assert_frame_equal(tables.peaks, whole.peaks[whole.peaks["frame"] < 30], check_exact=True)
    # A frame whose legacy block is missing (the legacy file cut short above) is left out of the tables.
    shutil.copy(command_run / "droplet-IndexAndRadius.txt", tmp_path / "droplet-IndexAndRadius.txt")
    for table in ("frames", "peaks"):
        shutil.copy(command_run / f"droplet-{table}.csv", tmp_path / f"droplet-{table}.csv")
    with pytest.warns(UserWarning, match=r"frame 30 has no blocks in .*droplet.txt, but its row in"):
        tables = velmora.read_results(tmp_path / "droplet-frames.csv")
    assert tables.frames["frame"].tolist() == list(range(1, 30))


def test_read_results_prefers_the_tidy_tables(command_run, tmp_path):
    expected = velmora.run(command_run)
    base = tmp_path / "droplet"
    expected.frames.to_csv(f"{base}-frames.csv", index=False, na_rep="")
    expected.peaks.to_csv(f"{base}-peaks.csv", index=False, na_rep="")
    shutil.copy(command_run / "droplet.txt", tmp_path / "droplet.txt")
    got = velmora.read_results(f"{base}-frames.csv")
    pd.testing.assert_frame_equal(got.frames, expected.frames, rtol=1e-15)
    pd.testing.assert_frame_equal(got.peaks, expected.peaks, rtol=1e-15)


def test_read_results_of_tables_with_other_columns(command_run, tmp_path):
    # A table another writer made: a column of the program's missing (NaN), columns of its own after
    # the program's, each of the type its values show; no peaks table (no rows, the columns' types).
    expected = velmora.run(command_run)
    expected.frames.drop(columns=["margin"]).assign(note="x", count=7).to_csv(tmp_path / "droplet-frames.csv",
                                                                              index=False)
    got = velmora.read_results(tmp_path / "droplet-frames.csv")
    assert list(got.frames.columns) == velmora.FRAME_COLUMNS + ["note", "count"]
    assert got.frames["margin"].dtype == np.float64 and got.frames["margin"].isna().all()
    assert got.frames["count"].dtype == np.int64 and got.frames["note"].dtype == object
    pd.testing.assert_frame_equal(got.frames[velmora.FRAME_COLUMNS].drop(columns=["margin"]),
                                  expected.frames.drop(columns=["margin"]), check_exact=True)
    assert list(got.peaks.columns) == velmora.PEAK_COLUMNS and len(got.peaks) == 0
    assert (got.peaks.dtypes == expected.peaks.dtypes).all()


def converted(example):
    """velmora convert's keyword file of the example: its path, and its keys outside [files] as
    keyword arguments."""
    done = subprocess.run([binary("velmora"), "convert", str(example)], capture_output=True, timeout=60)
    assert done.returncode == 0, done.stderr
    with open(example / "velmora.toml", "rb") as file:
        sections = tomllib.load(file)
    del sections["files"]
    return example / "velmora.toml", {key: value for keys in sections.values() for key, value in keys.items()}


@pytest.mark.parametrize("form", ["dataframe", "arrays", "modes", "keyword file"])
def test_analyse_equals_run(command_run, example, form):
    expected = velmora.run(command_run)
    peaks = droplet_peaks()
    if form == "dataframe":
        got = velmora.analyse(peaks, **DROPLET)
    elif form == "keyword file":
        # Every key of the converted file as a keyword argument; and the run of that file.
        path, keys = converted(example)
        assert_same_results(velmora.run(path), expected)
        got = velmora.analyse(peaks, **keys)
    elif form == "arrays":
        got = velmora.analyse((peaks["frame"].to_numpy(), peaks["wavelength"].to_list()), threads=3, **DROPLET)
    else:
        # Given modes (those the search found) are used as the peak list's known assignments.
        known = peaks.assign(n=expected.peaks["n"], l=expected.peaks["l"], pol=expected.peaks["pol"])
        got = velmora.analyse(known, **DROPLET)
        pd.testing.assert_frame_equal(got.peaks[["n", "l", "pol"]], expected.peaks[["n", "l", "pol"]])
        np.testing.assert_allclose(got.frames["radius"], expected.frames["radius"], rtol=1e-9)
        return
    assert_same_results(got, expected)


def test_analyse_reports_frames_without_a_result(example):
    peaks = droplet_peaks()
    # Frame 2 keeps one peak, fewer than the two parameters of a constant RI function.
    peaks = peaks[(peaks["frame"] != 2) | (peaks.index == peaks.index[peaks["frame"] == 2][0])]
    results = velmora.analyse(peaks, **{**DROPLET, "last_frame": 3})
    assert results.frames["status"].tolist() == ["ok", "too_few_peaks", "ok"]
    row = results.frames.iloc[1]
    assert row["peaks"] == 1 and np.isnan(row["radius"]) and (results.peaks["frame"] != 2).all()
    # Without an assignment the orders are not available either, in memory as in the written table.
    assert np.isnan(row["orders"])
    peaks.to_csv(example / "peaks.txt", sep=" ", header=False, index=False)
    assert_same_results(velmora.run(example, write=True), velmora.read_results(example))


def bad_parameters(example, line, text):
    path = example / "parameters.in"
    lines = path.read_text().split("\n")
    lines[line - 1] = text
    path.write_text("\n".join(lines))


@pytest.mark.parametrize("line, text", [(13, "1, 101"), (9, "4900, 5100, 0"), (6, "0, -1, 1")])
def test_bad_settings_raise_the_message_the_command_prints(example, line, text, monkeypatch):
    bad_parameters(example, line, text)
    done = run_command(example)
    assert done.returncode == 2
    message = done.stderr.decode().strip()
    # Run in the folder, the command's message; run from elsewhere, the same naming the folder.
    monkeypatch.chdir(example)
    with pytest.raises(ValueError) as raised:
        velmora.run()
    assert str(raised.value) == message
    monkeypatch.chdir(example.parent)
    with pytest.raises(ValueError) as raised:
        velmora.run("droplet")
    assert str(raised.value) == "droplet/" + message


def test_the_older_reference_key_keeps_its_meaning_and_names_the_newer(command_run):
    # reference_wavelength is on the medium's scale, as the legacy files' lambda0: the example's 625
    # gives the command's run, with a warning that names the vacuum wavelength it stands for.
    settings = {name: value for name, value in DROPLET.items() if name != "reference_vacuum_wavelength"}
    with pytest.warns(UserWarning, match=r"^reference_wavelength 625 is read on the medium's scale.*"
                                         r"which reference_vacuum_wavelength = 625\.168749"):
        older = velmora.analyse(droplet_peaks(), reference_wavelength=625, **settings)
    assert_same_results(older, velmora.run(command_run))
    with pytest.raises(ValueError, match="both give the reference wavelength"):
        velmora.analyse(droplet_peaks(), reference_wavelength=625, **DROPLET)


@pytest.mark.parametrize("settings, message", [
    ({"mode_order_max": 101}, "velmora.analyse: mode_order_max is 101, but mode orders must lie within 1..100"),
    ({"radius_step": 0}, "velmora.analyse: radius_step is 0, but a grid step must be positive"),
    ({"radius_mn": 4900}, "velmora.analyse: unknown key radius_mn (did you mean radius_min?)"),
    ({"minrad": 4900, "verbose": True}, "velmora.analyse: unknown keys minrad and verbose"),
    ({"mode_order_max": 2.5}, "velmora.analyse: mode_order_max is 2.5, but it must be an integer"),
    ({"reduced_search": 1}, "velmora.analyse: reduced_search is 1, but it must be true or false"),
    ({"mode_table": "Load"}, 'velmora.analyse: mode_table is "Load", but it must be "build", "store" or "load"'),
    ({"radius_max": None}, "velmora.analyse: missing key radius_max in section [search]"),
    ({"dispersion_step": None}, "velmora.analyse: missing key dispersion_step in section [search]; it is needed"),
    ({"peak_list": "peaks.txt"}, "velmora.analyse: peak_list is not taken here"),
    ({"known_assignments": True}, "velmora.analyse: known_assignments is true, but the peaks carry no modes"),
])
def test_bad_keyword_settings_raise(settings, message):
    values = {name: value for name, value in {**DROPLET, **settings}.items() if value is not None}
    with pytest.raises(ValueError) as raised:
        velmora.analyse(droplet_peaks(), **values)
    assert str(raised.value).startswith(message)


@pytest.mark.parametrize("change, message", [
    (lambda p: p.assign(frame=p["frame"] - 1), "peak 1: frame number 0 is below 1"),
    (lambda p: p.iloc[::-1], "frame numbers must not decrease"),
    (lambda p: p.assign(wavelength=-p["wavelength"]), "is not a positive finite number"),
    (lambda p: p.iloc[:0], "the peak list holds no peak"),
])
def test_bad_peaks_raise(change, message):
    with pytest.raises(ValueError, match=message):
        velmora.analyse(change(droplet_peaks()), **DROPLET)


@pytest.mark.parametrize("call, message", [
    (lambda folder: velmora.run(folder, threads=100000), "threads is 100000, but a run takes at most"),
    (lambda folder: velmora.run(folder, threads=10**30, write=True), r"threads is \d+, but a run takes at most"),
    (lambda folder: velmora.analyse(droplet_peaks(), threads=5000, **DROPLET), "threads is 5000, but"),
    (lambda folder: velmora.resonance(np.arange(2, 5000), 1, 1.33, "TE", threads=100000), "threads is 100000"),
])
def test_refused_calls_raise_and_write_nothing(example, call, message):
    before = sorted(p.name for p in example.iterdir())
    with pytest.raises(ValueError, match=message):
        call(example)
    assert sorted(p.name for p in example.iterdir()) == before


def test_a_run_that_writes_is_refused_where_the_command_is(example):
    # Results over the peak list, and results another run holds the lock of: nothing is written.
    bad_parameters(example, 4, "peaks")
    before = {p.name: p.read_bytes() for p in example.iterdir()}
    with pytest.raises(ValueError, match="the results file .*peaks.txt is the peak list .*peaks.txt of this run"):
        velmora.run(example, write=True)
    assert {p.name: p.read_bytes() for p in example.iterdir()} == before
    velmora.run(example)  # a run that writes nothing takes any names
    bad_parameters(example, 4, "droplet")
    with open(example / "droplet.lock", "w") as lock:
        lock.write("4242\n")
        lock.flush()
        fcntl.flock(lock, fcntl.LOCK_EX)
        with pytest.raises(ValueError, match="another velmora run, process 4242, is writing these results"):
            velmora.run(example, write=True)
    assert not (example / "droplet.txt").exists()


def test_a_thread_count_from_the_environment_is_bounded_too(example, monkeypatch):
    monkeypatch.setenv("VELMORA_THREADS", "1000000")
    with pytest.raises(ValueError, match="VELMORA_THREADS is 1000000, but a run takes at most"):
        velmora.run(example)


def test_missing_paths_raise_file_errors(tmp_path):
    with pytest.raises(FileNotFoundError):
        velmora.run(tmp_path / "nowhere")
    with pytest.raises(FileNotFoundError):
        velmora.read_results(tmp_path / "nothing")
    with pytest.raises(ValueError, match="parameters.in"):
        velmora.run(tmp_path)


def test_auto_steps_and_reasons(example):
    # "auto" steps as keyword arguments give the example's fits; a peak far from every mode is left
    # out with its flag, and the frame's reasons and left-out count are in the tables.
    peaks = droplet_peaks()
    auto = {**DROPLET, "radius_step": "auto", "ri_step": "auto", "dispersion_step": "auto", "last_frame": 2}
    clean = velmora.analyse(peaks, **auto)
    assert clean.frames["status"].tolist() == ["ok", "ok"] and (clean.frames["reason"] == "").all()
    np.testing.assert_allclose(clean.frames["radius"], velmora.analyse(peaks, **{**DROPLET, "last_frame": 2})
                               .frames["radius"], rtol=1e-8)
    spurious = pd.concat([peaks, pd.DataFrame({"frame": [1], "wavelength": [620.0]})]).sort_values(
        "frame", kind="stable")
    results = velmora.analyse(spurious, **auto)
    assert results.frames["peaks_left_out"].tolist() == [1, 0]
    left = results.peaks[results.peaks["flag"] != ""]
    assert left["wavelength_obs"].tolist() == [620.0] and left["flag"].iloc[0] in ("outlier", "unassigned")
    np.testing.assert_allclose(results.frames["radius"], clean.frames["radius"], rtol=1e-9)
    assert results.reasons.loc[("ok", "")] == 2
