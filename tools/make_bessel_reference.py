#!/usr/bin/env python3
"""Generate the reference values tests/data/bessel_reference_*.txt for the complex Bessel module.

Each data line is one run of five consecutive orders:

    kind re_z im_z fnu  re(C(fnu)) im(C(fnu)) ... re(C(fnu+4)) im(C(fnu+4))

with kind J, H1 or H2. The inputs are exactly representable doubles written with 17 significant
digits, so the reference belongs to the very input the code sees; the values carry 20 significant
digits and may lie outside the double range (the tests read them as long double and judge a run only
where its largest member is representable).

Files:
  bessel_reference_program.txt  the resonance search's own region: half-integer first orders 0.5..1500,
                                H(1), H(2) at z with Re z from 0.5 to 1.25 times the order and
                                Im z from 0 down to -0.05 Re z, J at m z with relative indices m of
                                1.02..2.5
  bessel_reference_plane.txt    the whole plane: |z| from 1e-3 to 3e3 in all four quadrants, orders
                                0..800 (integers, half-integers and general reals)
  bessel_reference_extreme.txt  runs near overflow and underflow of the double range
  bessel_reference_boundary.txt on and at either side of the method boundaries (|z| = 2, the large-|z|
                                bound, the uniform-expansion order, the Debye/Airy angle, the turning
                                point, the axes), and points known to break Hankel functions
  bessel_reference_airy.txt     Ai and Ai' (unscaled and times exp(zeta)) for |z| from 1e-3 to 1e3 in
                                every direction, and at the boundaries of the Airy routine

Method (mpmath, 35 digits): J by mpmath's besselj. The Hankel function that decays in its half plane
(H(1) for Im z > 0, H(2) for Im z < 0) from K of the rotated argument; the other one as J +- iY with
the working precision raised until the cancellation of the sum is covered. For half-integer orders H
is the finite elementary sum (DLMF 10.49.6), again with the precision raised over the cancellation
of its terms. Within a run the members of H above the second one follow from the three-term
recurrence C(v+1) = (2v/z) C(v) - C(v-1), which is stable for H, carried with ten guard digits. Real
arguments are also written with a negative zero imaginary part where the real axis is no branch cut
(mpmath itself keeps no sign of zero).

Self-check: every fifth run is recomputed at 50 digits with every member evaluated directly, through K
or J +- iY (for half-integer orders an independent route from the elementary sums, and for every
order from the recurrence); the script fails if any run differs by more than 1e-28 relative to its
largest member.

Usage: python3 tools/make_bessel_reference.py [output directory]
"""

import math
import random
import sys
import time
from pathlib import Path

import mpmath as mp

DPS = 35
CHECK_DPS = 50
NMEMBERS = 5


def d(x):
    """The double nearest to x, as an exact mpf."""
    return mp.mpf(float(x))


def is_half_integer(nu):
    return mp.frac(nu) == mp.mpf(0.5)


def hankel_elementary(m, nu, z, dps):
    """H(m) of half-integer order nu = n + 1/2 by the finite sum of DLMF 10.49.6, the working precision
    raised until the cancellation among its terms is covered."""
    n = int(nu - mp.mpf(0.5))
    s = 1 if m == 1 else -1
    extra = 8
    while True:
        with mp.workdps(dps + extra):
            term = mp.mpc(1)
            total = mp.mpc(1)
            biggest = mp.mpf(1)
            x = mp.mpc(0, s) / (2 * z)
            for k in range(1, n + 1):
                # a_k(n+1/2) 2^k = (n+k)! / (k! (n-k)!)
                term = term * x * (n + k) * (n - k + 1) / k
                total += term
                biggest = max(biggest, abs(term))
            loss = int(mp.ceil(mp.log10(biggest / abs(total)))) if total != 0 else extra + 20
            if loss + 4 <= extra:
                phase = [1, -s * 1j, -1, s * 1j][(n + 1) % 4]  # (-s i)^(n+1), exactly
                return +((mp.sqrt(2 / mp.pi) / mp.sqrt(z)) * phase * mp.exp(s * 1j * z) * total)
        extra = max(loss, extra) + 12


