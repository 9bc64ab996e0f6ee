#!/usr/bin/env bash
# Installs what velmora's build, tests and benchmarks need on a fresh Debian machine, with apt-get,
# skipping what is already there. Run as root (or with sudo available); safe to run again.
#
# Usage: bash tools/install-dependencies.sh [PACKAGE ...]   (further packages a tool needs, installed
#        the same way, e.g. the fuzzing compiler of tools/fuzz_inputs.sh)
set -euo pipefail

packages=(
    g++ make cmake                        # the build
    libgtest-dev libbenchmark-dev bc      # tests and benchmarks (bc for tools/bench-against-commit.sh)
    libcli11-dev libtomlplusplus-dev      # command line and keyword configuration
    libboost-dev                          # Boost.Math: the quantiles of the assignment confidence
    libssl-dev                            # the digest of the stored mode table
    pkg-config libhdf5-dev                # spectra: HDF5 files
    libeigen3-dev                         # spectra: the linear algebra of the line-shape fits
    pybind11-dev python3-pybind11 python3-dev python3-venv python3-pip python3-setuptools python3-wheel
    python3-numpy python3-pandas python3-matplotlib python3-pytest  # the Python package and its tests
    python3-mpmath python3-scipy python3-h5py  # the reference-data generators in tools/ (mie_series.py: scipy), the peaks benchmark
    slurmctld slurmd slurm-client munge   # the job-array test on a private Slurm cluster
    "$@"
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if ((${#missing[@]} == 0)); then
    exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "install-dependencies: run as root to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
# Services of the Slurm and munge packages are not started by the installation: the tests start
# private ones of their own.
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
