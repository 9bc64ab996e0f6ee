#!/usr/bin/env python3
"""Generate src/complexbessel/tables.cpp, the coefficient tables of the complex Bessel module.

The tables follow from their mathematical definitions and are computed here in exact rational
arithmetic wherever the coefficients are rational, with mpmath (60 digits) for the rest:

  cc    Taylor coefficients of the small-order series of K (given constants, copied verbatim)
  gln   ln Gamma(k), k = 1..100
  cf    Stirling-series coefficients B(2k)/((2k)(2k-1)), k = 1..22
  c     Debye polynomials u0..u14 from the recurrence
        u_{k+1}(t) = t^2 (1-t^2) u_k'(t) / 2 + (1/8) int_0^t (1 - 5 s^2) u_k(s) ds,
        block k holds the coefficients of t^(3k), t^(3k-2), ..., t^k
  ar    lambda_k = (2k+1)(2k+3)...(6k-1) / (k! 144^k)
  br    mu_k = -((6k+1)/(6k-1)) lambda_k
  gama  Taylor coefficients in q = w^2 = 1 - (z/nu)^2 of zeta/q, where (2/3) zeta^(3/2) = artanh(w) - w
  alfa  Taylor coefficients in q of Olver's A_1(zeta) .. A_6(zeta) (DLMF 10.20.10)
  beta  Taylor coefficients in q of Olver's B_0(zeta) .. B_6(zeta) (DLMF 10.20.11), the factor
        -zeta^(-1/2) included
  airya, airyb, airyc, airyd
        coefficients of the Maclaurin series of Ai and Ai' in powers of z^3 (DLMF 9.4.1): Ai = c1 f - c2 g,
        Ai' = c1 f' - c2 g' with f = sum a_k z^(3k), g = z sum b_k z^(3k), f' = (z^2/2) sum c_k z^(3k),
        g' = sum d_k z^(3k); a_0 = b_0 = c_0 = d_0 = 1, a_k = a_(k-1)/((3k-1) 3k),
        b_k = b_(k-1)/(3k (3k+1)), c_k = c_(k-1)/(3k (3k+2)), d_k = d_(k-1)/((3k-2) 3k), k = 0..64

In the sums A_k = sum_j mu_j zeta^(-3j/2) U_{2k-j}(1/w) and
B_k = -zeta^(-1/2) sum_j lambda_j zeta^(-3j/2) U_{2k+1-j}(1/w) every term is singular at the turning
point q = 0; written with zeta^(3/2) = (3/2) w^3 h(q), h(q) = sum_j q^j / (2j+3), every term is a
Laurent series in q with rational coefficients (B_k up to the factor 2^(1/3)), and the poles cancel
exactly.

The script checks itself: the truncated series of zeta, A_k and B_k are compared at several complex q
with |q| <= 0.25 against the closed forms evaluated directly at high precision, and the Debye
polynomials against the known u1, u2.

Usage: python3 tools/make_bessel_tables.py [output path]
"""

import sys
from fractions import Fraction as F
from math import comb, factorial
from pathlib import Path

import mpmath as mp

mp.mp.dps = 60
NTERMS = 30  # Taylor coefficients kept per block
AIRY_TERMS = 64  # highest power of z^3 in the Airy series tables


# ---------------------------------------------------------------- rational power series helpers
def ser_mul(a, b, n):
    out = [F(0)] * n
    for i, ai in enumerate(a[:n]):
        if ai == 0:
            continue
        for j, bj in enumerate(b[: n - i]):
            out[i + j] += ai * bj
    return out


def ser_pow(f, alpha, n):
    """f^alpha for a series with f[0] = 1 (alpha rational), first n coefficients."""
    assert f[0] == 1
    g = [F(0)] * n
    g[0] = F(1)
    for m in range(1, n):
        s = F(0)
        for k in range(1, min(m, len(f) - 1) + 1):
            s += ((alpha + 1) * k - m) * f[k] * g[m - k]
        g[m] = s / m
    return g


