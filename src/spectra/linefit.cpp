#include "spectra/linefit.hpp"

#include "core/lineshape.hpp"

#include "spectra/voigt.hpp"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace velmora {

namespace {

// The fit works in pixel units about the group's middle, u = (x - x0) / h with h the mean pixel
// spacing, and in noise units, so that every parameter and residual is of order one to a few
// hundred whatever the spectrum's units. Parameters: the baseline's offset and slope, then per
// line its centre, its area, the Lorentzian's half width gamma and, when fitted, the Gaussian's
// standard deviation sigma. Residuals are y - model.
class GroupModel {
  public:
    GroupModel(const std::vector<wp>& u, const std::vector<wp>& y, std::size_t lines, wp fixedsigma)
        : u_(u), y_(y), lines_(lines), fixedsigma_(fixedsigma), profiles_(u.size() * lines),
          trial_(u.size() * lines) {}

    std::size_t pixels() const { return u_.size(); }
    std::size_t stride() const { return fixedsigma_ > 0 ? 3 : 4; }
    std::size_t parameters() const { return 2 + stride() * lines_; }

    // The residuals at p. Their profiles are put aside: keep() makes p the point of the Jacobian, so
    // that each point costs one evaluation of w per pixel and line, and a point not kept none more.
    void residuals(const double* p, double* r) {
        for (std::size_t k = 0; k < lines_; ++k) {
            const double* line = p + 2 + stride() * k;
            const wp sigma = fixedsigma_ > 0 ? fixedsigma_ : line[3];
            for (std::size_t i = 0; i < u_.size(); ++i)
                trial_[k * u_.size() + i] = voigt(u_[i] - line[0], sigma, line[2]);
        }
        for (std::size_t i = 0; i < u_.size(); ++i) {
            wp model = p[0] + p[1] * u_[i];
            for (std::size_t k = 0; k < lines_; ++k)
                model += p[3 + stride() * k] * trial_[k * u_.size() + i].value;
            r[i] = y_[i] - model;
        }
    }
    void keep() { std::swap(profiles_, trial_); }

    // The Jacobian of the residuals, row-major, at the point last kept.
    void jacobian(const double* p, double* jacobian) const {
        const std::size_t count = parameters();
        std::fill(jacobian, jacobian + u_.size() * count, 0.0);
        for (std::size_t i = 0; i < u_.size(); ++i) {
            double* row = jacobian + i * count;
            row[0] = -1;
            row[1] = -u_[i];
            for (std::size_t k = 0; k < lines_; ++k) {
                const double* line = p + 2 + stride() * k;
                const VoigtValue& v = profiles_[k * u_.size() + i];
                double* d = row + 2 + stride() * k;
                d[0] = line[1] * v.dx;
                d[1] = -v.value;
                d[2] = -line[1] * v.dgamma;
                if (fixedsigma_ <= 0) d[3] = -line[1] * v.dsigma;
            }
        }
    }

