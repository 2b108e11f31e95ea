// SPDX-License-Identifier: GPL-3.0-or-later
// The stepped sine found again in a recording. The delay is the peak of the recording's
// cross-correlation with the lead-in's chirp (transforms of pieces of the lags), normalised by the
// energy under the chirp so that loud steps later on cannot outbid it, and refined between
// samples by the parabola through the peak. Each step's analysed block then starts a whole
// number of samples after it, where the step's tone has whole cycles: a least-squares fit at
// its frequency and harmonics reads level, phase and THD with no leakage at all.
#include "measure/response.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/number_text.h"
#include "measure/fftw_plan.h"
#include "measure/tone_fit.h"
#include "measure/welch.h"

namespace veltrano {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// A normalised correlation this high is the chirp; noise and the steps stay far below it.
constexpr double kMarkerCorrelation = 0.3;
constexpr int kResponseHarmonics = 5;

// Lags correlated per transform: the search runs in pieces of this many, so that an hour's
// recording needs no transform an hour long.
constexpr std::size_t kLagsPerPiece = std::size_t{1} << 18;

double dot(const float* x, const std::vector<float>& marker) {
    double sum = 0.0;
    for (std::size_t j = 0; j < marker.size(); ++j) sum += static_cast<double>(marker[j]) * x[j];
    return sum;
}

// c[d] = sum_j marker[j] x[d + j] for d in [0, lags), a piece of lags at a time through
// FFTW's real transforms, each lag handed to `use(d, c)` in order. False when FFTW cannot plan.
template <class Use>
bool crossCorrelate(const float* x, std::size_t lags, const std::vector<float>& marker, const Use& use) {
    const std::size_t m = marker.size();
    const std::size_t piece = std::min(lags, kLagsPerPiece);
    const std::size_t length = fastLength(piece + m);
    const std::size_t bins = length / 2 + 1;
    FftwBuffer<double> in = fftwArray<double>(length);
    FftwBuffer<fftw_complex> signal = fftwArray<fftw_complex>(bins);
    FftwBuffer<fftw_complex> kernel = fftwArray<fftw_complex>(bins);
    const FftwPlan forwardSignal = planRealToComplex(static_cast<int>(length), in.get(), signal.get(), FFTW_ESTIMATE);
    const FftwPlan forwardKernel = planRealToComplex(static_cast<int>(length), in.get(), kernel.get(), FFTW_ESTIMATE);
    const FftwPlan inverse = planComplexToReal(static_cast<int>(length), signal.get(), in.get(), FFTW_ESTIMATE);
    if (!forwardSignal || !forwardKernel || !inverse) return false;
    std::fill(in.get(), in.get() + length, 0.0);
    std::copy(marker.begin(), marker.end(), in.get());
    fftw_execute(forwardKernel.get());
    for (std::size_t first = 0; first < lags; first += piece) {
        const std::size_t count = std::min(piece, lags - first);
        std::fill(in.get(), in.get() + length, 0.0);
        for (std::size_t i = 0; i < count + m - 1; ++i) in[i] = static_cast<double>(x[first + i]);
        fftw_execute(forwardSignal.get());
        for (std::size_t k = 0; k < bins; ++k) {
            // X conj(M): the correlation, not the convolution.
            const double re = signal[k][0] * kernel[k][0] + signal[k][1] * kernel[k][1];
            const double im = signal[k][1] * kernel[k][0] - signal[k][0] * kernel[k][1];
            signal[k][0] = re;
            signal[k][1] = im;
        }
        fftw_execute(inverse.get());
        for (std::size_t d = 0; d < count; ++d) use(first + d, in[d] / static_cast<double>(length));
    }
    return true;
}

}  // namespace

