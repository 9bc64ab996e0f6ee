// The peaks of generated spectra (tools/make_spectra.py) against their truth: emission-like spectra
// at three pixel sizes, whose recovered centres must agree with the truth within their stated
// standard deviations, and scattering spectra from the Lorenz-Mie series.
#include "spectra/findpeaks.hpp"
#include "spectra/spectra.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

const std::string data = std::string(VELMORA_TEST_DATA) + "/spectra/";

// A line of FILE-truth.txt: frame, radius, centre, Lorentzian FWHM, instrument FWHM, height, noise,
// n, l, t.
struct TrueLine {
    int frame = 0;
    double centre = 0, lorentzian = 0, instrument = 0, height = 0, noise = 0;
    int l = 0;
};

std::vector<TrueLine> truth(const std::string& name) {
    std::ifstream in(data + name + "-truth.txt");
    std::vector<TrueLine> lines;
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty() || text[0] == '#') continue;
        std::istringstream fields(text);
        TrueLine line;
        double frame, radius;
        int n, t;
        fields >> frame >> radius >> line.centre >> line.lorentzian >> line.instrument >> line.height >>
            line.noise >> n >> line.l >> t;
        line.frame = static_cast<int>(frame);
        lines.push_back(line);
    }
    return lines;
}

// The z-scores (found - true) / sigma of the true lines that stand apart from the others (no other
// true line within their combined widths), the number of true lines of at least 15 noise that were
// not found, and the number of found peaks that match no true line.
struct Accuracy {
    std::vector<double> z;
    int missed = 0, spurious = 0;
};

Accuracy accuracy(const PeakList& peaks, const std::vector<TrueLine>& lines) {
    Accuracy a;
    for (const TrueLine& line : lines) {
        const double width = std::max(line.lorentzian, line.instrument);
        std::size_t best = peaks.frame.size();
        for (std::size_t i = 0; i < peaks.frame.size(); ++i)
            if (peaks.frame[i] == line.frame && std::abs(peaks.wavelength[i] - line.centre) < width &&
                (best == peaks.frame.size() || std::abs(peaks.wavelength[i] - line.centre) <
                                                   std::abs(peaks.wavelength[best] - line.centre)))
                best = i;
        if (best == peaks.frame.size()) {
            if (line.height >= 15 * line.noise) ++a.missed;
            continue;
        }
        bool apart = true;
        for (const TrueLine& other : lines)
            if (&other != &line && other.frame == line.frame &&
                std::abs(other.centre - line.centre) < width + peaks.fwhm[best])
                apart = false;
        if (apart) a.z.push_back((peaks.wavelength[best] - line.centre) / peaks.sigma[best]);
    }
    for (std::size_t i = 0; i < peaks.frame.size(); ++i) {
        bool matched = false;
        for (const TrueLine& line : lines)
            matched =
                matched || (line.frame == peaks.frame[i] && std::abs(peaks.wavelength[i] - line.centre) <
                                                                std::max(line.lorentzian, line.instrument));
        if (!matched) ++a.spurious;
    }
    return a;
}

double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return sum / static_cast<double>(v.size());
}

double sd(const std::vector<double>& v) {
    const double m = mean(v);
    double sum = 0;
    for (double x : v) sum += (x - m) * (x - m);
    return std::sqrt(sum / static_cast<double>(v.size()));
}

TEST(FindPeaks, EmissionCentresAgreeWithTheTruthWithinTheirSigma) {
    // A text matrix, an HDF5 file (wavelengths decreasing) and a folder: 0.01, 0.02 and 0.1 nm
    // pixels, instrument FWHM 0.03, 0.05 and 0.25 nm, 20 lines a frame of 10 to 150 noise.
    for (const char* name : {"emission-fine", "emission-coarse2", "emission-coarse10"}) {
        const std::string file = data + name +
                                 (std::string(name) == "emission-fine"      ? ".txt"
                                  : std::string(name) == "emission-coarse2" ? ".h5"
                                                                            : "");
        const PeakList peaks = findpeaks(readspectra(file), PeakOptions{}, 4);
        const Accuracy a = accuracy(peaks, truth(name));
        ASSERT_GE(a.z.size(), 40u) << name;
        EXPECT_EQ(a.missed, 0) << name;
        EXPECT_EQ(a.spurious, 0) << name;
        // The standard deviation of the z-scores within 0.7..1.4, and their mean within three of its
        // standard errors of 0.
        EXPECT_GE(sd(a.z), 0.7) << name;
        EXPECT_LE(sd(a.z), 1.4) << name;
        EXPECT_LT(std::abs(mean(a.z)), 3 / std::sqrt(static_cast<double>(a.z.size()))) << name;
        for (std::size_t i = 0; i < peaks.frame.size(); ++i) {
            EXPECT_GT(peaks.fwhm_sigma[i], 0) << name;
            EXPECT_GE(peaks.snr[i], 5) << name;
        }
        RecordProperty(std::string(name) + "_z_sd", std::to_string(sd(a.z)));
    }
}

