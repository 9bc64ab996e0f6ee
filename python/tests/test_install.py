"""The package installs offline into a fresh virtual environment over the system's packages, as
the README says, from a copy of the source tree, and the installed package runs."""

import os
import shutil
import subprocess
import sys

from conftest import SOURCE


def test_pip_install_into_a_fresh_environment_works_offline(tmp_path):
    source = tmp_path / "source"
    def ignore(folder, names):
        # The build folders at the top of the tree, and what git keeps or Python leaves behind.
        top = folder == str(SOURCE)
        return [n for n in names if (top and n.startswith("build")) or n in (".git", "__pycache__")
                or n.endswith(".egg-info")]

    shutil.copytree(SOURCE, source, ignore=ignore)
    environment = tmp_path / "env"
    # Nothing of the test's own build may be found: only the installed package.
    clean = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    # The README's two commands, with --no-index to show that nothing is fetched.
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(environment)], check=True,
                   timeout=300)
    python = environment / "bin" / "python"
    install = subprocess.run([str(environment / "bin" / "pip"), "install", "--no-build-isolation", "--no-index", "."],
                             cwd=source, capture_output=True, text=True, timeout=600, env=clean)
    assert install.returncode == 0, install.stdout[-3000:] + install.stderr[-3000:]
    check = subprocess.run(
        [str(python), "-c", "import velmora, velmora.plot; print(velmora.__file__); "
                            "print(velmora.resonance(100, 1, 1.33, 'TE').real)"],
        cwd=tmp_path, capture_output=True, text=True, timeout=120, env=clean)
    assert check.returncode == 0, check.stderr
    location, value = check.stdout.split()
    assert location.startswith(str(environment)) and float(value) == velmora_value()


def velmora_value():
    import velmora

    return velmora.resonance(100, 1, 1.33, "TE").real
