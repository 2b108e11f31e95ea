// SPDX-License-Identifier: GPL-3.0-or-later
// A tone's distortion and noise. The fundamental's fine figure places each harmonic exactly;
// the fundamental and its harmonics are fitted together by least squares (tone_fit) and taken
// out, so that no window's skirt or leakage limits how low a harmonic reads. What remains is
// the noise: its power in the band is the sum of its Hann-windowed spectrum's bins there,
// scaled by the window's energy (Parseval), averaged over segments (Welch). The definitions follow AES17's practice: THD from
// the harmonics' powers, THD+N from everything in the band but the fundamental, SNR from the
// band without the harmonics.
#include "measure/analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "measure/fine_frequency.h"
#include "measure/tone_fit.h"
#include "measure/tone_peaks.h"
#include "measure/welch.h"

namespace veltrano {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// As the fine measurement: shorter traces carry too little of anything in band.
constexpr std::size_t kMinSamples = 64;
constexpr std::size_t kNoiseSegment = 16384;

double powerDb(double ratio) { return ratio > 0.0 && std::isfinite(ratio) ? 10.0 * std::log10(ratio) : kNaN; }

// The trace with its non-finite samples (counted) set to zero, which the fit then sees as a
// click; only a trace that has some is copied.
const std::vector<float>& finiteTrace(const std::vector<float>& trace, std::vector<float>& copy, std::size_t& dropped) {
    dropped = static_cast<std::size_t>(std::count_if(trace.begin(), trace.end(), [](float v) { return !std::isfinite(v); }));
    if (dropped == 0) return trace;
    copy = trace;
    for (float& v : copy) {
        if (!std::isfinite(v)) v = 0.0f;
    }
    return copy;
}

// The power in [low, high] Hz of `samples` (rate `rate`), from Welch's average of
// Hann-windowed segments overlapping by half: each bin of a white noise of variance s^2
// holds s^2 times the window's energy 3L/8. Segments of kNoiseSegment samples keep the
// transforms in cache and resolve the band's edges to 3 Hz at 48000 Hz.
double bandPower(const std::vector<float>& samples, double rate, double low, double high) {
    const std::size_t n = samples.size();
    const std::size_t length = std::min(n, kNoiseSegment);
    const std::size_t transform = fastLength(length);
    const std::size_t segments = 2 * ((n + length - 1) / length) - 1;
    const std::vector<double> power = welchPowerSum(samples.data(), n, 0.0, length, transform, segments);
    if (power.empty()) return kNaN;
    const double perBin = rate / static_cast<double>(transform);
    const auto first = static_cast<std::size_t>(std::max(0.0, std::ceil(low / perBin)));
    const auto last = std::min(power.size() - 1, static_cast<std::size_t>(std::floor(high / perBin)));
    double sum = 0.0;
    for (std::size_t k = first; k <= last; ++k) sum += (k == 0 || 2 * k == transform ? 1.0 : 2.0) * power[k];
    return sum / (static_cast<double>(segments) * static_cast<double>(transform) * 0.375 * static_cast<double>(length));
}

// Whether a sinusoid of `hz` can be fitted over n samples: clear of 0 and of half the rate
// by more than a bin.
bool fittable(double hz, double rate, std::size_t n) {
    const double bin = rate / static_cast<double>(n);
    return hz > bin && hz < 0.5 * rate - bin;
}

ToneAnalysis notMeasured(FineStatus status, std::size_t dropped) {
    ToneAnalysis a;
    a.fine.status = status;
    a.fine.message = status == FineStatus::OutOfBand ? kOutOfBandMessage : kNoToneMessage;
    a.fine.droppedSamples = dropped;
    return a;
}

}  // namespace

void clampBand(double rate, double& low, double& high) {
    high = std::min(high, 0.5 * rate);
    low = std::max(0.0, std::min(low, high));
}

