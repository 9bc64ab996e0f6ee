#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages one job with velmora needs, skipping what is already
# there. Run as root (or with sudo available); safe to run again.
#
# Usage: bash tools/install-dependencies.sh [GROUP] [PACKAGE ...]
#
#   velmora   building and running the programs velmora and velmora-calc: the compiler, CMake and
#             the libraries they link
#   python    that, and the Python package with its plots: pybind11, numpy, pandas, matplotlib,
#             and venv and pip to install it
#   tests     (the default) everything the test suite and the benchmarks need: both groups above,
#             GoogleTest and Google Benchmark, pytest, the reference-data generators of tools/
#             (mpmath, scipy, h5py), and Slurm and munge for the job-array test
#
# Further packages a tool needs are installed the same way, after the group (or in place of it,
# beside everything), e.g. the fuzzing compiler of tools/fuzz_inputs.sh.
set -euo pipefail

velmora=(
    g++ make cmake                        # the build
    libcli11-dev libtomlplusplus-dev      # command line and keyword configuration
    libboost-dev                          # Boost.Math: the quantiles of the assignment confidence
    libssl-dev                            # the digest of the stored mode table
    pkg-config libhdf5-dev                # spectra: HDF5 files
    libeigen3-dev                         # spectra: the linear algebra of the line-shape fits
)
python=(
    "${velmora[@]}"
    pybind11-dev python3-pybind11 python3-dev python3-venv python3-pip python3-setuptools python3-wheel
    python3-numpy python3-pandas python3-matplotlib  # the package, its tables and its plots
)
tests=(
    "${python[@]}"
    libgtest-dev libbenchmark-dev bc      # tests and benchmarks (bc for tools/bench-against-commit.sh)
    python3-pytest                        # the Python package's tests
    python3-mpmath python3-scipy python3-h5py  # the reference-data generators in tools/ (mie_series.py: scipy), the peaks benchmark
    slurmctld slurmd slurm-client munge   # the job-array test on a private Slurm cluster
)

group=tests
case ${1:-} in
velmora | python | tests)
    group=$1
    shift
    ;;
esac
declare -n chosen=$group
packages=("${chosen[@]}" "$@")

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
