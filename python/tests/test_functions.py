"""The vectorised resonances, Bessel functions and mode listing: the values are the C++ core's
(compared with velmora-calc, digit for digit) and broadcast like ufuncs."""

import math
import subprocess
import warnings

import numpy as np
import pytest

import velmora
from conftest import binary


def calc(arguments, lines):
    """The output lines of velmora-calc ARGUMENTS (a subcommand, or a list of it and its options)
    for the input lines."""
    arguments = [arguments] if isinstance(arguments, str) else arguments
    done = subprocess.run([binary("velmora-calc"), *arguments], input="\n".join(lines) + "\n",
                          capture_output=True, text=True, timeout=60, check=True)
    return done.stdout.splitlines()


def test_resonance_matches_the_reference_root_within_its_stated_accuracy():
    # 25-digit root of the exact resonance condition (tests/data/resonance_roots.txt); mieres
    # promises 6e-13 relative in the real part and 1e-12 absolute in the imaginary part here.
    z = velmora.resonance(100, 1, 1.33, "TE")
    assert isinstance(z, complex)
    assert z.real == pytest.approx(80.99427702054674200617240, rel=6e-13)
    assert z.imag == pytest.approx(-1.678632871509042784913148e-8, abs=1e-12)
    assert velmora.resonance(100, 1, 1.33, 0) == z
    assert velmora.resonance(100, 1, 1.33, "tm") == velmora.resonance(100, 1, 1.33, 1)


def test_resonance_is_the_core_value_bit_for_bit():
    cases = [(100, 1, 1.33, 0), (100, 1, 1.33, 1), (37, 3, 1.59, 1), (1000, 2, 1.1, 0), (1, 1, 1.5, 0),
             (50, 1, 1.0, 0)]
    lines = calc("mieres", [f"{n} {l} {m!r} {t}" for n, l, m, t in cases])
    n, l, m, t = (np.array(c) for c in zip(*cases))
    z = velmora.resonance(n, l, m, t)
    for value, line in zip(z, lines):
        re, im, _ = line.split()
        np.testing.assert_equal(value.real, float(re))
        if im.startswith("<"):  # an imaginary part below what double precision resolves
            assert abs(value.imag) < float(im[1:])
        else:
            np.testing.assert_equal(value.imag, float(im))
    assert np.isnan(z[4]) and np.isnan(z[5].real)  # mode number below 2; relative RI of 1


@pytest.mark.parametrize("n, l, m, pol, shape", [
    (np.arange(20, 26), 1, 1.33, "TE", (6,)),
    (np.arange(20, 26)[:, None], [1, 2], 1.33, ["TE", "TM"], (6, 2)),
    (30, np.array([[1], [2], [3]]), np.linspace(1.2, 1.5, 4), 1, (3, 4)),
    (np.full((2, 1, 3), 40), 1, np.ones((5, 1)) * 1.4, np.array(["TE", "TM", "TE"]), (2, 5, 3)),
    (np.zeros((0,), dtype=int) + 30, 1, 1.4, "TE", (0,)),
])
def test_resonance_broadcasts_like_a_ufunc(n, l, m, pol, shape):
    z = velmora.resonance(n, l, m, pol)
    assert z.shape == shape and z.dtype == np.complex128
    # Every element is the scalar call at its broadcast arguments.
    nb, lb, mb, pb = np.broadcast_arrays(n, l, m, pol)
    for index in np.ndindex(shape):
        assert z[index] == velmora.resonance(int(nb[index]), int(lb[index]), float(mb[index]), pb[index])


def test_resonance_of_a_large_array_is_the_same_on_any_number_of_threads():
    # Long enough to run in parallel; mode numbers 2..401, orders 1..6 and relative RIs 1..1.8,
    # low-Q modes and NaN positions (relative RIs below 1.02) among them.
    size = 6000
    k = np.arange(size)
    n, l, m, t = 2 + k % 400, 1 + k % 6, 1 + 0.8 * (k % 97) / 96, k % 2
    one = velmora.resonance(n, l, m, t, threads=1)
    np.testing.assert_array_equal(velmora.resonance(n, l, m, t), one)
    np.testing.assert_array_equal(velmora.resonance(n, l, m, t, threads=3), one)
    assert np.isnan(one).any() and not np.isnan(one).all()
    with pytest.raises(ValueError, match="threads is 0"):
        velmora.resonance(n, l, m, t, threads=0)