ToneAnalysis analyzeTone(const std::vector<float>& trace, std::uint64_t rate, const AnalysisOptions& options) {
    std::vector<float> copy;
    std::size_t dropped = 0;
    const std::vector<float>& x = finiteTrace(trace, copy, dropped);
    const std::size_t n = x.size();
    const auto r = static_cast<double>(rate);
    if (n < kMinSamples || rate == 0) return notMeasured(FineStatus::NoTone, dropped);
    ToneAnalysis a;
    if (options.fundamentalHz) {
        const double hz = *options.fundamentalHz;
        if (!(hz >= kLowestToneHz && hz <= kHighestToneFraction * r)) return notMeasured(FineStatus::OutOfBand, dropped);
        a.fine.status = FineStatus::Measured;
        a.fine.message.clear();
        a.fine.frequency = hz;
        a.fine.droppedSamples = dropped;
    } else {
        a.fine = options.measured != nullptr ? *options.measured : measureFineFrequency(trace, rate);
        if (!a.fine.measured()) return a;
    }
    const double f = a.fine.frequency;
    std::vector<double> omegas;
    for (int m = 1; m <= std::clamp(options.harmonics, 1, kMaxHarmonics) && fittable(m * f, r, n); ++m) {
        omegas.push_back(kTwoPi * m * f / r);
    }
    if (omegas.empty()) return notMeasured(FineStatus::OutOfBand, dropped);
    const ToneFit fit = fitTones(x.data(), n, omegas, Residual::Keep);
    if (!fit.ok) return notMeasured(FineStatus::NoTone, dropped);

    a.bandLow = options.bandLow;
    a.bandHigh = options.bandHigh;
    clampBand(r, a.bandLow, a.bandHigh);
    const double noise = bandPower(fit.residual, r, a.bandLow, a.bandHigh);
    const FittedTone& one = fit.tones.front();
    const double p1 = 0.5 * one.amplitude * one.amplitude;
    // A known frequency must still hold a tone: its power above the noise in one bin of the
    // fit, by the fine measurement's detection margin.
    const double bandWidth = std::max(a.bandHigh - a.bandLow, r / static_cast<double>(n));
    if (options.fundamentalHz && !(p1 >= kDetectionRatio * noise / bandWidth * r / static_cast<double>(n))) {
        return notMeasured(FineStatus::NoTone, dropped);
    }
    // Each coefficient's spread in white noise of the residual's variance: 2 s^2 / n.
    double squares = 0.0;
    for (const float v : fit.residual) squares += static_cast<double>(v) * v;
    const double variance = squares / static_cast<double>(n - 2 * omegas.size() - 1);
    const double amplitudeDeviation = std::sqrt(2.0 * variance / static_cast<double>(n));

    double harmonicPower = 0.0;
    double harmonicInBand = 0.0;
    for (std::size_t m = 1; m < fit.tones.size(); ++m) {
        const FittedTone& t = fit.tones[m];
        const double p = 0.5 * t.amplitude * t.amplitude;
        HarmonicLine line;
        line.order = static_cast<int>(m) + 1;
        line.frequency = static_cast<double>(line.order) * f;
        line.levelDbc = powerDb(p / p1);
        const double relative = std::remainder(t.phase - line.order * one.phase, kTwoPi);
        line.phaseDeg = relative * 360.0 / kTwoPi;
        line.uncertaintyDb = t.amplitude > 0.0 ? 20.0 / std::log(10.0) * amplitudeDeviation / t.amplitude : kNaN;
        a.harmonics.push_back(line);
        harmonicPower += p;
        if (line.frequency >= a.bandLow && line.frequency <= a.bandHigh) harmonicInBand += p;
    }
    a.levelDbfs = 20.0 * std::log10(one.amplitude);
    a.thdDb = a.harmonics.empty() ? kNaN : powerDb(harmonicPower / p1);
    a.thdPercent = a.harmonics.empty() ? kNaN : 100.0 * std::sqrt(harmonicPower / p1);
    a.thdnDb = powerDb((harmonicInBand + noise) / p1);
    a.sinadDb = -a.thdnDb;
    a.snrDb = powerDb(p1 / noise);
    a.noiseDbfs = powerDb(noise / 0.5);
    a.dc = fit.dc;
    a.enob = (a.sinadDb - 1.76) / 6.02;
    return a;
}

