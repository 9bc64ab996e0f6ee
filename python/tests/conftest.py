"""Shared fixtures: the bundled droplet example, copied to a fresh folder, and the command's own
run of it, against which the package's results are compared."""

import os
import shutil
import subprocess
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parents[2]
EXAMPLE = SOURCE / "examples" / "droplet"
INPUTS = ("parameters.in", "advanced.in", "peaks.txt")


def binary(name):
    """A program of the build, from the environment the test suite sets (VELMORA_BINARY, and
    velmora-calc beside it)."""
    velmora = os.environ.get("VELMORA_BINARY")
    if not velmora:
        pytest.skip("VELMORA_BINARY names no velmora build")
    return str(Path(velmora).with_name(name))


def example_copy(folder):
    """The example's input files in `folder`."""
    folder.mkdir(parents=True, exist_ok=True)
    for name in INPUTS:
        shutil.copy(EXAMPLE / name, folder / name)
    return folder


def run_command(folder):
    """Runs the velmora program in `folder`; returns the completed process."""
    return subprocess.run([binary("velmora")], cwd=folder, capture_output=True, timeout=120)


@pytest.fixture(scope="session")
def command_run(tmp_path_factory):
    """A folder in which the velmora program ran the bundled example."""
    folder = example_copy(tmp_path_factory.mktemp("command"))
    done = run_command(folder)
    assert done.returncode == 0, done.stderr
    return folder


@pytest.fixture()
def example(tmp_path):
    """A fresh copy of the bundled example's input files."""
    return example_copy(tmp_path / "droplet")
