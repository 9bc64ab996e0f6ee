"""Builds the module velmora._core with CMake (the project's own build, with the Python module
switched on and the tests and benchmarks off) and places it in the package. The version is the
CMake project version."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(velmora VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        build = Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(os.cpu_count() or 1, 8))
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DVELMORA_PYTHON=ON", "-DVELMORA_TESTS=OFF", "-DVELMORA_BENCH=OFF",
                        f"-DPython_EXECUTABLE={sys.executable}"], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "velmora_python", "--parallel", jobs],
                       check=True)
        built = list((build / "python" / "velmora").glob("_core*.so"))
        if len(built) != 1:
            raise RuntimeError(f"the CMake build left {len(built)} modules _core*.so in {build}")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(
    version=version(),
    package_dir={"": "python"},
    packages=["velmora"],
    ext_modules=[Extension("velmora._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Apart from the CMake build folder build/ of the README's commands.
    options={"build": {"build_base": "build-python"}},
)
