// SPDX-License-Identifier: GPL-3.0-or-later
// Fine frequency measurement in three steps, each in a file of its own:
//  1. Coarse (tone_peaks): the strongest line of the Hann-windowed trace's spectrum,
//     refined between bins, and which partial of a fundamental it is.
//  2. Fine (sine_fit): Gauss-Newton least squares of one sinusoid and an offset, the
//     maximum-likelihood estimator of one real sinusoid in white Gaussian noise.
//  3. Uncertainty: the Cramer-Rao bound for a single real sinusoid (Kay, eq. 3.41),
//     var(f) = 12 fs^2 / ((2 pi)^2 SNR N (N^2 - 1)), with the SNR = A^2 / (2 sigma^2)
//     estimated from the fitted amplitude and the residual of the fit. The bound holds for
//     white noise only: the residual's spectrum near the tone is looked at (residual_tests),
//     and where it stands above its white level (a second tone, a lossy codec's shaped
//     noise, the lines of a quantised periodic signal) the uncertainty grows with it and a
//     warning says so.
// A trace the model does not describe gives no number rather than a phantom: the peak must
// be a spectral line (step 1) and the sinusoid must explain the trace (after step 2). A long
// trace that shows no tone as a whole is looked at in overlapping blocks (tone_stretch), and
// the block where a line stands out most is measured alone.
// Non-finite samples are gaps: the mean of the others stands in for them in the transforms
// and the start, and their residuals are taken out of the fit.
#include "measure/fine_frequency.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "base/number_text.h"
#include "measure/residual_tests.h"
#include "measure/sine_fit.h"
#include "measure/tone_peaks.h"
#include "measure/tone_stretch.h"

namespace veltrano {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Shorter traces carry too few cycles of anything in band to fit four parameters.
constexpr std::size_t kMinSamples = 64;
constexpr int kMaxIterations = 8;
// How far below the tone's amplitude a residual is the float rounding of the trace, not
// worth looking at.
constexpr double kRoundingLevel = 1.0 / (1 << 22);
// Above white noise's level near the tone by this much more than its largest draw among the
// bins looked at (ln of their count), the residual is not white noise: chance gives that
// once in 160000 measurements.
constexpr double kColourMargin = 12.0;

FineEstimate notMeasured(FineStatus status) {
    FineEstimate e;
    e.status = status;
    e.message = status == FineStatus::OutOfBand ? kOutOfBandMessage : kNoToneMessage;
    return e;
}

// Judged on the fine figure with its uncertainty, so that a tone exactly at an edge is in,
// whichever side of it the fit's last digits fall.
bool inBand(double hz, double deviation, double rate) {
    const double slack = 3.0 * deviation + 1e-12 * hz;
    return hz + slack >= kLowestToneHz && hz - slack <= kHighestToneFraction * rate;
}

// The measurement of `trace`, whose samples at `gaps` are fillers holding `mean`, the mean
// of the others, about which their squares sum to `squaresAboutMean`.
FineEstimate measureWithGaps(const std::vector<float>& trace, const std::vector<std::size_t>& gaps, double mean,
                             double squaresAboutMean, double r) {
    const std::size_t n = trace.size();
    const double used = static_cast<double>(n - gaps.size());
    const Coarse coarse = coarsePeak(trace, mean, r);
    if (!coarse.found) return notMeasured(FineStatus::NoTone);
    const double binHz = r / static_cast<double>(coarse.length);
    const double coarseHz = coarse.bin * binHz / coarse.partial;
    // A bin of margin: the fit may still bring a tone near the edge inside.
    if (coarseHz < kLowestToneHz - binHz || coarseHz > kHighestToneFraction * r + binHz) {
        return notMeasured(FineStatus::OutOfBand);
    }

    Fit fit;
    fit.omega = kTwoPi * coarse.bin / static_cast<double>(coarse.length);
    const double start = fit.omega;
    startFromPhases(trace, mean, coarse.length, fit);
    // Gauss-Newton from there, staying within two coarse bins of the peak.
    const double limit = 2.0 * kTwoPi / static_cast<double>(coarse.length);
    const double spread = timeSpread(n, gaps);
    double deviation = binHz;
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        std::array<double, 4> step{};
        double residualAfter = 0.0;
        if (!gaussNewtonStep(trace, gaps, fit, step, residualAfter)) break;
        deviation = cramerRaoDeviation(fit, used, spread, r);
        if (!std::all_of(step.begin(), step.end(), [](double v) { return std::isfinite(v); })) break;
        if (std::fabs(fit.omega + step[3] - start) > limit) break;
        fit.a += step[0];
        fit.b += step[1];
        fit.c += step[2];
        fit.omega += step[3];
        // The next pass measures the residual afresh; after the last step the test below
        // reads this prediction.
        fit.residual = residualAfter;
        const double moveHz = std::fabs(step[3]) * r / kTwoPi;
        if (moveHz < 1e-2 * deviation || moveHz < 1e-13 * fit.omega * r) break;
    }
    // The sinusoid must explain the trace: the variance it takes out, per its two degrees of
    // freedom, against the residual's per degree of freedom is the F statistic of the
    // likelihood-ratio test for a sinusoid in white Gaussian noise of unknown level (Kay,
    // "Fundamentals of Statistical Signal Processing II", 1998). For a tone in white noise it
    // is N SNR / 2, about the peak over the median bin, so it has the same bound; unlike the
    // window, which hides the trace's ends, it weighs every sample alike.
    const double noise = fit.residual / (used - 4.0);
    const double explained = 0.5 * (squaresAboutMean - fit.residual);
    if (!(explained >= kDetectionRatio * noise)) return notMeasured(FineStatus::NoTone);
    const double partialHz = fit.omega * r / kTwoPi;
    const double amplitude = std::hypot(fit.a, fit.b);
    FineEstimate e;
    e.partial = coarse.partial;
    e.snr = amplitude * amplitude / (2.0 * std::max(noise, 1e-300));
    // The bound is white noise's; near the tone the residual may hold more. Other partials
    // and the tone's mirror below zero lie half the fundamental away or further.
    if (std::sqrt(noise) > kRoundingLevel * amplitude) {
        const double band = std::min(kColourBandHz, 0.5 * partialHz / coarse.partial);
        const Colour colour = residualColour(trace, gaps, fit, used, r, band);
        if (colour.bins > 0 && colour.peak > std::log(static_cast<double>(colour.bins)) + kColourMargin) {
            deviation *= std::sqrt(colour.peak);
            e.warning = kColouredResidualWarning;
        }
    }
    // A quantised trace holding whole periods of its tone repeats its rounding error: no
    // noise, whatever its level, and the bound no guide to it.
    const double cycles = partialHz * static_cast<double>(n) / r;
    const double cyclesDeviation = deviation * static_cast<double>(n) / r;
    if (e.warning.empty() && gaps.empty() && cycles >= 1.0 &&
        std::fabs(cycles - std::round(cycles)) <= 3.0 * cyclesDeviation + 1e-9 * cycles) {
        const double step = gridStep(trace);
        if (step > 0.0 && std::sqrt(noise) <= step) e.warning = kQuantisedPeriodicWarning;
    }
    e.frequency = partialHz / coarse.partial;
    e.uncertainty = deviation / coarse.partial;
    if (!inBand(e.frequency, e.uncertainty, r)) return notMeasured(FineStatus::OutOfBand);
    e.status = FineStatus::Measured;
    e.message.clear();
    return e;
}