# ---------------------------------------------------------------- Debye polynomials
def debye_polynomials(kmax):
    """u_k as dict power -> coefficient, k = 0..kmax."""
    polys = [{0: F(1)}]
    for _ in range(kmax):
        u = polys[-1]
        nxt = {}
        # t^2 (1 - t^2) u'(t) / 2
        for p, a in u.items():
            if p == 0:
                continue
            d = a * p
            nxt[p + 1] = nxt.get(p + 1, F(0)) + d / 2
            nxt[p + 3] = nxt.get(p + 3, F(0)) - d / 2
        # (1/8) int_0^t (1 - 5 s^2) u(s) ds
        for p, a in u.items():
            nxt[p + 1] = nxt.get(p + 1, F(0)) + a / (8 * (p + 1))
            nxt[p + 3] = nxt.get(p + 3, F(0)) - 5 * a / (8 * (p + 3))
        polys.append({p: a for p, a in nxt.items() if a != 0})
    return polys


def debye_block(u, k):
    return [u.get(3 * k - 2 * i, F(0)) for i in range(k + 1)]


# ---------------------------------------------------------------- lambda, mu
def lam(k):
    num = 1
    for m in range(2 * k + 1, 6 * k, 2):
        num *= m
    return F(num, factorial(k) * 144**k)


def mu(k):
    return F(1) if k == 0 else -F(6 * k + 1, 6 * k - 1) * lam(k)


# ---------------------------------------------------------------- turning-point expansions
class Laurent:
    """Finite Laurent series in q: coefficient list starting at power `low`."""

    def __init__(self, low, coef):
        self.low, self.coef = low, coef

    def add_into(self, acc, scale):
        for i, a in enumerate(self.coef):
            p = self.low + i
            acc[p] = acc.get(p, F(0)) + scale * a


def olver_series(polys, nkeep):
    """Rational Taylor coefficients in q of A_1..A_6 and of B_0..B_6 / 2^(1/3), and of zeta/q / 2^(-2/3)."""
    kmax = 6
    npole = 3 * kmax + 2  # deepest pole of any term
    n = nkeep + npole + 2
    h = [F(1, 2 * j + 3) for j in range(n)]  # theta = w^3 h(q)
    h0 = h[0]
    hn = [a / h0 for a in h]  # h = h0 * hn, hn[0] = 1
    # zeta = (3/2 theta)^(2/3) = q (3 h / 2)^(2/3) = q 2^(-2/3) (3 h)^(2/3); 3 h0 = 1
    s = ser_pow([3 * a for a in h], F(2, 3), n)  # zeta / q = 2^(-2/3) s(q)
    s_mhalf = ser_pow(s, F(-1, 2), n)  # zeta^(-1/2) = q^(-1/2) 2^(1/3) s^(-1/2)
    # zeta^(-3j/2) = (3 theta / 2)^(-j) = q^(-3j/2) (3 h0 / 2)^(-j) hn^(-j)
    hinv = {}
    for j in range(0, 2 * kmax + 2):
        hinv[j] = [a * (F(3, 2) * h0) ** (-j) for a in ser_pow(hn, F(-j), n)]

    def term_sum(k, coeffs, mfun):
        """sum_j coeffs(j) zeta^(-3j/2) U_{m(j)}(1/w) as a dict power -> coefficient.

        With p = 1/w: U_m(p) = sum_i c_{m,i} p^(3m - 2i); zeta^(-3j/2) contributes q^(-3j/2); the
        powers of q are integers for A (m = 2k - j) and half-integers, shifted by 1/2, for B.
        """
        acc = {}
        for j, cj in coeffs:
            m = mfun(j)
            u = polys[m]
            for pw, a in u.items():  # p^pw = q^(-pw/2)
                twice = -(3 * j + pw)  # twice the power of q
                acc_low = twice
                ser = hinv[j]
                key = ("half", acc_low)
                acc.setdefault(key, [F(0)] * n)
                lst = acc[key]
                for i in range(n):
                    lst[i] += cj * a * ser[i]
        return acc

    def collapse(acc, shift_twice):
        """Combine terms q^(twice/2 + shift) * series into integer-power Laurent coefficients."""
        out = {}
        for (_, twice), lst in acc.items():
            t = twice + shift_twice
            assert t % 2 == 0
            low = t // 2
            for i, a in enumerate(lst):
                out[low + i] = out.get(low + i, F(0)) + a
        return out

    alfa = []
    for k in range(1, kmax + 1):
        acc = term_sum(k, [(j, mu(j)) for j in range(2 * k + 1)], lambda j, k=k: 2 * k - j)
        coef = collapse(acc, 0)
        for p in list(coef):
            if p < 0:
                assert coef[p] == 0, f"pole of A_{k} at q^{p} does not cancel"
        alfa.append([coef.get(p, F(0)) for p in range(nkeep)])
    beta = []
    for k in range(0, kmax + 1):
        acc = term_sum(k, [(j, lam(j)) for j in range(2 * k + 2)], lambda j, k=k: 2 * k + 1 - j)
        # times -zeta^(-1/2) = -2^(1/3) q^(-1/2) s^(-1/2): shift twice-power by -1, multiply by s^(-1/2)
        coef = collapse(acc, -1)
        low = min(coef)
        lst = [coef.get(p, F(0)) for p in range(low, low + n)]
        prod = ser_mul(lst, s_mhalf, n)
        full = {low + i: -a for i, a in enumerate(prod)}
        for p in range(low, 0):
            assert full[p] == 0, f"pole of B_{k} at q^{p} does not cancel"
        beta.append([full.get(p, F(0)) for p in range(nkeep)])
    return s[:nkeep], alfa, beta


