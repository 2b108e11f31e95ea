// SPDX-License-Identifier: GPL-3.0-or-later
// Exact test tones: the phase of a tone of k cycles in N samples at sample i is
// 2 pi ((k i) mod N) / N, taken from integers, so no rounding accumulates along the signal.
#include "measure/test_signals.h"

#include <algorithm>
#include <cmath>

#include "measure/tone_peaks.h"

namespace veltrano {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// amplitude x sin(2 pi (k i mod n) / n) for i in [0, count), written into out or added to it.
void exactTone(std::uint64_t k, std::uint64_t n, double amplitude, std::size_t count, float* out, bool add) {
    // Both `phase` and `step` stay below n, so one subtraction keeps the sum in range; for k = 3
    // and n = 8 the phases run 0, 3, 6, 1, 4, 7, 2, 5 and return to 0.
    const std::uint64_t step = k % n;
    std::uint64_t phase = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto v = static_cast<float>(amplitude * std::sin(kTwoPi * static_cast<double>(phase) / static_cast<double>(n)));
        out[i] = add ? out[i] + v : v;
        phase += step;
        if (phase >= n) phase -= n;
    }
}

}  // namespace

SteppedSine steppedSine(double from, double to, double perOctave, std::uint64_t rate, std::string& refusal) {
    SteppedSine plan;
    const double r = static_cast<double>(rate);
    // Written as a negation so that a NaN bound is refused too.
    if (!(from >= kLowestToneHz && from < to && to <= kHighestToneFraction * r)) {
        refusal = "I gradini vanno da almeno 20 Hz a non oltre 0.45 volte il campionamento (" +
                  std::to_string(static_cast<long long>(std::floor(kHighestToneFraction * r))) + " Hz), in salita.";
        return plan;
    }
    if (!(perOctave >= 1.0 && perOctave <= kMaxStepsPerOctave)) {
        refusal = "Gradini per ottava: da 1 a 48.";
        return plan;
    }
    plan.rate = rate;
    // A block is half the rate rounded up, so the bin is about 2 Hz: at 48000 Hz a block is 24000
    // samples and a bin exactly 2 Hz.
    plan.block = static_cast<std::size_t>((rate + 1) / 2);
    const double binHz = r / static_cast<double>(plan.block);
    const double octaves = std::log2(to / from);
    // The small epsilon keeps an exact product from rounding down: 20 to 20480 Hz at 3 per octave
    // gives 30, so 31 steps rather than 30.
    const auto count = static_cast<std::size_t>(std::floor(octaves * perOctave + 1e-9)) + 1;
    for (std::size_t s = 0; s < count; ++s) {
        const double hz = from * std::exp2(static_cast<double>(s) / perOctave);
        // Each step's frequency is rounded to whole cycles per block, at least one; at 2 Hz bins,
        // 20 Hz becomes k = 10. Adjacent steps that round to the same k are kept once, since k
        // only rises.
        const auto k = static_cast<std::uint64_t>(std::max(1.0, std::round(hz / binHz)));
        if (plan.cycles.empty() || plan.cycles.back() != k) plan.cycles.push_back(k);
    }
    return plan;
}

std::vector<float> leadInMarker(std::uint64_t rate) {
    const std::size_t m = static_cast<std::size_t>(rate / 4);
    const double r = static_cast<double>(rate);
    const double f0 = 200.0;
    const double f1 = std::min(4000.0, 0.2 * r);
    const double seconds = static_cast<double>(m) / r;
    std::vector<float> v(m);
    for (std::size_t i = 0; i < m; ++i) {
        const double t = static_cast<double>(i) / r;
        // A raised-cosine envelope, zero at both ends, under a linear sweep whose phase is the
        // integral of f0 + (f1 - f0) t / seconds.
        const double envelope = 0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(i) / static_cast<double>(m));
        v[i] = static_cast<float>(kStepAmplitude * envelope * std::sin(kTwoPi * (f0 * t + 0.5 * (f1 - f0) * t * t / seconds)));
    }
    return v;
}

std::vector<float> steppedSineSamples(const SteppedSine& plan) {
    std::vector<float> v(plan.length(), 0.0f);
    const std::vector<float> marker = leadInMarker(plan.rate);
    std::copy(marker.begin(), marker.end(), v.begin());
    for (std::size_t s = 0; s < plan.cycles.size(); ++s) {
        // Each step spans two blocks after the lead-in, its tone restarting at phase zero where
        // the step begins.
        exactTone(plan.cycles[s], plan.block, kStepAmplitude, 2 * plan.block, v.data() + plan.leadIn() + 2 * s * plan.block, false);
    }
    return v;
}

std::vector<float> twinToneSamples(ImdKind kind, std::uint64_t rate, std::size_t frames) {
    const ImdTones tones = imdTones(kind);
    std::vector<float> v(frames, 0.0f);
    // With n equal to the rate, k is the tone's frequency in whole cycles per second, its fraction
    // dropped; the second tone is added to the first.
    exactTone(static_cast<std::uint64_t>(tones.lowHz), rate, kStepAmplitude * tones.lowAmplitude, frames, v.data(), false);
    exactTone(static_cast<std::uint64_t>(tones.highHz), rate, kStepAmplitude * tones.highAmplitude, frames, v.data(), true);
    return v;
}

}  // namespace veltrano
