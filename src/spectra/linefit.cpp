#include "spectra/linefit.hpp"

#include "spectra/voigt.hpp"

#include <Eigen/Dense>
#include <ceres/ceres.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>

namespace velmora {

namespace {

// The fit works in pixel units about the group's middle, u = (x - x0) / h with h the mean pixel
// spacing, and in noise units, so that every parameter and residual is of order one to a few
// hundred whatever the spectrum's units. Parameters: the baseline's offset and slope, then per
// line its centre, its area, the Lorentzian's half width gamma and, when fitted, the Gaussian's
// standard deviation sigma.
class GroupCost : public ceres::CostFunction {
  public:
    GroupCost(const std::vector<wp>& u, const std::vector<wp>& y, std::size_t lines, wp fixedsigma)
        : u_(u), y_(y), lines_(lines), fixedsigma_(fixedsigma) {
        set_num_residuals(static_cast<int>(u.size()));
        mutable_parameter_block_sizes()->push_back(static_cast<int>(parameters()));
    }

    std::size_t stride() const { return fixedsigma_ > 0 ? 3 : 4; }
    std::size_t parameters() const { return 2 + stride() * lines_; }

    bool Evaluate(double const* const* parameters, double* residuals, double** jacobians) const override {
        const double* p = parameters[0];
        const std::size_t count = this->parameters();
        // The solver asks for the derivatives at a point whose residuals it has just had: the profiles
        // of the last point are kept, so that each point costs one evaluation of w per pixel and line.
        if (last_.empty() || !std::equal(last_.begin(), last_.end(), p)) {
            last_.assign(p, p + count);
            profiles_.resize(u_.size() * lines_);
            for (std::size_t i = 0; i < u_.size(); ++i)
                for (std::size_t k = 0; k < lines_; ++k) {
                    const double* line = p + 2 + stride() * k;
                    const wp sigma = fixedsigma_ > 0 ? fixedsigma_ : line[3];
                    profiles_[i * lines_ + k] = voigt(u_[i] - line[0], sigma, line[2]);
                }
        }
        double* jacobian = jacobians != nullptr ? jacobians[0] : nullptr;
        for (std::size_t i = 0; i < u_.size(); ++i) {
            wp model = p[0] + p[1] * u_[i];
            double* row = jacobian != nullptr ? jacobian + i * count : nullptr;
            if (row != nullptr) {
                row[0] = -1;
                row[1] = -u_[i];
            }
            for (std::size_t k = 0; k < lines_; ++k) {
                const double* line = p + 2 + stride() * k;
                const VoigtValue& v = profiles_[i * lines_ + k];
                model += line[1] * v.value;
                if (row == nullptr) continue;
                double* d = row + 2 + stride() * k;
                d[0] = line[1] * v.dx;
                d[1] = -v.value;
                d[2] = -line[1] * v.dgamma;
                if (fixedsigma_ <= 0) d[3] = -line[1] * v.dsigma;
            }
            residuals[i] = y_[i] - model;
        }
        return true;
    }

  private:
    const std::vector<wp>& u_;
    const std::vector<wp>& y_;
    std::size_t lines_;
    wp fixedsigma_;
    mutable std::vector<double> last_;
    mutable std::vector<VoigtValue> profiles_;
};

// The Lorentzian FWHM of a Voigt profile of FWHM fv whose Gaussian FWHM is fg, from Olivero and
// Longbothum's approximation fv = 0.5346 fl + sqrt(0.2166 fl^2 + fg^2) solved for fl; a tenth of
// fv where the Gaussian alone is as wide.
wp lorentzianof(wp fv, wp fg) {
    if (fv <= fg * 1.0001) return 0.1 * fv;
    const wp a = 0.5346 * 0.5346 - 0.2166, b = -2 * 0.5346 * fv, c = fv * fv - fg * fg;
    return (-b - std::sqrt(b * b - 4 * a * c)) / (2 * a);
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
    GroupCost cost(u, scaled, starts.size(), fixedsigma);
    const std::size_t count = cost.parameters(), stride = cost.stride();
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

    ceres::Problem::Options problemoptions;
    problemoptions.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    ceres::Problem problem(problemoptions);
    problem.AddResidualBlock(&cost, nullptr, p.data());
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const int at = static_cast<int>(2 + stride * k);
        problem.SetParameterLowerBound(p.data(), at, u.front());
        problem.SetParameterUpperBound(p.data(), at, u.back());
        problem.SetParameterLowerBound(p.data(), at + 1, 0.0);
        problem.SetParameterLowerBound(p.data(), at + 2, 0.0);
        problem.SetParameterUpperBound(p.data(), at + 2, span);
        if (fixedsigma <= 0) {
            // A line narrower than a pixel is not resolved, and a fit that makes it so puts its top
            // between the pixels, higher than any of them: the Gaussian is at least 0.4 pixels (a FWHM
            // of 0.94 pixels).
            problem.SetParameterLowerBound(p.data(), at + 3, 0.4);
            problem.SetParameterUpperBound(p.data(), at + 3, span);
        }
    }
    // Ceres reports through glog on standard error; velmora's errors are its own one-line messages.
    static std::once_flag quiet;
    std::call_once(quiet, [] { FLAGS_minloglevel = google::GLOG_FATAL; });
    ceres::Solver::Options options;
    options.linear_solver_type = ceres::DENSE_QR;
    options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    options.max_num_iterations = 200;
    options.function_tolerance = 1e-12;
    options.parameter_tolerance = 1e-12;
    options.gradient_tolerance = 1e-14;
    options.num_threads = 1;
    options.logging_type = ceres::SILENT;
    options.minimizer_progress_to_stdout = false;
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);
    if (!summary.IsSolutionUsable()) return fitted;

    // The covariance at the solution: the pseudo-inverse of J^T J (a Gaussian and a Lorentzian
    // width that trade against each other leave a direction along which nothing changes, and with
    // it nothing the lines' centres and FWHMs depend on), times the residual variance.
    std::vector<double> residuals(n), jacobian(n * count);
    double* blocks[] = {jacobian.data()};
    const double* parameters[] = {p.data()};
    cost.Evaluate(parameters, residuals.data(), blocks);
    const Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> j(
        jacobian.data(), static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(count));
    wp rss = 0;
    for (double r : residuals) rss += r * r;
    const wp variance = rss / static_cast<wp>(n - count);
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