# ---------------------------------------------------------------- closed forms for the check
def closed_forms(q, polys):
    q = mp.mpc(q)
    w = mp.sqrt(q)
    theta = mp.atanh(w) - w
    zeta = q * (mp.mpf(3) / 2 * theta / (w * q)) ** (mp.mpf(2) / 3)
    zeta_half = (mp.mpf(3) / 2 * theta) / zeta  # consistent with zeta^(3/2) = 3 theta / 2
    p = 1 / w

    def U(m):
        return sum(mp.mpf(a.numerator) / a.denominator * p**pw for pw, a in polys[m].items())

    def fr(x):
        return mp.mpf(x.numerator) / x.denominator

    z32 = mp.mpf(3) / 2 * theta
    A = [sum(fr(mu(j)) * z32 ** (-j) * U(2 * k - j) for j in range(2 * k + 1)) for k in range(1, 7)]
    B = [-1 / zeta_half * sum(fr(lam(j)) * z32 ** (-j) * U(2 * k + 1 - j) for j in range(2 * k + 2))
         for k in range(0, 7)]
    return zeta / q, A, B


def horner(coefs, q):
    s = mp.mpc(0)
    for a in reversed(coefs):
        s = s * q + a
    return s


# ---------------------------------------------------------------- output
def fmt(x):
    v = float(x)
    r = repr(v)
    if "e" not in r and "." not in r:
        r += ".0"
    return r