// "Attenzione: tono misurato solo tra 12.30 s e 13.67 s, ..."
std::string stretchWarning(const Stretch& stretch, double rate) {
    const double from = static_cast<double>(stretch.first) / rate;
    const double to = static_cast<double>(stretch.first + stretch.length) / rate;
    return "Attenzione: tono misurato solo tra " + fixedText(from, 2) + " s e " + fixedText(to, 2) +
           " s, dove spicca; nel resto della traccia non si distingue dal rumore.";
}

enum class Stretches { LookAt, Skip };

// The measurement of the whole trace; with Stretches::LookAt, when that finds no tone, of the
// stretch where a line stands out most.
FineEstimate measureTrace(const std::vector<float>& trace, std::uint64_t rate, Stretches stretches) {
    const std::size_t n = trace.size();
    // The samples' sum and their sum of squares, both about the first sample, so that no
    // offset cancels the squares away. Sums of floats cannot overflow a double: only a NaN
    // or an infinity leaves them non-finite, and only then are they taken again without
    // them, the gaps.
    double origin = n > 0 ? static_cast<double>(trace[0]) : 0.0;
    double fromOrigin = 0.0;
    double squares = 0.0;
#pragma omp simd reduction(+ : fromOrigin, squares)
    for (std::size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(trace[i]) - origin;
        fromOrigin += d;
        squares += d * d;
    }
    std::vector<std::size_t> gaps;
    if (!std::isfinite(fromOrigin + squares)) {
        const auto finite = std::find_if(trace.begin(), trace.end(), [](float x) { return std::isfinite(x); });
        origin = finite == trace.end() ? 0.0 : static_cast<double>(*finite);
        fromOrigin = 0.0;
        squares = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!std::isfinite(trace[i])) {
                gaps.push_back(i);
                continue;
            }
            const double d = static_cast<double>(trace[i]) - origin;
            fromOrigin += d;
            squares += d * d;
        }
    }
    const std::size_t used = n - gaps.size();
    FineEstimate e = notMeasured(FineStatus::NoTone);
    if (used >= kMinSamples && rate > 0) {
        const double count = static_cast<double>(used);
        const double mean = origin + fromOrigin / count;
        const double squaresAboutMean = squares - fromOrigin * fromOrigin / count;
        // Only a trace with gaps needs a copy, with the mean in them.
        std::vector<float> filled;
        if (!gaps.empty()) {
            filled = trace;
            for (const std::size_t i : gaps) filled[i] = static_cast<float>(mean);
        }
        const std::vector<float>& samples = gaps.empty() ? trace : filled;
        const auto r = static_cast<double>(rate);
        // A trace that never moves holds no tone, however long.
        if (squaresAboutMean > 0.0) e = measureWithGaps(samples, gaps, mean, squaresAboutMean, r);
        if (stretches == Stretches::LookAt && e.status == FineStatus::NoTone && n > kQuickLimit && squaresAboutMean > 0.0) {
            if (const std::optional<Stretch> stretch = strongestStretch(samples, mean, r)) {
                const auto first = trace.begin() + static_cast<std::ptrdiff_t>(stretch->first);
                FineEstimate piece = measureTrace(std::vector<float>(first, first + static_cast<std::ptrdiff_t>(stretch->length)),
                                                  rate, Stretches::Skip);
                if (piece.measured()) {
                    piece.warning = stretchWarning(*stretch, r) + (piece.warning.empty() ? "" : " " + piece.warning);
                    return piece;
                }
            }
        }
    }
    e.droppedSamples = gaps.size();
    return e;
}

}  // namespace

FineEstimate measureFineFrequency(const std::vector<float>& trace, std::uint64_t rate) {
    return measureTrace(trace, rate, Stretches::LookAt);
}

std::size_t strongestEstimate(const std::vector<FineEstimate>& estimates) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < estimates.size(); ++i) {
        const FineEstimate& e = estimates[i];
        if (e.measured() && (!estimates[best].measured() || e.snr > estimates[best].snr)) best = i;
    }
    return best;
}

}  // namespace veltrano
