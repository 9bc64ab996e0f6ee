#include "spectra/faddeeva.hpp"

#include "spectra/faddeevatables.hpp"

#include <cmath>
#include <cstddef>

namespace velmora {

namespace {

// Complex arithmetic on two doubles: std::complex's product checks every result for NaN and calls a
// library routine on the way, which costs more than the sums here.
struct Complex {
    double re, im;
};

inline Complex operator*(Complex a, Complex b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline Complex operator+(Complex a, Complex b) {
    return {a.re + b.re, a.im + b.im};
}
inline Complex operator+(Complex a, double b) {
    return {a.re + b, a.im};
}
inline Complex operator*(Complex a, double b) {
    return {a.re * b, a.im * b};
}
inline Complex reciprocal(Complex a) {
    const double scale = 1 / (a.re * a.re + a.im * a.im);
    return {a.re * scale, -a.im * scale};
}

// The polynomial with coefficients c (highest power first: power k has c[N - 1 - k]) at x, as `Ways`
// interleaved sums in X = x^Ways, so that the multiplications of one sum need not wait for another's
// results: sum j, of the powers j, j + Ways, ... up to the highest below N, is part(j, top, X), top
// that highest power.
template <std::size_t Ways, std::size_t N, typename Part>
requires(N >= Ways) [[gnu::always_inline]] inline Complex interleaved(Complex x, Part part) {
    Complex stride = x;
    for (std::size_t k = 1; k < Ways; ++k) stride = stride * x;
    Complex sums[Ways];
    for (std::size_t j = 0; j < Ways; ++j) sums[j] = part(j, j + Ways * ((N - 1 - j) / Ways), stride);
    Complex value = sums[Ways - 1];
    for (std::size_t j = Ways - 1; j-- > 0;) value = value * x + sums[j];
    return value;
}

// Each sum by Horner's scheme in complex arithmetic.
template <std::size_t Ways, std::size_t N>
[[gnu::always_inline]] inline Complex polynomial(const double (&c)[N], Complex x) {
    return interleaved<Ways, N>(x, [&](std::size_t, std::size_t power, Complex stride) {
        Complex sum{c[N - 1 - power], 0.0};
        for (; power >= Ways; power -= Ways) sum = sum * stride + c[N - 1 - (power - Ways)];
        return sum;
    });
}

// Each sum by the remainder of its division by (t - X)(t - conj X) = t^2 - 2 Re X t + |X|^2, a
// recurrence in real arithmetic (Goertzel's: two products and two sums a coefficient, where Horner's
// complex one takes four and three), for a long polynomial; its errors grow at most linearly with
// the degree, |X| being at most 1 here.
template <std::size_t Ways, std::size_t N>
[[gnu::always_inline]] inline Complex realpolynomial(const double (&c)[N], Complex x) {
    return interleaved<Ways, N>(x, [&](std::size_t j, std::size_t power, Complex stride) {
        const double trace = 2 * stride.re, norm = stride.re * stride.re + stride.im * stride.im;
        double b1 = 0, b2 = 0;
        for (; power > j; power -= Ways) {
            const double b0 = c[N - 1 - power] + trace * b1 - norm * b2;
            b2 = b1;
            b1 = b0;
        }
        return Complex{c[N - 1 - j] - norm * b2 + stride.re * b1, stride.im * b1};
    });
}

// The Gauss-Hermite quadrature i z P(s) / Q(s), s = z^2.
template <std::size_t NP, std::size_t NQ>
[[gnu::always_inline]] inline Complex hermite(const double (&p)[NP], const double (&q)[NQ], Complex z,
                                              Complex s) {
    const Complex iz{-z.im, z.re};
    return iz * polynomial<2>(p, s) * reciprocal(polynomial<2>(q, s));
}

constexpr double rsqrtpi = 0.56418958354775628695; // 1/sqrt(pi)

Complex faddeevaupper(double x, double y) {
    const double r2 = x * x + y * y;
    if (r2 < 6.5 * 6.5) {
        // Weideman: w = (2 p(Z) / (L - iz) + 1/sqrt(pi)) / (L - iz), Z = (L + iz) / (L - iz).
        constexpr double length = faddeevatables::weidemanlength;
        const Complex inverse = reciprocal({length + y, -x});
        const Complex big = Complex{length - y, x} * inverse;
        Complex w = (realpolynomial<4>(faddeevatables::weideman, big) * inverse * 2.0 + rsqrtpi) * inverse;
        if (y == 0) w.re = std::exp(-x * x);
        return w;
    }
    const Complex z{x, y}, s{x * x - y * y, 2 * x * y};
    Complex w;
    if (r2 < 8.0 * 8.0)
        w = hermite(faddeevatables::hermite16p, faddeevatables::hermite16q, z, s);
    else if (r2 < 10.0 * 10.0)
        w = hermite(faddeevatables::hermite12p, faddeevatables::hermite12q, z, s);
    else if (r2 < 15.0 * 15.0)
        w = hermite(faddeevatables::hermite10p, faddeevatables::hermite10q, z, s);
    else if (r2 < 30.0 * 30.0)
        w = hermite(faddeevatables::hermite8p, faddeevatables::hermite8q, z, s);
    else if (r2 < 100.0 * 100.0)
        w = hermite(faddeevatables::hermite6p, faddeevatables::hermite6q, z, s);
    else if (r2 < 1e8)
        w = hermite(faddeevatables::hermite4p, faddeevatables::hermite4q, z, s);
    else
        // The two-point rule, with a relative error of 3 / (4 |z|^4).
        w = Complex{-y, x} * rsqrtpi * reciprocal(s + -0.5);
    // exp(-z^2) near the real axis, where it is not below 2^-55 of Re w. Re of the quadrature is at
    // least y / (sqrt(pi) |z|^2) there, so for y >= 1e-6 (and |z|^2 < 708) the term is negligible
    // beyond x^2 - y^2 = 59; closer to the axis it counts until it is below the range of double.
    if (y < 1 && x * x - y * y < (y < 1e-6 ? 708 : 59)) {
        const double size = std::exp(y * y - x * x), angle = 2 * x * y;
        w = w + Complex{size * std::cos(angle), -size * std::sin(angle)};
    }
    return w;
}

} // namespace

std::complex<double> faddeeva(std::complex<double> z) {
    const Complex w = faddeevaupper(std::abs(z.real()), z.imag());
    return {w.re, z.real() < 0 ? -w.im : w.im};
}

} // namespace velmora