def emit(name, size, values, comment):
    assert len(values) == size, (name, len(values), size)
    lines = [f"// {comment}", f"const dp {name}[{size}] = {{"]
    row = []
    for v in values:
        row.append(fmt(v) + ",")
        if len(row) == 4:
            lines.append("    " + " ".join(row))
            row = []
    if row:
        lines.append("    " + " ".join(row))
    lines.append("};")
    return "\n".join(lines) + "\n"


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "src/complexbessel/tables.cpp"

    cc = [0.5772156649015329, -0.04200263503409524, -0.04219773455554433, 0.0072189432466631,
          -0.00021524167411495098, -2.013485478078824e-05, 1.133027231981696e-06, 6.116095104481416e-09]
    gln = [mp.loggamma(k) for k in range(1, 101)]
    cf = [mp.bernoulli(2 * k) / ((2 * k) * (2 * k - 1)) for k in range(1, 23)]

    polys = debye_polynomials(14)
    assert polys[1] == {1: F(1, 8), 3: F(-5, 24)}
    assert polys[2] == {2: F(9, 128), 4: F(-77, 192), 6: F(385, 1152)}
    c = []
    for k in range(15):
        c.extend(debye_block(polys[k], k))
    assert len(c) == 120

    ar = [lam(k) for k in range(14)]
    br = [mu(k) for k in range(14)]
    assert abs(float(ar[1]) - 0.10416666666666667) < 1e-17

    s, alfa_r, beta_r = olver_series(polys, NTERMS)
    two_m23 = mp.mpf(2) ** (mp.mpf(-2) / 3)
    two_13 = mp.mpf(2) ** (mp.mpf(1) / 3)
    gama = [two_m23 * mp.mpf(a.numerator) / a.denominator for a in s]
    alfa_blocks = [[mp.mpf(a.numerator) / a.denominator for a in blk] for blk in alfa_r]
    beta_blocks = [[two_13 * mp.mpf(a.numerator) / a.denominator for a in blk] for blk in beta_r]
    assert abs(float(gama[0]) - 0.6299605249474366) < 1e-16

    # Self-check against the closed forms near the turning point.
    worst = 0.0
    for q in [mp.mpf("0.25"), mp.mpf("-0.25"), mp.mpc("0.1", "-0.2"), mp.mpc("-0.15", "0.18"),
              mp.mpc("0", "0.25"), mp.mpf("0.05")]:
        zq, A, B = closed_forms(q, polys)
        checks = [(horner(gama, q), zq)]
        checks += [(horner(alfa_blocks[k], q), A[k]) for k in range(6)]
        checks += [(horner(beta_blocks[k], q), B[k]) for k in range(7)]
        for series, exact in checks:
            err = float(abs(series - exact) / max(abs(exact), mp.mpf(1e-30)))
            scale = float(abs(exact))
            worst = max(worst, err if scale > 1e-8 else float(abs(series - exact)))
    print(f"turning-point series against closed forms: worst relative difference {worst:.3e}")
    assert worst < 1e-14, worst

    # The assembled Airy-type expansion must reproduce J itself (DLMF 10.20.4).
    worst_j = 0.0
    for nu, q in [(30, mp.mpf("0.2")), (30, mp.mpf("-0.24")), (60, mp.mpc("0.1", "-0.15"))]:
        x = mp.sqrt(1 - q)
        zeta = q * horner(gama, q)
        asum = 1 + sum(horner(alfa_blocks[k], q) / mp.mpf(nu) ** (2 * k + 2) for k in range(6))
        bsum = sum(horner(beta_blocks[k], q) / mp.mpf(nu) ** (2 * k) for k in range(7))
        arg = mp.mpf(nu) ** (mp.mpf(2) / 3) * zeta
        approx = (4 * zeta / q) ** mp.mpf(0.25) * (mp.airyai(arg) / mp.mpf(nu) ** (mp.mpf(1) / 3) * asum
                                                   + mp.airyai(arg, 1) / mp.mpf(nu) ** (mp.mpf(5) / 3) * bsum)
        exact = mp.besselj(nu, nu * x)
        worst_j = max(worst_j, float(abs(approx / exact - 1)))
    print(f"Airy-type expansion against J: worst relative difference {worst_j:.3e}")
    assert worst_j < 1e-15, worst_j

    # Maclaurin series of Ai and Ai', exact rationals rounded once.
    airy_series = {"a": (-1, 0), "b": (0, 1), "c": (0, 2), "d": (-2, 0)}
    airy_tables = {}
    for name, (lo, hi) in airy_series.items():
        vals = [F(1)]
        for k in range(1, AIRY_TERMS + 1):
            vals.append(vals[-1] / ((3 * k + lo) * (3 * k + hi)))
        airy_tables[name] = vals
    assert airy_tables["a"][1] == F(1, 6) and airy_tables["d"][1] == F(1, 3)
    # Ai(-2) and Ai'(-2) from the tables against mpmath.
    c1 = 1 / (mp.mpf(3) ** (mp.mpf(2) / 3) * mp.gamma(mp.mpf(2) / 3))
    c2 = 1 / (mp.mpf(3) ** (mp.mpf(1) / 3) * mp.gamma(mp.mpf(1) / 3))
    z = mp.mpf(-2)
    sums = {n: sum(mp.mpf(v.numerator) / v.denominator * z ** (3 * k) for k, v in enumerate(t))
            for n, t in airy_tables.items()}
    ai = c1 * sums["a"] - c2 * z * sums["b"]
    dai = c1 * z * z / 2 * sums["c"] - c2 * sums["d"]
    assert abs(ai - mp.airyai(z)) < 1e-40 and abs(dai - mp.airyai(z, 1)) < 1e-40

    text = [
        "// Coefficient tables of the complex Bessel module. Generated by tools/make_bessel_tables.py;",
        "// do not edit, rerun the script instead. Each table is stored 0-based.",
        '#include "complexbessel/complexbessel_internal.hpp"',
        "",
        "namespace velmora::complexbessel::tables {",
        "",
        "// clang-format off",
        emit("cc", 8, cc, "Coefficients of the small-order series of K (Temme's method)."),
        emit("gln", 100, gln, "ln Gamma(k) = ln((k-1)!), k = 1..100."),
        emit("cf", 22, cf, "Stirling-series coefficients B(2k)/((2k)(2k-1)), k = 1..22."),
        emit("c", 120, c, "Debye polynomials u0..u14; block k starts at k(k+1)/2 and runs from t^(3k) down to t^k."),
        emit("ar", 14, ar, "lambda_k = (2k+1)(2k+3)...(6k-1)/(k! 144^k), k = 0..13."),
        emit("br", 14, br, "mu_k = -((6k+1)/(6k-1)) lambda_k, k = 0..13."),
        emit("gama", 30, gama, "Taylor coefficients of zeta/w^2 in powers of w^2 = 1 - (z/nu)^2."),
        emit("alfa", 180, [v for blk in alfa_blocks for v in blk],
             "Taylor coefficients in w^2 of A_1(zeta) .. A_6(zeta), blocks of 30."),
        emit("beta", 210, [v for blk in beta_blocks for v in blk],
             "Taylor coefficients in w^2 of B_0(zeta) .. B_6(zeta) (factor -zeta^(-1/2) included), blocks of 30."),
        emit("airya", AIRY_TERMS + 1, airy_tables["a"], "a_k of f = sum a_k z^(3k) in Ai = c1 f - c2 g; a_k = a_(k-1)/((3k-1) 3k)."),
        emit("airyb", AIRY_TERMS + 1, airy_tables["b"], "b_k of g = z sum b_k z^(3k); b_k = b_(k-1)/(3k (3k+1))."),
        emit("airyc", AIRY_TERMS + 1, airy_tables["c"], "c_k of f' = (z^2/2) sum c_k z^(3k); c_k = c_(k-1)/(3k (3k+2))."),
        emit("airyd", AIRY_TERMS + 1, airy_tables["d"], "d_k of g' = sum d_k z^(3k); d_k = d_(k-1)/((3k-2) 3k)."),
        "// clang-format on",
        "",
        "} // namespace velmora::complexbessel::tables",
        "",
    ]
    out.write_text("\n".join(text))
    print(f"wrote {out}")


if __name__ == "__main__":
    main()