def hankel_direct(m, nu, z, dps):
    """H(m) = J +- iY, the working precision raised until the cancellation is covered."""
    extra = 8
    while True:
        with mp.workdps(dps + extra):
            j = mp.besselj(nu, z)
            y = mp.bessely(nu, z)
            h = j + 1j * y if m == 1 else j - 1j * y
            big = max(abs(j), abs(y))
            loss = 0 if h == 0 else int(mp.ceil(mp.log10(big / abs(h))))
        if h != 0 and loss + 4 <= extra:
            return +h
        extra = max(loss, extra) + 12
        if extra > 3000:
            raise RuntimeError(f"H{m}({nu}, {z}): cancellation not resolved")


def hankel_from_k(m, nu, z, dps):
    """The Hankel function that decays in its half plane (H(1) for Im z > 0, H(2) for Im z < 0) from K,
    which mpmath evaluates without the cancellation of J +- iY (DLMF 10.27.8)."""
    with mp.workdps(dps):
        if m == 1:
            return 2 / (mp.pi * 1j) * mp.expjpi(-nu / 2) * mp.besselk(nu, mp.mpc(0, -1) * z)
        return -2 / (mp.pi * 1j) * mp.expjpi(nu / 2) * mp.besselk(nu, mp.mpc(0, 1) * z)


def decaying(m, z):
    return (m == 1 and z.imag > 0) or (m == 2 and z.imag < 0)


def run_values(kind, nu, z, dps, direct=False):
    with mp.workdps(dps):
        if kind == "J":
            return [mp.besselj(nu + k, z) for k in range(NMEMBERS)]
        m = 1 if kind == "H1" else 2
        if direct:
            if decaying(m, z):
                return [hankel_from_k(m, nu + k, z, dps) for k in range(NMEMBERS)]
            return [hankel_direct(m, nu + k, z, dps) for k in range(NMEMBERS)]
        wp = dps + 10
        with mp.workdps(wp):
            if is_half_integer(nu):
                out = [hankel_elementary(m, nu + k, z, wp) for k in range(2)]
            elif decaying(m, z):
                out = [hankel_from_k(m, nu + k, z, wp) for k in range(2)]
            else:
                out = [hankel_direct(m, nu + k, z, wp) for k in range(2)]
            for k in range(1, NMEMBERS - 1):
                out.append(2 * (nu + k) / z * out[-1] - out[-2])
        return [+v for v in out]


def fmt_in(x):
    return "%.17g" % float(x)


def fmt_val(x):
    s = mp.nstr(x, 20, min_fixed=1, max_fixed=0, strip_zeros=False)
    return s


def max_mag(vals):
    return max(abs(v) for v in vals)


# ---------------------------------------------------------------- the three regions
def program_cases(rng):
    cases = []
    # first orders n - 1/2, n spread logarithmically over 1..1500, a dense start at the small orders
    ns = sorted(set([1, 2, 3, 5, 8, 12, 20, 30, 50, 86, 87, 100, 101, 150, 300, 600, 1000, 1500]
                    + [int(round(10 ** rng.uniform(0, mp.log10(1500)))) for _ in range(110)]))
    for n in ns:
        nu = mp.mpf(n) - mp.mpf(0.5)
        for _ in range(1 if n < 1000 else 2):
            ratio = rng.uniform(0.5, 1.25)
            re = d(ratio * float(nu))
            choice = rng.random()
            frac = 0.0 if choice < 0.15 else 10 ** rng.uniform(-10, mp.log10(0.05))
            im = d(-frac * float(re))
            z = mp.mpc(re, im)
            mrel = rng.uniform(1.02, 2.5)
            mz = mp.mpc(d(mrel * float(re)), d(mrel * float(im)))
            cases.append(("J", nu, mz))
            cases.append(("H1", nu, z))
            cases.append(("H2", nu, z))
    return cases


def plane_order(rng):
    r = rng.random()
    if r < 0.3:
        return mp.mpf(rng.choice([0, 1, 2, 3] + [int(10 ** rng.uniform(0, mp.log10(800)))]))
    if r < 0.5:
        return mp.mpf(int(10 ** rng.uniform(0, mp.log10(800)))) - mp.mpf(0.5)
    return d(10 ** rng.uniform(-3, mp.log10(800)))


def plane_cases(rng, count):
    cases = []
    while len(cases) < count:
        nu = plane_order(rng)
        az = 10 ** rng.uniform(-3, mp.log10(3000))
        # keep |Im z| within reach of the double range at large |z|
        smax = min(1.0, 600.0 / az)
        s = rng.uniform(-smax, smax)
        c = (1 - s * s) ** 0.5 * rng.choice([-1, 1])
        z = mp.mpc(d(az * c), d(az * s))
        kind = rng.choice(["J", "H1", "H2"])
        cases.append((kind, nu, z))
    return cases