  private:
    const std::vector<wp>& u_;
    const std::vector<wp>& y_;
    std::size_t lines_;
    wp fixedsigma_;
    std::vector<VoigtValue> profiles_, trial_;
};

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// The damped Gauss-Newton step from p, (A + lambda D) step = -g with A = J^T J and D its diagonal,
// within lower <= p + step <= upper: a parameter marked in `held` takes no step, and a free one whose
// step would leave the box is put on the bound it crosses and held there while the others solve
// again, until every step stays inside. False when the damped system cannot be solved.
bool boxedstep(const Eigen::MatrixXd& a, const Eigen::VectorXd& g, wp lambda, const std::vector<double>& p,
               const std::vector<double>& lower, const std::vector<double>& upper, std::vector<char>& held,
               Eigen::VectorXd& step) {
    const auto m = static_cast<Eigen::Index>(p.size());
    step.setZero();
    wp largest = 0;
    for (Eigen::Index i = 0; i < m; ++i) largest = std::max(largest, a(i, i));
    std::vector<Eigen::Index> free;
    for (;;) {
        free.clear();
        for (Eigen::Index i = 0; i < m; ++i)
            if (!held[static_cast<std::size_t>(i)]) free.push_back(i);
        if (free.empty()) return true;
        const auto f = static_cast<Eigen::Index>(free.size());
        Eigen::MatrixXd damped(f, f);
        Eigen::VectorXd rhs(f);
        for (Eigen::Index i = 0; i < f; ++i) {
            rhs[i] = -g[free[i]];
            for (Eigen::Index k = 0; k < m; ++k)
                if (held[static_cast<std::size_t>(k)]) rhs[i] -= a(free[i], k) * step[k];
            for (Eigen::Index k = 0; k < f; ++k) damped(i, k) = a(free[i], free[k]);
            damped(i, i) += lambda * std::max(a(free[i], free[i]), 1e-12 * largest);
        }
        const Eigen::LLT<Eigen::MatrixXd> factor(damped);
        const Eigen::VectorXd delta = factor.solve(rhs);
        if (factor.info() != Eigen::Success || !delta.allFinite()) return false;
        bool cut = false;
        for (Eigen::Index i = 0; i < f; ++i) {
            const auto k = static_cast<std::size_t>(free[i]);
            const wp to = p[k] + delta[i];
            if (to < lower[k] || to > upper[k]) {
                step[free[i]] = (to < lower[k] ? lower[k] : upper[k]) - p[k];
                held[k] = true;
                cut = true;
            } else {
                step[free[i]] = delta[i];
            }
        }
        if (!cut) return true;
    }
}

// Minimises half the sum of the squared residuals over p within lower <= p <= upper by Levenberg and
// Marquardt's method (Marquardt's scaling by the diagonal of J^T J, the damping updated after
// Nielsen), with the bounds as an active set (boxedstep): a parameter on a bound that the gradient
// pushes outward is held there, and one whose step would cross a bound stops on it while the others
// solve again. A width that the data push onto its bound then costs no more passes than a free one,
// where projecting every full step onto the box (as Ceres Solver does) lets the steps shrink pass
// after pass. Stops when a pass lowers the cost by less than 1e-8 or moves the parameters by less
// than 1e-10 of their norm, when the gradient along the free parameters vanishes, or after 200
// passes. On return r holds the residuals at p, the point the model keeps. False when the
// residuals at the start are not finite.
bool levenbergmarquardt(GroupModel& model, std::vector<double>& p, const std::vector<double>& lower,
                        const std::vector<double>& upper, Eigen::VectorXd& r) {
    const auto n = static_cast<Eigen::Index>(model.pixels());
    const auto m = static_cast<Eigen::Index>(p.size());
    r.resize(n);
    Eigen::VectorXd trialr(n), g(m), trial(m), step(m);
    RowMatrix j(n, m);
    Eigen::MatrixXd a(m, m);
    Eigen::Map<Eigen::VectorXd> at(p.data(), m);
    model.residuals(p.data(), r.data());
    model.keep();
    if (!r.allFinite()) return false;
    wp cost = r.squaredNorm() / 2;
    const auto linearise = [&] {
        model.jacobian(p.data(), j.data());
        a.setZero();
        a.selfadjointView<Eigen::Lower>().rankUpdate(j.transpose());
        a.triangularView<Eigen::StrictlyUpper>() = a.transpose();
        g.noalias() = j.transpose() * r;
    };
    linearise();
    // The cost is half the chi-square in noise units, so that moving a parameter by k of its
    // standard deviations raises it by k^2 / 2: a pass that lowers it by less than 1e-8 leaves the
    // parameters within about 1e-4 of their standard deviations of the minimum.
    constexpr wp functiontolerance = 1e-8, parametertolerance = 1e-10, gradienttolerance = 1e-12;
    // Damping of the order of the curvature at first: the starts are rough, and the first steps of an
    // undamped Gauss-Newton step from them can throw a line of a blend onto its bounds.
    wp lambda = 1, growth = 2;
    std::vector<char> held(p.size());
    for (int pass = 0; pass < 200; ++pass) {
        wp gradient = 0;
        for (Eigen::Index i = 0; i < m; ++i) {
            const auto k = static_cast<std::size_t>(i);
            held[k] = (p[k] <= lower[k] && g[i] > 0) || (p[k] >= upper[k] && g[i] < 0);
            if (!held[k]) gradient = std::max(gradient, std::abs(g[i]));
        }
        if (gradient <= gradienttolerance * std::max(cost, 1.0)) return true;
        if (!boxedstep(a, g, lambda, p, lower, upper, held, step)) {
            lambda *= growth;
            growth *= 2;
            continue;
        }
        trial = at + step;
        const wp predicted = -(g.dot(step) + step.dot(a * step) / 2);
        wp trialcost = std::numeric_limits<wp>::infinity();
        if (predicted > 0) {
            model.residuals(trial.data(), trialr.data());
            if (trialr.allFinite()) trialcost = trialr.squaredNorm() / 2;
        }
        if (predicted > 0 && trialcost < cost) {
            const wp rho = (cost - trialcost) / predicted;
            const bool small = cost - trialcost <= functiontolerance ||
                               step.norm() <= parametertolerance * (at.norm() + parametertolerance);
            at = trial;
            r = trialr;
            cost = trialcost;
            model.keep();
            linearise();
            // Down by up to ten (Marquardt's factor) after a step the quadratic model foretold well,
            // by less after a poorer one (Nielsen's 1 - (2 rho - 1)^3).
            lambda *= std::max(0.1, 1 - std::pow(2 * rho - 1, 3));
            growth = 2;
            if (small) return true;
        } else {
            lambda *= growth;
            growth *= 2;
            if (lambda > 1e16) return true;
        }
    }
    return true;
}

// The Lorentzian FWHM of a Voigt profile of FWHM fv whose Gaussian FWHM is fg (core/lineshape.hpp);
// a tenth of fv where the Gaussian alone is as wide.
wp lorentzianof(wp fv, wp fg) {
    return fv <= fg * 1.0001 ? 0.1 * fv : lorentzianwidth(fv, fg);
}

} // namespace