@pytest.mark.parametrize("arguments, message", [
    ((100, 0, 1.33, "TE"), "mode orders must lie within 1..100"),
    ((100, 101, 1.33, "TE"), "mode orders must lie within 1..100"),
    ((100, 1, 1.33, "TX"), '"TE" or "TM"'),
    ((100, 1, 1.33, 2), "0 (TE) or 1 (TM)"),
    ((100.5, 1, 1.33, 0), "whole numbers"),
])
def test_resonance_refuses_arguments_outside_its_domain(arguments, message):
    with pytest.raises(ValueError, match=message.replace("(", r"\(").replace(")", r"\)")):
        velmora.resonance(*arguments)
    with pytest.raises(ValueError):
        velmora.resonance([100, arguments[0]], [1, arguments[1]], 1.33, [0, arguments[3]])


def test_bessel_functions_are_the_drivers_values():
    lines = calc("besselj", ["1.5 -0.5 0.5 1 2", "40000 0 2.5 2 3"]) + calc("hankel", ["1.5 -0.5 0.5 1 2 3",
                                                                                         "0.25 3 7 2 1 2"])
    j = velmora.besselj(0.5, 1.5 - 0.5j, n=2)
    with pytest.warns(RuntimeWarning, match="reduced accuracy"):
        jscaled, nz, ierr = velmora.besselj(2.5, 40000, n=3, scaled=True, return_status=True)
    h2 = velmora.hankel(2, 0.5, 1.5 - 0.5j, n=3)
    h1 = velmora.hankel(1, 7, 0.25 + 3j, n=2, scaled=True)
    assert ierr == 3 and nz == 0
    for values, line in zip((j, jscaled, h2, h1), lines):
        numbers = [float(x) for x in line.split()[2:]]
        np.testing.assert_equal(np.column_stack([values.real, values.imag]).reshape(-1), numbers)


def test_bessel_shapes_closed_forms_and_members_not_computed():
    x = np.linspace(0.5, 20, 7)
    j = velmora.besselj(0.5, x[:, None] * np.array([1, 1]), n=4)
    assert j.shape == (7, 2, 4)
    np.testing.assert_allclose(j[:, 0, 0].real, np.sqrt(2 / (np.pi * x)) * np.sin(x), rtol=1e-13, atol=1e-15)
    np.testing.assert_allclose(j[:, 0, 1].real, np.sqrt(2 / (np.pi * x)) * (np.sin(x) / x - np.cos(x)),
                               rtol=1e-13, atol=1e-15)
    h = velmora.hankel([[1], [2]], 0.5, x)
    assert h.shape == (2, 7, 1)
    np.testing.assert_allclose(h[0, :, 0], -1j * np.sqrt(2 / (np.pi * x)) * np.exp(1j * x), rtol=1e-13)
    np.testing.assert_allclose(h[1, :, 0], np.conj(h[0, :, 0]), rtol=1e-15)

    # Input errors (a negative order, NaN, z = 0 for H) and |z| beyond about 1.07e9: NaN, with ierr.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        values, nz, ierr = velmora.besselj([-1.0, np.nan, 1.0, 0.0], [1.0, 1.0, 2e9, 0.0], n=2, return_status=True)
        hvalues, _, hierr = velmora.hankel(1, 1.0, [0.0, np.inf], return_status=True)
    np.testing.assert_equal(ierr, [1, 1, 4, 0])
    assert np.isnan(values[:3]).all() and values[3].tolist() == [1, 0]
    np.testing.assert_equal(hierr, [1, 1])
    assert np.isnan(hvalues).all()
    with pytest.raises(ValueError):
        velmora.besselj(1.0, 1.0, n=0)
    # velmora-calc's bound on the members of one evaluation, before any memory is taken.
    for count in (10**9, 10**30):
        with pytest.raises(ValueError, match=r"besselj: n is \d+, but at most 100000 members are computed"):
            velmora.besselj(0.5, 1.0, n=count)
        with pytest.raises(ValueError, match=r"hankel: n is \d+, but at most 100000"):
            velmora.hankel(1, 0.5, 1.0, n=count)


