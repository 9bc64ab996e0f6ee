// The particle model: the one object through which the rest of the program asks where a mode of
// the particle lies, how its peak moves with the RI and how wide it is.
//
// What a particle model provides. A mode is named by its mode number n (from 2), its mode order l
// (an integer, 1..100) and its polarization t (0 TE, 1 TM), and is asked for at a relative RI m,
// the particle's RI divided by the medium's, along the one RI axis that the search grid and the
// fit vary. Positions are size parameters x = 2 pi a n_medium / lambda (a the radius, lambda the
// vacuum wavelength, n_medium the medium's RI there). Every property of the particle beyond its
// radius and that RI (an absorption index, a coating's thickness and RI) belongs to the model
// itself, fixed for a run. A model must give, for every mode:
//   - resonance(): the complex resonance position z, the pole of the mode's scattering coefficient
//     in the complex size parameter: Re z the resonance size parameter, -2 Im z the full linewidth
//     in size parameter;
//   - peak(): the size parameter at which the mode's peak is observed. It need not be Re z: the
//     maximum of a scattering spectrum lies a little away from the pole, and a model of such
//     spectra says where. This is what the mode table holds, the search matches and the fit
//     fits. For one order and polarization it increases with the mode number, and it is smooth in
//     m where it exists;
//   - estimatemode(): a mode number of order l whose peak lies near a size parameter, from which
//     the mode-number bounds of a search widen one mode number at a time;
// and NaN (both parts of a complex value) for a mode that does not exist: m <= 1 (no confined
// resonance), a mode number below 2, a mode order outside 1..100, or a resonance of that order
// that cannot be found. The model also owns the medium, whose RI turns the peak list's vacuum
// wavenumbers into the medium-scale wavenumbers of the size parameters. A model is immutable once
// made: any number of threads may ask it at once.
#pragma once

#include "core/modes.hpp"
#include "resonances/airyroots.hpp"
#include "resonances/medium.hpp"
#include "working_precision/working_precision.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace velmora {

class SphereModel {
  public:
    explicit SphereModel(Medium medium) : medium_(std::move(medium)) {}
    virtual ~SphereModel() = default;

    // The largest mode order a model knows.
    static constexpr int maxorder = 100;

    virtual cwp resonance(const ModeAssignment& mode, wp m) const = 0;
    virtual wp peak(const ModeAssignment& mode, wp m) const = 0;
    virtual int estimatemode(wp x, wp m, int l) const = 0;

    // The slope d(peak)/dm at m, by default the central difference of peak() with step h,
    // (peak(m + h) - peak(m - h)) / (h + h).
    virtual wp slope(const ModeAssignment& mode, wp m, wp h) const;

    // The peak at m and its slope with step h together, for a model that computes both at once; by
    // default peak(m) and slope(m, h).
    struct Tangent {
        wp position = 0, slope = 0;
    };
    virtual Tangent tangent(const ModeAssignment& mode, wp m, wp h) const;

    // The full linewidth in size parameter, -2 Im resonance().
    wp linewidth(const ModeAssignment& mode, wp m) const { return -2 * resonance(mode, m).imag(); }

    const Medium& medium() const { return medium_; }

  private:
    Medium medium_;
};

// A homogeneous dielectric sphere whose peaks lie at its resonance positions (emission peaks,
// cavity-enhanced fluorescence or Raman): resonance() is mieres (the asymptotic start refined by
// Newton's method on the exact resonance condition, resonances/mieres.hpp), peak() its real part,
// slope() the real part of the implicit derivative dz/dm of the condition at that one root (the
// step h is not used; the central difference stands in only where the derivative cannot be formed),
// estimatemode() the closed-form inverse xton of the expansion's two leading terms.
class DielectricSphere final : public SphereModel {
  public:
    explicit DielectricSphere(Medium medium = {});

    cwp resonance(const ModeAssignment& mode, wp m) const override { return resonance(mode, m, nullptr); }
    wp peak(const ModeAssignment& mode, wp m) const override { return resonance(mode, m).real(); }
    int estimatemode(wp x, wp m, int l) const override;
    wp slope(const ModeAssignment& mode, wp m, wp h) const override { return tangent(mode, m, h).slope; }
    Tangent tangent(const ModeAssignment& mode, wp m, wp h) const override;

    // The resonance position, and in steps the Newton steps made (as mieres counts them; 0 for a
    // mode that is not asked of mieres at all).
    cwp resonance(const ModeAssignment& mode, wp m, int* steps) const;

  private:
    AiryZeros airy_;
};

// A homogeneous dielectric sphere seen in an elastic-scattering spectrum, whose peaks lie at the
// maxima of each mode's own Lorenz-Mie coefficient, |b_n|^2 (TE) or |a_n|^2 (TM), not at the
// resonance positions: peak() is the real root near Re resonance() of
//   eta_n'(x)/eta_n(x) = P psi_n'(m x)/psi_n(m x),   P = m (TE), 1/m (TM),
// eta_n(x) = x y_n(x) and psi_n(r) = r j_n(r), where the coefficient of the lossless sphere reaches
// 1 (derived in resonances/scatteringpeak.hpp), a little blue of Re z (larger x) by about
// 0.2 x/Q^2 relative; NaN for a mode whose maximum lies beyond its half width from Re z
// (such a line is no peak of its own). The slope is the analytic derivative of that root in m, and tangent()
// gives both from one refinement. resonance() and estimatemode() are the dielectric sphere's.
class ScatteringSphere final : public SphereModel {
  public:
    explicit ScatteringSphere(Medium medium = {});

    cwp resonance(const ModeAssignment& mode, wp m) const override { return sphere_.resonance(mode, m); }
    wp peak(const ModeAssignment& mode, wp m) const override;
    int estimatemode(wp x, wp m, int l) const override { return sphere_.estimatemode(x, m, l); }
    // The analytic slope; h is not used.
    wp slope(const ModeAssignment& mode, wp m, wp h) const override { return tangent(mode, m, h).slope; }
    Tangent tangent(const ModeAssignment& mode, wp m, wp h) const override;

  private:
    DielectricSphere sphere_;
};

// Where a run's spectra show a mode's peak: at its resonance position (emission: cavity-enhanced
// fluorescence or Raman, the default) or at the maximum of its scattering coefficient (elastic
// scattering of white light or a tuned laser).
enum class PeakModel { pole, scattering };

// The words of the peak models, "pole" and "scattering", and the model of a word (none for another).
std::string_view peakmodelname(PeakModel model);
std::optional<PeakModel> peakmodelnamed(std::string_view name);

// The peak of `mode` at m for a model whose peaks are those of `peaks`, given the mode's resonance
// position z there: Re z itself for the pole model, which spares computing it twice.
inline wp peakof(const SphereModel& model, PeakModel peaks, const ModeAssignment& mode, wp m, cwp z) {
    return peaks == PeakModel::pole ? z.real() : model.peak(mode, m);
}

// The model of a run: a dielectric sphere in the given medium whose peaks are those of `peaks`.
std::shared_ptr<const SphereModel> spheremodel(Medium medium, PeakModel peaks = PeakModel::pole);

} // namespace velmora