std::vector<FittedLine> fitlines(std::span<const wp> x, std::span<const wp> y,
                                 const std::vector<LineStart>& starts, wp instrumentfwhm, wp noise) {
    std::vector<FittedLine> fitted(starts.size());
    const std::size_t n = x.size();
    if (n < 2 || starts.empty() || !(noise > 0)) return fitted;
    const wp x0 = (x.front() + x.back()) / 2, h = (x.back() - x.front()) / static_cast<wp>(n - 1);
    std::vector<wp> u(n), scaled(n);
    for (std::size_t i = 0; i < n; ++i) {
        u[i] = (x[i] - x0) / h;
        scaled[i] = y[i] / noise;
    }
    const wp fixedsigma = instrumentfwhm > 0 ? instrumentfwhm / gaussianfwhm / h : 0;
    GroupModel model(u, scaled, starts.size(), fixedsigma);
    const std::size_t count = model.parameters(), stride = model.stride();
    if (n <= count) return fitted;

    // Starting values: each line's width split evenly between its Gaussian and its Lorentzian (or
    // the Lorentzian what the instrument leaves), its area from its height.
    const wp span = u.back() - u.front();
    std::vector<double> p(count, 0.0);
    for (std::size_t k = 0; k < starts.size(); ++k) {
        double* line = p.data() + 2 + stride * k;
        const wp fv = std::max(starts[k].fwhm / h, 1.0);
        const wp sigma = fixedsigma > 0 ? fixedsigma : std::max(fv / 1.6376 / gaussianfwhm, 0.5);
        const wp gamma = std::min(
            fixedsigma > 0 ? lorentzianof(fv, fixedsigma * gaussianfwhm) / 2 : fv / 1.6376 / 2, span / 2);
        line[0] = (starts[k].centre - x0) / h;
        line[1] = std::max(starts[k].height / noise, 1.0) / voigt(0, sigma, gamma).value;
        line[2] = gamma;
        if (fixedsigma <= 0) line[3] = sigma;
    }

    const wp infinity = std::numeric_limits<wp>::infinity();
    std::vector<double> lower(count, -infinity), upper(count, infinity);
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t at = 2 + stride * k;
        lower[at] = u.front();
        upper[at] = u.back();
        lower[at + 1] = 0;
        lower[at + 2] = 0;
        upper[at + 2] = span;
        if (fixedsigma <= 0) {
            // The pixels show a line's shape only where its profile is sampled finely enough: a
            // Gaussian of sigma 0.8 pixels (a FWHM of 1.9 pixels) keeps 4 % of its Fourier transform
            // at the pixels' Nyquist frequency, one of 0.4 pixels 45 %. A fit that makes the Gaussian
            // narrower puts its top between the pixels, up to twice as high as any of them, and a
            // single noisy pixel passes for a line of five noise: the Gaussian is at least 0.8 pixels.
            lower[at + 3] = 0.8;
            upper[at + 3] = span;
        }
    }
    for (std::size_t i = 0; i < count; ++i) p[i] = std::clamp(p[i], lower[i], upper[i]);
    Eigen::VectorXd residuals;
    if (!levenbergmarquardt(model, p, lower, upper, residuals)) return fitted;

    // The covariance at the solution: the pseudo-inverse of J^T J (a Gaussian and a Lorentzian
    // width that trade against each other leave a direction along which nothing changes, and with
    // it nothing the lines' centres and FWHMs depend on), times the residual variance.
    std::vector<double> jacobian(n * count);
    model.jacobian(p.data(), jacobian.data());
    const Eigen::Map<const RowMatrix> j(jacobian.data(), static_cast<Eigen::Index>(n),
                                        static_cast<Eigen::Index>(count));
    const wp variance = residuals.squaredNorm() / static_cast<wp>(n - count);
    const Eigen::MatrixXd normal = j.transpose() * j;
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(normal);
    if (eigen.info() != Eigen::Success) return fitted;
    const Eigen::VectorXd values = eigen.eigenvalues();
    const wp cut = values.maxCoeff() * 1e-13;
    Eigen::VectorXd inverse(values.size());
    for (Eigen::Index i = 0; i < values.size(); ++i) inverse[i] = values[i] > cut ? 1 / values[i] : 0;
    const Eigen::MatrixXd covariance =
        eigen.eigenvectors() * inverse.asDiagonal() * eigen.eigenvectors().transpose() * variance;

    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t at = 2 + stride * k;
        const double* line = p.data() + at;
        const wp sigma = fixedsigma > 0 ? fixedsigma : line[3];
        const VoigtWidth width = voigtfwhm(sigma, line[2]);
        const auto c = static_cast<Eigen::Index>(at);
        wp fwhmvariance = width.dgamma * width.dgamma * covariance(c + 2, c + 2);
        if (fixedsigma <= 0)
            fwhmvariance += width.dsigma * width.dsigma * covariance(c + 3, c + 3) +
                            2 * width.dsigma * width.dgamma * covariance(c + 2, c + 3);
        FittedLine& out = fitted[k];
        out.centre = x0 + h * line[0];
        out.centresd = h * std::sqrt(covariance(c, c));
        out.fwhm = h * width.fwhm;
        out.fwhmsd = h * std::sqrt(std::max(fwhmvariance, 0.0));
        out.amplitude = noise * line[1] * voigt(0, sigma, line[2]).value;
        out.gaussian = h * gaussianfwhm * sigma;
        out.lorentzian = h * 2 * line[2];
        // A centre at the edge of the pixels is a line the window cut, not one it holds.
        const bool inside = line[0] > u.front() + 0.5 && line[0] < u.back() - 0.5;
        out.usable = inside && std::isfinite(out.centre) && std::isfinite(out.centresd) && out.centresd > 0 &&
                     std::isfinite(out.fwhm) && std::isfinite(out.fwhmsd) && out.amplitude > 0;
    }
    // Two lines on one centre share one peak: the weaker is not a line of its own.
    for (std::size_t a = 0; a < fitted.size(); ++a)
        for (std::size_t b = a + 1; b < fitted.size(); ++b)
            if (fitted[a].usable && fitted[b].usable && std::abs(fitted[a].centre - fitted[b].centre) < h)
                (fitted[a].amplitude < fitted[b].amplitude ? fitted[a] : fitted[b]).usable = false;
    return fitted;
}

} // namespace velmora