Response measureResponse(const std::vector<float>& recording, const SteppedSine& plan) {
    Response out;
    const std::size_t n = recording.size();
    const std::size_t total = plan.length();
    if (plan.cycles.empty() || n < total) {
        out.message = "Registrazione troppo corta: i gradini durano " + fixedText(static_cast<double>(total) / static_cast<double>(plan.rate), 2) +
                      " s, la registrazione " + fixedText(static_cast<double>(n) / static_cast<double>(plan.rate), 2) + " s.";
        return out;
    }
    if (!std::all_of(recording.begin(), recording.end(), [](float v) { return std::isfinite(v); })) {
        out.message = "La registrazione contiene campioni non finiti (NaN o infiniti).";
        return out;
    }
    const std::vector<float> marker = leadInMarker(plan.rate);
    const std::size_t m = marker.size();
    const std::size_t lags = n - total + 1;
    double markerEnergy = 0.0;
    for (const float v : marker) markerEnergy += static_cast<double>(v) * v;
    // The recording's energy under the chirp at each lag, from a running sum.
    double under = 0.0;
    for (std::size_t i = 0; i < m; ++i) under += static_cast<double>(recording[i]) * recording[i];
    std::size_t best = 0;
    double bestScore = -1.0;
    const bool planned = crossCorrelate(recording.data(), lags, marker, [&](std::size_t d, double c) {
        if (d > 0) {
            under += static_cast<double>(recording[d + m - 1]) * recording[d + m - 1] -
                     static_cast<double>(recording[d - 1]) * recording[d - 1];
        }
        const double score = under > 0.0 ? c / std::sqrt(markerEnergy * under) : 0.0;
        if (score > bestScore) {
            bestScore = score;
            best = d;
        }
    });
    if (!planned || !(bestScore >= kMarkerCorrelation)) {
        out.message = "Inizio dei gradini non trovato: la registrazione non contiene il segnale d'avvio di render --steps.";
        return out;
    }
    // The parabola through the peak and its neighbours, taken again directly.
    double fraction = 0.0;
    if (best > 0 && best + 1 < lags) {
        const double before = dot(recording.data() + best - 1, marker);
        const double at = dot(recording.data() + best, marker);
        const double after = dot(recording.data() + best + 1, marker);
        const double denominator = before - 2.0 * at + after;
        if (denominator < 0.0) fraction = std::clamp(0.5 * (before - after) / denominator, -0.5, 0.5);
    }
    out.delaySeconds = (static_cast<double>(best) + fraction) / static_cast<double>(plan.rate);
    const double r = static_cast<double>(plan.rate);
    for (std::size_t s = 0; s < plan.cycles.size(); ++s) {
        const double f = plan.frequency(s);
        std::vector<double> omegas;
        for (int h = 1; h <= kResponseHarmonics && h * f < 0.5 * r - r / static_cast<double>(plan.block); ++h) {
            omegas.push_back(kTwoPi * h * f / r);
        }
        const ToneFit fit = fitTones(recording.data() + best + plan.analysedStart(s), plan.block, omegas, Residual::Drop);
        ResponsePoint p;
        p.frequency = f;
        const double a1 = fit.ok ? fit.tones[0].amplitude : 0.0;
        p.levelDb = a1 > 0.0 ? 20.0 * std::log10(a1 / kStepAmplitude) : -std::numeric_limits<double>::infinity();
        // The test tone is at phase zero where the block starts; the delay's part below a
        // sample is taken out here, its whole samples by where the block was cut.
        const double phase = fit.ok ? fit.tones[0].phase + omegas[0] * fraction : 0.0;
        p.phaseDeg = std::remainder(phase, kTwoPi) * 360.0 / kTwoPi;
        double harmonics = 0.0;
        for (std::size_t h = 1; fit.ok && h < fit.tones.size(); ++h) harmonics += fit.tones[h].amplitude * fit.tones[h].amplitude;
        p.thdDb = fit.ok && fit.tones.size() > 1 && a1 > 0.0 && harmonics > 0.0 ? 10.0 * std::log10(harmonics / (a1 * a1))
                                                                                : std::numeric_limits<double>::quiet_NaN();
        out.points.push_back(p);
    }
    out.ok = true;
    return out;
}

std::string responseText(const Response& response) {
    std::string text = "* Risposta in frequenza (Veltrano, gradini sinusoidali)\n* Ritardo: " +
                       fixedText(response.delaySeconds, 6) + " s\n* Frequenza (Hz)  Livello (dB)  Fase (gradi)\n";
    for (const ResponsePoint& p : response.points) {
        text += fixedText(p.frequency, 4) + ' ' + fixedText(p.levelDb, 4) + ' ' + fixedText(p.phaseDeg, 3) + '\n';
    }
    return text;
}

}  // namespace veltrano