def extreme_cases(rng):
    cases = []
    # J and H growing like exp(|Im z|) across the scaling bound and up to the overflow threshold
    for y in [600.0, 650.0, 664.0, 666.0, 680.0, 695.0, 700.0, 705.0]:
        for nu in [0.0, 2.5, 40.25]:
            x = rng.uniform(-50, 50)
            cases.append(("J", d(nu), mp.mpc(d(x), d(y))))
            cases.append(("J", d(nu), mp.mpc(d(x), d(-y))))
            cases.append(("H1", d(nu), mp.mpc(d(abs(x)), d(-y))))
            cases.append(("H2", d(nu), mp.mpc(d(abs(x)), d(y))))
            # the small Hankel function of the same argument, near underflow
            cases.append(("H1", d(nu), mp.mpc(d(abs(x)), d(y))))
    # large orders at small |z|: J near underflow, H near overflow
    for nu, az in [(100.5, 1e-1), (120.0, 1.0), (200.5, 8.0), (300.0, 30.0), (400.5, 60.0), (150.0, 1e-1)]:
        for ang in [0.0, 0.7, -1.3, 2.9]:
            z = mp.mpc(d(az * mp.cos(ang)), d(az * mp.sin(ang)))
            cases.append(("J", d(nu), z))
            cases.append(("H1", d(nu), z))
    return cases