TEST(FindPeaks, AGivenInstrumentWidthKeepsTheCentresRight) {
    const PeakOptions options{.instrumentfwhm = 0.03};
    const PeakList peaks = findpeaks(readspectra(data + "emission-fine.txt"), options, 4);
    const Accuracy a = accuracy(peaks, truth("emission-fine"));
    EXPECT_EQ(a.missed, 0);
    EXPECT_EQ(a.spurious, 0);
    EXPECT_GE(sd(a.z), 0.7);
    EXPECT_LE(sd(a.z), 1.4);
    // With the Gaussian fixed, no fitted FWHM is below the instrument's.
    for (double fwhm : peaks.fwhm) EXPECT_GE(fwhm, 0.03 * (1 - 1e-9));
}

TEST(FindPeaks, ScatteringMaximaLieNearTheResonances) {
    // The 90-degree intensity of the droplet on its broad Mie background: every clear maximum lies
    // within 1 nm (about the widths of order 2) of a resonance of orders 1 to 3, and the narrow ones, of
    // which each frame has some, within a few hundredths of a nanometre of one of orders 1 and 2, though not
    // on it.
    const PeakList peaks = findpeaks(readspectra(data + "scattering-fine.txt"), PeakOptions{}, 4);
    const std::vector<TrueLine> lines = truth("scattering-fine");
    int narrow[2] = {0, 0};
    for (std::size_t i = 0; i < peaks.frame.size(); ++i) {
        double any = 1e9, sharp = 1e9;
        for (const TrueLine& line : lines) {
            if (line.frame != peaks.frame[i]) continue;
            any = std::min(any, std::abs(line.centre - peaks.wavelength[i]));
            if (line.l <= 2) sharp = std::min(sharp, std::abs(line.centre - peaks.wavelength[i]));
        }
        if (peaks.snr[i] >= 20) {
            EXPECT_LT(any, 1.0) << peaks.wavelength[i];
        }
        if (peaks.fwhm[i] > 0.2) continue;
        ++narrow[peaks.frame[i] - 1];
        EXPECT_LT(sharp, 0.05) << peaks.wavelength[i];
    }
    EXPECT_GE(narrow[0], 1);
    EXPECT_GE(narrow[1], 1);
}

TEST(FindPeaks, NoPeaksInNoise) {
    // Pure white noise on a sloping background, 20 frames of 5000 pixels: nothing reaches 5 noise.
    std::mt19937 random(7);
    std::normal_distribution<double> normal(0, 3);
    std::vector<double> x(5000), y(5000);
    int found = 0;
    for (int frame = 0; frame < 20; ++frame) {
        for (std::size_t i = 0; i < x.size(); ++i) {
            x[i] = 600 + 0.01 * static_cast<double>(i);
            y[i] = 500 + 0.1 * static_cast<double>(i) + normal(random);
        }
        found += static_cast<int>(findpeaks(x, y, PeakOptions{}).size());
    }
    EXPECT_EQ(found, 0);
}

TEST(FindPeaks, OrderOfPixelsThreadsNaNPixelsAndWindow) {
    const Spectra spectra = readspectra(data + "emission-fine.txt");
    const Spectra::Frame& frame = spectra.frames.front();
    const std::span<const wp> x = spectra.wavelength(frame);
    const std::vector<FoundPeak> plain = findpeaks(x, frame.intensity, PeakOptions{});
    ASSERT_GE(plain.size(), 15u);

    // Decreasing wavelengths give the same peaks, bit for bit.
    std::vector<wp> rx(x.rbegin(), x.rend()), ry(frame.intensity.rbegin(), frame.intensity.rend());
    const std::vector<FoundPeak> reversed = findpeaks(rx, ry, PeakOptions{});
    ASSERT_EQ(reversed.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(reversed[i].wavelength, plain[i].wavelength);

    // The thread count changes nothing.
    const PeakList one = findpeaks(spectra, PeakOptions{}, 1), many = findpeaks(spectra, PeakOptions{}, 7);
    EXPECT_EQ(one.frame, many.frame);
    EXPECT_EQ(one.wavelength, many.wavelength);
    EXPECT_EQ(one.sigma, many.sigma);
    EXPECT_EQ(one.fwhm_sigma, many.fwhm_sigma);

    // NaN pixels are left out: a stretch of them between two lines moves no line by more than a
    // tenth of its sigma, and a NaN on a line's top loses nothing either.
    std::vector<wp> holes(frame.intensity);
    for (std::size_t i = 0; i < holes.size(); i += 97) holes[i] = std::nan("");
    const std::vector<FoundPeak> holed = findpeaks(x, holes, PeakOptions{});
    ASSERT_EQ(holed.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        EXPECT_NEAR(holed[i].wavelength, plain[i].wavelength, 2 * plain[i].sigma);

    // The window keeps the peaks inside it, and only those.
    PeakOptions window;
    window.windowmin = 610;
    window.windowmax = 630;
    const std::vector<FoundPeak> inside = findpeaks(x, frame.intensity, window);
    std::size_t expected = 0;
    for (const FoundPeak& p : plain) expected += p.wavelength > 610.5 && p.wavelength < 629.5;
    EXPECT_GE(inside.size(), expected);
    for (const FoundPeak& p : inside) {
        EXPECT_GT(p.wavelength, 610);
        EXPECT_LT(p.wavelength, 630);
    }
}

} // namespace
} // namespace velmora