ImdTones imdTones(ImdKind kind) {
    // SMPTE RP120: 60 Hz and 7 kHz at 4:1; CCIF: 19 and 20 kHz at 1:1.
    return kind == ImdKind::Smpte ? ImdTones{60.0, 7000.0, 0.8, 0.2} : ImdTones{19000.0, 20000.0, 0.5, 0.5};
}

ImdAnalysis analyzeImd(const std::vector<float>& trace, std::uint64_t rate, ImdKind kind) {
    ImdAnalysis out;
    std::vector<float> copy;
    std::size_t dropped = 0;
    const std::vector<float>& x = finiteTrace(trace, copy, dropped);
    const auto r = static_cast<double>(rate);
    const ImdTones tones = imdTones(kind);
    const FineEstimate fine = measureFineFrequency(x, rate);
    if (!fine.measured()) {
        out.message = fine.message;
        return out;
    }
    // The strongest line names the card's clock against the nominal tone it stands for.
    const double line = fine.frequency * fine.partial;
    const double nominal = std::fabs(std::log(line / tones.lowHz)) < std::fabs(std::log(line / tones.highHz)) ? tones.lowHz : tones.highHz;
    // A line within three deviations of its nominal frequency is taken as exact: the fine
    // figure of one tone is pulled slightly by the other, the nominal one not at all.
    const double scale = std::fabs(line - nominal) <= 3.0 * fine.uncertainty * fine.partial ? 1.0 : line / nominal;
    if (std::fabs(scale - 1.0) > 0.01) {
        out.message = kind == ImdKind::Smpte ? "Nessun segnale di intermodulazione SMPTE (60 Hz e 7 kHz, 4:1)"
                                             : "Nessun segnale di intermodulazione CCIF (19 kHz e 20 kHz, 1:1)";
        return out;
    }
    const double f1 = tones.lowHz * scale;
    const double f2 = tones.highHz * scale;
    std::vector<double> products;
    if (kind == ImdKind::Smpte) {
        for (int k = 1; k <= 4; ++k) {
            products.push_back(f2 - k * f1);
            products.push_back(f2 + k * f1);
        }
    } else {
        products = {f2 - f1, 2.0 * f1 - f2, 2.0 * f2 - f1};
    }
    const std::size_t n = x.size();
    if (!fittable(f1, r, n) || !fittable(f2, r, n)) {
        out.message = kOutOfBandMessage;
        return out;
    }
    std::vector<double> omegas = {kTwoPi * f1 / r, kTwoPi * f2 / r};
    std::vector<std::size_t> productIndex;
    for (const double p : products) {
        if (!fittable(p, r, n)) continue;
        productIndex.push_back(omegas.size());
        omegas.push_back(kTwoPi * p / r);
    }
    // The low tone's own harmonics, fitted so that they are not counted as noise near a product.
    for (int m = 2; m <= 5; ++m) {
        const double h = m * f1;
        const bool apart = std::all_of(omegas.begin(), omegas.end(),
                                       [&](double w) { return std::fabs(w - kTwoPi * h / r) > 2.0 * kTwoPi / static_cast<double>(n); });
        if (fittable(h, r, n) && apart) omegas.push_back(kTwoPi * h / r);
    }
    const ToneFit fit = fitTones(x.data(), n, omegas, Residual::Drop);
    if (!fit.ok) {
        out.message = kNoToneMessage;
        return out;
    }
    double power = 0.0;
    for (const std::size_t i : productIndex) power += fit.tones[i].amplitude * fit.tones[i].amplitude;
    const double a1 = fit.tones[0].amplitude;
    const double a2 = fit.tones[1].amplitude;
    const double reference = kind == ImdKind::Smpte ? a2 * a2 : 0.5 * (a1 * a1 + a2 * a2);
    out.measured = reference > 0.0;
    out.message = out.measured ? "" : kNoToneMessage;
    out.lowHz = f1;
    out.highHz = f2;
    out.imdDb = powerDb(power / reference);
    out.imdPercent = 100.0 * std::sqrt(power / reference);
    return out;
}

}  // namespace veltrano