def boundary_cases():
    """Runs on and at either side of every method boundary of the drivers, and known hard points."""
    cases = []
    up, down = (lambda x: d(x * (1 + 1e-12))), (lambda x: d(x * (1 - 1e-12)))

    def around(kinds, nu, radius, angle):
        for r in [d(radius), up(radius), down(radius)]:
            z = mp.mpc(d(r * mp.cos(angle)), d(r * mp.sin(angle)))
            for kind in kinds:
                cases.append((kind, d(nu), z))

    jh = ["J", "H1", "H2"]
    # power series of I and Temme's series of K: |z| = 2, exactly representable on the axes
    for nu in [0.0, 0.3, 1.7, 0.5]:
        for z in [mp.mpc(2, 0), mp.mpc(0, 2), mp.mpc(-2, 0), mp.mpc(0, -2),
                  mp.mpc(math.nextafter(2.0, 3.0), 0), mp.mpc(math.nextafter(2.0, 0.0), 0)]:
            for kind in jh:
                cases.append((kind, d(nu), z))
    around(jh, 0.3, 2.0, 0.9)
    # power series while |z|^2/4 <= nu + n, for |z| > 2
    around(["J"], 10.3, 2 * math.sqrt(10.3 + 5), -0.4)
    # large-|z| expansion of I from rl = 21.784271729432426, and where 2|z| = (nu+n-1)^2
    around(["J"], 0.4, 21.784271729432426, 0.2)
    around(["J"], 0.4, 21.784271729432426, -2.6)
    around(["J"], math.sqrt(60.0) - 4, 30.0, -0.1)
    # Miller start index of K: closed-form estimate below 28.66666665740641, forward search above
    around(["H1", "H2"], 0.3, 28.66666665740641, 0.3)
    # the small-order series coefficients of K for |dnu| <= 0.1
    for nu in [0.1, 0.1 + 1e-9, 0.9, 1.1, 0.0]:
        for kind in ["H1", "H2"]:
            cases.append((kind, d(nu), mp.mpc(d(1.3), d(-0.4))))
    # uniform expansions from the highest order 85.92135864716212 on
    fnul = 85.92135864716212
    for nu in [d(fnul - 4) - mp.mpf(1e-9), d(fnul - 4), d(fnul - 4) + mp.mpf(1e-9), d(fnul + 1e-9),
               d(fnul - 3.5)]:
        for z in [mp.mpc(80.0, -0.5), mp.mpc(60.0, 35.0), mp.mpc(-95.0, 2.0)]:
            for kind in jh:
                cases.append((kind, nu, z))
    # Debye against Airy side: |Im| = 1.73205080756887 |Re| for cuoik and cbuni, 1.7321 for cbunk, of
    # the rotated argument -iz (Re(-iz) = Im z)
    for ratio in [1.7320, 1.73205080756887, 1.73206, 1.7321, 1.7322]:
        for nu in [100.5, 300.0]:
            a = 0.45 * nu
            cases.append(("J", d(nu), mp.mpc(d(ratio * a), d(-a))))
            cases.append(("J", d(nu), mp.mpc(d(-ratio * a), d(a))))
            cases.append(("H1", d(nu), mp.mpc(d(ratio * a), d(a))))
            cases.append(("H2", d(nu), mp.mpc(d(ratio * a), d(-a))))
    # turning-point power series of the Airy-type expansion for |1 - (z/nu)^2| <= 0.25
    for nu in [90.5, 200.5, 1000.5]:
        for t in [math.sqrt(0.75), math.sqrt(1.25)]:
            for z in [d(nu * t), up(nu * t), down(nu * t)]:
                for kind in jh:
                    cases.append((kind, d(nu), mp.mpc(z, d(-1e-3 * nu))))
        for kind in jh:
            cases.append((kind, d(nu), mp.mpc(d(nu), 0)))  # exactly at the turning point
    # the axes: Re(-iz) = 0 and the continuation into the left half plane
    for nu in [0.0, 2.3, 7.5, 120.25]:
        for z in [mp.mpc(15.5, 0), mp.mpc(-15.5, 0), mp.mpc(0, 15.5), mp.mpc(0, -15.5), mp.mpc(-150.5, 0)]:
            for kind in jh:
                cases.append((kind, d(nu), z))
    # the real axis at the uniform-expansion orders, with both signs of a zero imaginary part where the
    # axis is not a branch cut; arguments inside and outside the turning-point region
    for nu in [90.5, 139.5, 400.0, 1179.5]:
        for t in [0.3, 0.8, 0.95, 1.0, 1.048, 1.2, 2.0]:
            x = d(t * nu)
            for kind in jh:
                cases.append((kind, d(nu), mp.mpc(x, 0)))
                cases.append((kind, d(nu), mp.mpc(-x, 0)))
                cases.append((kind, d(nu), mp.mpc(x, 0), "-0"))  # mpmath keeps no sign of zero
    # K with kode 1 switching to scaled values for Re(-iz) above 664.8716455337102
    for nu in [0.0, 40.0]:
        for kind, sgn in [("J", 1), ("J", -1), ("H1", 1), ("H2", -1)]:
            for y in [d(664.8716455337102), up(664.8716455337102), down(664.8716455337102)]:
                cases.append((kind, d(nu), mp.mpc(d(3.25), sgn * y)))
    # points that broke other Hankel implementations: order 1 at 2e-32, order 7 at sqrt(224)
    for nu in [1.0, 0.0, 0.5, 2.0]:
        for kind in ["H1", "H2", "J"]:
            cases.append((kind, d(nu), mp.mpc(d(2e-32), 0)))
    for kind in jh:
        cases.append((kind, d(7.0), mp.mpc(d(math.sqrt(224.0)), 0)))
        cases.append((kind, d(6.0), mp.mpc(d(math.sqrt(224.0)), 0)))
    return cases


def generate(name, cases, outdir, description):
    t0 = time.time()
    lines = []
    checked = 0
    worst_check = mp.mpf(0)
    kept = 0
    for i, case in enumerate(cases):
        kind, nu, z = case[:3]
        vals = run_values(kind, nu, z, DPS)
        big = max_mag(vals)
        if i % 5 == 0:
            ref = run_values(kind, nu, z, CHECK_DPS, direct=True)
            bigr = max_mag(ref)
            diff = max(abs(a - b) for a, b in zip(vals, ref)) / bigr
            worst_check = max(worst_check, diff)
            checked += 1
            if diff > mp.mpf(1e-28):
                raise RuntimeError(f"{name}: {kind} nu={nu} z={z}: second run differs by {mp.nstr(diff, 3)}")
        if name != "extreme" and not (mp.mpf(1e-280) < big < mp.mpf(1e280)):
            continue  # far outside the double range: no use as a reference
        kept += 1
        fields = [kind, fmt_in(z.real), case[3] if len(case) > 3 else fmt_in(z.imag), fmt_in(nu)]
        for v in vals:
            fields += [fmt_val(v.real), fmt_val(v.imag)]
        lines.append(" ".join(fields))
    header = [
        f"# Reference values of J, H(1), H(2) for runs of five orders: {description}.",
        "# Generated by tools/make_bessel_reference.py (mpmath, 35 digits, checked at 50); do not edit.",
        "# kind re_z im_z fnu, then re and im of the members of order fnu .. fnu+4",
    ]
    path = Path(outdir) / f"bessel_reference_{name}.txt"
    path.write_text("\n".join(header + lines) + "\n")
    print(f"{path.name}: {kept} runs, {checked} rechecked (worst difference {mp.nstr(worst_check, 3)}), "
          f"{time.time() - t0:.0f} s")


