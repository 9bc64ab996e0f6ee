#!/usr/bin/env python3
"""Reference values of the Voigt profile for tests/data/spectra/voigt_reference.txt.

    python3 tools/make_voigt_reference.py > tests/data/spectra/voigt_reference.txt

V(x; sigma, gamma), the Lorentzian of half width gamma convolved with the Gaussian of standard
deviation sigma (area 1), is Re w(z) / (sigma sqrt(2 pi)) with z = (x + i gamma) / (sigma sqrt 2) and
w(z) = exp(-z^2) erfc(-iz), here from mpmath's erfc at 40 digits; the FWHM is 2h with V(h) = V(0)/2,
by mpmath.findroot. Inputs are exact binary fractions, so the reference is for the very doubles the
tested code sees; they cover the Gaussian and the Lorentzian limits, the tails and the core. The
script checks itself against the closed forms of the two limits (a Gaussian's FWHM 2 sqrt(2 ln 2)
sigma, a Lorentzian's 2 gamma). Columns: x, sigma, gamma, V, FWHM, 20 significant digits.
"""

import mpmath as mp

mp.mp.dps = 40


def voigt(x, sigma, gamma):
    z = (mp.mpf(x) + 1j * mp.mpf(gamma)) / (mp.mpf(sigma) * mp.sqrt(2))
    return mp.re(mp.exp(-z * z) * mp.erfc(-1j * z)) / (mp.mpf(sigma) * mp.sqrt(2 * mp.pi))


def fwhm(sigma, gamma):
    top = voigt(0, sigma, gamma)
    start = (0.5346 * 2 * gamma + mp.sqrt(0.2166 * 4 * gamma**2 + (2.3548200450309493 * sigma) ** 2)) / 2
    return 2 * mp.findroot(lambda h: voigt(h, sigma, gamma) - top / 2, mp.mpf(start))


def main():
    # The limits against their closed forms.
    assert abs(fwhm(1, mp.mpf("1e-30")) - 2 * mp.sqrt(2 * mp.log(2))) < mp.mpf("1e-25")
    assert abs(fwhm(mp.mpf("1e-3"), 1) / 2 - 1) < mp.mpf("1e-5")
    cases = []
    for sigma, gamma in ((1.0, 0.0), (1.0, 0.125), (1.0, 1.0), (0.5, 2.0), (0.03125, 1.0), (2.0, 0.001953125)):
        for x in (0.0, 0.25, 1.0, 2.5, 6.0, 40.0):
            # A Gaussian 40 widths out is below the range of double.
            if gamma > 0 or x < 10:
                cases.append((x, sigma, gamma))
    for x, sigma, gamma in cases:
        g = gamma if gamma > 0 else mp.mpf("1e-40")
        print(f"{x!r}\t{sigma!r}\t{gamma!r}\t{mp.nstr(voigt(x, sigma, g), 20)}\t{mp.nstr(fwhm(sigma, g), 20)}")


if __name__ == "__main__":
    main()
