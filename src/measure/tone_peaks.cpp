// SPDX-License-Identifier: GPL-3.0-or-later
// Lines in a power spectrum: the peak of the Hann-windowed trace's spectrum (zero-padded to a
// length FFTW does fast) refined between bins by Gaussian (log-parabolic) interpolation of
// the three largest magnitudes. A line at a whole fraction of the peak's frequency makes the
// peak a partial of that fundamental. A step's, a drift's or noise's broad peak is no line.
#include "measure/tone_peaks.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "measure/welch.h"

namespace veltrano {

namespace {

constexpr std::size_t kMaxSegments = 32;
constexpr std::size_t kWholeTransformLimit = std::size_t{1} << 22;
// A line's neighbourhood: the bins this far from its peak. Hann's main lobe spans two bins
// either side; from the third on, a tone's leakage stays below -31 dB.
constexpr std::size_t kNearBins = 3;
constexpr std::size_t kFarBins = 8;
// The highest partial a stronger peak is taken for, over a line at its fraction no more than
// 40 dB below it.
constexpr int kMaxPartial = 8;
constexpr double kLeastFundamental = 1e-4;

// The median of the bins kNearBins..kFarBins from `peak` on either side (bin 0 left out):
// the noise around a line, where its own leakage no longer reaches.
double neighbourhoodFloor(const std::vector<double>& power, std::size_t peak) {
    std::array<double, 2 * (kFarBins - kNearBins + 1)> around{};
    std::size_t count = 0;
    for (std::size_t d = kNearBins; d <= kFarBins; ++d) {
        if (peak > d) around[count++] = power[peak - d];
        if (peak + d < power.size()) around[count++] = power[peak + d];
    }
    // Unreachable with kMinSamples; without neighbours nothing shows a line.
    if (count == 0) return power[peak];
    const auto middle = around.begin() + static_cast<std::ptrdiff_t>(count / 2);
    std::nth_element(around.begin(), middle, around.begin() + static_cast<std::ptrdiff_t>(count));
    return *middle;
}

// Power spectrum of the Hann-windowed trace minus its mean: one transform of the whole
// trace when it is no longer than `length`, zero-padded to a length FFTW does fast; beyond
// that the average over segments of `length` samples spread over the trace (Welch), at most
// `most` of them, overlapping where they must to cover it all. `transformLength` receives
// the transform's length, which the bins divide.
std::vector<double> powerSpectrum(const std::vector<float>& trace, double mean, std::size_t length, std::size_t most,
                                  std::size_t& transformLength) {
    const std::size_t n = trace.size();
    const bool whole = n <= length;
    if (whole) length = n;
    transformLength = whole ? fastLength(n) : length;
    const std::size_t segments = whole ? 1 : std::min(most, (n + length - 1) / length);
    return welchPowerSum(trace.data(), n, mean, length, transformLength, segments);
}

// A line at `bin`: far above the median bin (the noise floor) and above its neighbourhood.
// A step's, a pulse's or a drift's spectrum is broad, so its highest bin has neighbours
// within a few dB, where a line's fall below its leakage.
bool isLine(const std::vector<double>& power, double median, std::size_t bin) {
    return power[bin] >= kDetectionRatio * median && power[bin] >= kDetectionRatio * neighbourhoodFloor(power, bin);
}

// The peak at `peak` refined between bins.
double interpolatedBin(const std::vector<double>& power, std::size_t peak) {
    double delta = 0.0;
    if (peak + 1 < power.size()) {
        const double lm = std::log(std::max(power[peak - 1], 1e-300));
        const double l0 = std::log(power[peak]);
        const double lp = std::log(std::max(power[peak + 1], 1e-300));
        const double curvature = lm - 2.0 * l0 + lp;
        if (curvature < 0.0) delta = std::clamp(0.5 * (lm - lp) / curvature, -0.5, 0.5);
    }
    return static_cast<double>(peak) + delta;
}

// The partial that the peak at `bin` is, as a tuner names it: the highest k for which a line
// stands at bin / k, within half a bin, no lower than `lowestBin`.
int partialOf(const std::vector<double>& power, double median, double bin, double lowestBin) {
    for (int k = kMaxPartial; k >= 2; --k) {
        const double target = bin / k;
        if (target < std::max(lowestBin, 2.0)) continue;
        const auto centre = static_cast<std::size_t>(std::lround(target));
        std::size_t best = centre;
        for (const std::size_t j : {centre - 1, centre + 1}) {
            if (j >= 2 && j < power.size() && power[j] > power[best]) best = j;
        }
        // A fundamental a tuner hears: not the rounding's lines of a clean periodic tone, far
        // below it.
        if (best < 2 || power[best] < kLeastFundamental * power[static_cast<std::size_t>(std::lround(bin))] ||
            !isLine(power, median, best)) {
            continue;
        }
        if (std::fabs(interpolatedBin(power, best) - target) <= 0.5) return k;
    }
    return 1;
}

}  // namespace

Coarse strongestLine(const std::vector<double>& power, std::size_t m, double rate) {
    const std::size_t bins = power.size();
    if (bins < 3) return {};
    // Bin 0 holds what is left of the offset.
    std::size_t peak = 1;
    for (std::size_t j = 2; j < bins; ++j) {
        if (power[j] > power[peak]) peak = j;
    }
    if (!(power[peak] > 0.0)) return {};
    // The median bin is the noise floor.
    std::vector<double> sorted(power.begin() + 1, power.end());
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const double median = *middle;
    // Only a line is a tone. Bin 1 is where an offset, a step, a drift or a decay leaks from
    // DC, within Hann's main lobe: a maximum there cannot be told from them.
    if (peak < 2 || !isLine(power, median, peak)) return {};
    Coarse c;
    c.found = true;
    c.bin = interpolatedBin(power, peak);
    c.length = m;
    c.partial = partialOf(power, median, c.bin, kLowestToneHz * static_cast<double>(m) / rate - 1.0);
    c.strength = power[peak] / median;
    return c;
}

Coarse coarsePeak(const std::vector<float>& trace, double mean, double rate) {
    std::size_t m = 0;
    if (trace.size() > kQuickLimit) {
        const std::vector<double> averaged = powerSpectrum(trace, mean, kLineSegment, kMaxSegments, m);
        const Coarse quick = strongestLine(averaged, m, rate);
        if (quick.found) return quick;
    }
    const std::vector<double> whole = powerSpectrum(trace, mean, kWholeTransformLimit, trace.size(), m);
    return strongestLine(whole, m, rate);
}

}  // namespace veltrano