@pytest.mark.parametrize("options, line, arguments", [
    ([], "5000 1.333 1.0 600 610 2", dict(radius=5000, ri=1.333, window=(600, 610), lmax=2)),
    (["--sphere", "1.3334,8", "--lambda0", "625", "--medium", "1.00027,0.2,30"], "5000 600 640 2",
     dict(radius=5000, ri=(1.3334, 8), window=(600, 640), medium=(1.00027, 0.2, 30), lmax=2, lambda0=625)),
    (["--sphere", "1.59", "--medium", "1.333", "--peak-model", "scattering"], "3000 560 700 1",
     dict(radius=3000, ri=1.59, window=(560, 700), medium=1.333, lmax=1, peak_model="scattering")),
    # A dispersion too strong for the fixed-point iteration on the wavelength: solved by brackets.
    (["--sphere", "1.33,3000", "--lambda0", "625"], "1000 600 650 2",
     dict(radius=1000, ri=(1.33, 3000), window=(600, 650), lmax=2, lambda0=625)),
])
def test_modes_lists_what_velmora_calc_lists(options, line, arguments):
    lines = calc(["modes", *options], [line])
    table = velmora.modes(**arguments)
    assert list(table.columns) == ["n", "l", "pol", "wavelength", "linewidth", "q", "resolved"]
    expected = [line.split("\t") for line in lines[1:]]
    shown = [[str(r.n), str(r.l), r.pol, f"{r.wavelength:.12g}", f"{r.linewidth:.6g}", f"{r.q:.6g}"]
             for r in table.itertuples()]
    assert len(shown) >= 4 and shown == expected
    assert table["resolved"].all()


def test_modes_with_dispersion_lie_on_the_resonance_condition():
    # A polystyrene-like bead in water: both RIs vary over the window.
    radius, lambda0 = 10000.0, 790.0
    sphere, medium = (1.58, 9.0), (1.3241, 3.3e-3 * 1000, 0.0)
    table = velmora.modes(radius, sphere, (780, 800), medium=medium, lmax=3, lambda0=lambda0)
    assert len(table) > 10 and table["wavelength"].is_monotonic_increasing
    assert table["wavelength"].between(780, 800).all()
    v = 1 / table["wavelength"].to_numpy()
    nmed = medium[0] + medium[1] * v
    m = (sphere[0] + sphere[1] * (v - 1 / lambda0)) / nmed
    z = velmora.resonance(table["n"], table["l"], m, table["pol"])
    np.testing.assert_allclose(2 * math.pi * radius * nmed * v, z.real, rtol=1e-13)


def test_modes_of_a_scattering_spectrum_lie_blue_of_the_resonances():
    # A polystyrene bead in water, Q 90 to 260: each mode's peak some tenths of a nm blue of its
    # resonance position (0.1 nm at Q 260 to 0.86 nm at Q 90), the linewidths those of the resonances.
    pole = velmora.modes(3000, 1.59, (560, 700), medium=1.333, lmax=1)
    scattering = velmora.modes(3000, 1.59, (560, 700), medium=1.333, lmax=1, peak_model="scattering")
    both = pole.merge(scattering, on=["n", "l", "pol"], suffixes=("_pole", "_scattering"))
    assert len(both) == len(pole) >= 18
    shift = both["wavelength_pole"] - both["wavelength_scattering"]
    assert shift.between(0.1, 0.9).all(), shift
    np.testing.assert_allclose(both["linewidth_scattering"], both["linewidth_pole"], rtol=5e-3)


@pytest.mark.parametrize("arguments, message", [
    (dict(radius=-1, ri=1.4, window=(600, 610)), "radius"),
    (dict(radius=5000, ri=1.4, window=(600, 610), peak_model="emission"), "peak_model is 'emission'"),
    (dict(radius=5000, ri=1.0, window=(600, 610), medium=1.33), "greater than 1"),
    (dict(radius=5000, ri=(1.4, 5.0), window=(600, 610)), "lambda0"),
    (dict(radius=5000, ri=1.4, window=(610, 600)), "not below lambdamin"),
    (dict(radius=5000, ri=(1.4, 5.0), window=(600, 610), lambda0=-1), "lambda0 is -1"),
    (dict(radius=5000, ri=1.4, window=(600, 610), lmax=101), "1..100"),
    (dict(radius=3e6, ri=1.4, window=(600, 610)), "above 32000"),
])
def test_modes_refuses_what_it_cannot_answer(arguments, message):
    with pytest.raises(ValueError, match=message):
        velmora.modes(**arguments)