def airy_cases(rng):
    """Arguments for Ai and Ai': |z| from 1e-3 to 1e3 over all directions, and the method boundaries."""
    zs = [mp.mpc(0, 0), mp.mpc(1e-310, 0), mp.mpc(1, 0), mp.mpc(0, 1), mp.mpc(-1, 0), mp.mpc(0, -1),
          mp.mpc(math.nextafter(1.0, 2.0), 0), mp.mpc(0.6, 0.8), mp.mpc(-0.6, -0.8),
          mp.mpc(-1.5, 0), mp.mpc(-10.25, 0), mp.mpc(-100.5, 0), mp.mpc(-700.0, 0), mp.mpc(5.0, 0),
          mp.mpc(d(1023.9999998410539), 0), mp.mpc(-1023.0, 0), mp.mpc(-60.0, 60.0), mp.mpc(50.0, -86.6)]
    for _ in range(110):
        r = 10 ** rng.uniform(-3, 3)
        ang = rng.uniform(-math.pi, math.pi)
        zs.append(mp.mpc(d(r * math.cos(ang)), d(r * math.sin(ang))))
    return zs


def generate_airy(zs, outdir):
    """bessel_reference_airy.txt: id re_z im_z, then Ai (id 0) or Ai' (id 1) and the same times exp(zeta)."""
    t0 = time.time()
    lines = []
    worst = mp.mpf(0)
    for i, z in enumerate(zs):
        for fid in (0, 1):
            vals = []
            for dps in ([DPS, CHECK_DPS] if i % 5 == 0 else [DPS]):
                with mp.workdps(dps + 10):
                    v = mp.airyai(z, fid)
                    zeta = mp.mpf(2) / 3 * z * mp.sqrt(z)
                    vals.append((+v, +(v * mp.exp(zeta))))
            if len(vals) == 2:
                for a, b in zip(vals[0], vals[1]):
                    if b != 0:
                        worst = max(worst, abs(a - b) / abs(b))
                if worst > mp.mpf(1e-28):
                    raise RuntimeError(f"airy: id {fid} z={z}: second run differs by {mp.nstr(worst, 3)}")
            v, vs = vals[0]
            lines.append(" ".join([str(fid), fmt_in(z.real), fmt_in(z.imag), fmt_val(v.real), fmt_val(v.imag),
                                   fmt_val(vs.real), fmt_val(vs.imag)]))
    header = [
        "# Reference values of the Airy function Ai (id 0) and its derivative Ai' (id 1), unscaled and",
        "# times exp(zeta), zeta = (2/3) z^(3/2) on the principal branch.",
        "# Generated by tools/make_bessel_reference.py (mpmath, 35 digits, checked at 50); do not edit.",
        "# id re_z im_z, then re and im of the value and of the scaled value",
    ]
    path = Path(outdir) / "bessel_reference_airy.txt"
    path.write_text("\n".join(header + lines) + "\n")
    print(f"{path.name}: {len(lines)} values (worst recheck difference {mp.nstr(worst, 3)}), {time.time() - t0:.0f} s")


def main():
    outdir = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "tests/data"
    outdir.mkdir(parents=True, exist_ok=True)
    mp.mp.dps = DPS
    rng = random.Random(20261222)
    generate("program", program_cases(rng), outdir,
             "half-integer orders 0.5..1500 at arguments of the resonance search")
    generate("plane", plane_cases(rng, 330), outdir, "|z| from 1e-3 to 3e3, orders 0..800")
    generate("extreme", extreme_cases(rng), outdir, "near overflow and underflow of the double range")
    generate("boundary", boundary_cases(), outdir, "on and beside the method boundaries, and hard points")
    generate_airy(airy_cases(rng), outdir)


if __name__ == "__main__":
    main()
