#!/usr/bin/env python3
"""Zeros of Ai(-x): the first 100 positive roots, for tests/data/airy_zeros.txt and for the table
embedded in src/resonances/airyroots.cpp.

    python3 tools/make_airy_zeros.py > tests/data/airy_zeros.txt
    python3 tools/make_airy_zeros.py --cpp     # the initialiser of the C++ table

Each root is computed with mpmath at 40 significant digits and checked against a recomputation at
80 digits; the data file keeps 30 digits. The C++ table holds the correctly rounded double in its
shortest decimal form, except for the rows of ESTABLISHED: those keep velmora's long-standing
published values, each checked here to lie within one unit in the last place of the true zero.
"""
import math
import sys

import mpmath

COUNT = 100

ESTABLISHED = {
    1: 2.338107410459767, 2: 4.087949444130971, 3: 5.520559828095551, 4: 6.786708090071759,
    5: 7.944133587120853, 6: 9.02265085334098, 7: 10.040174341558085, 8: 11.008524303733264,
    9: 11.936015563236262, 10: 12.828776752865759, 20: 20.537332907677566, 50: 38.02100867725525,
    100: 60.45555727411669,
}


def zeros(digits):
    with mpmath.workdps(digits):
        return [-mpmath.airyaizero(s) for s in range(1, COUNT + 1)]


def main():
    values = zeros(40)
    check = zeros(80)
    for s, (v, c) in enumerate(zip(values, check), start=1):
        if abs(v - c) > mpmath.mpf(10) ** -35 * c:
            raise SystemExit(f"zero {s}: 40-digit value {v} disagrees with 80-digit value {c}")
        with mpmath.workdps(80):
            if abs(mpmath.airyai(-c)) > mpmath.mpf(10) ** -70:
                raise SystemExit(f"zero {s}: Ai(-{c}) is not zero")
    for s, v in ESTABLISHED.items():
        with mpmath.workdps(40):
            if abs(mpmath.mpf(v) - values[s - 1]) > math.ulp(v):
                raise SystemExit(f"zero {s}: established value {v!r} is more than 1 ulp from {values[s - 1]}")
    if "--cpp" in sys.argv[1:]:
        for s, v in enumerate(values, start=1):
            print(f"    {ESTABLISHED.get(s, float(v))!r}, // {s}")
        return
    print("# s, the s-th positive root of Ai(-x) to 30 significant digits (tools/make_airy_zeros.py)")
    for s, v in enumerate(values, start=1):
        print(s, mpmath.nstr(v, 30, strip_zeros=False))


if __name__ == "__main__":
    main()
