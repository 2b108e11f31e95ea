// SPDX-License-Identifier: GPL-3.0-or-later
// The fine measurement: its error beside the Cramer-Rao bound over random noisy tones, its
// error on a clean tone, its time on one second, a minute and two minutes of capture (one
// transform of the whole trace, then the average of 87 s ones), a minute at -25 dB, found
// only by a transform of the whole of it, and a minute of noise alone. The bench's analysis:
// analyze of 10 s, a live update, a 30-step response, and the lowest THD read.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "measure/analysis.h"
#include "measure/fine_frequency.h"
#include "measure/response.h"
#include "measure/test_signals.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kRate = 48000.0;

std::vector<float> tone(std::size_t n, double hz, double phase, double noise, std::mt19937_64& rng) {
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double v = std::sin(kTwoPi * hz * static_cast<double>(i) / kRate + phase);
        x[i] = static_cast<float>(noise > 0.0 ? v + noise * gauss(rng) : v);
    }
    return x;
}

// 200 trials: frequency uniform in 30..15000 Hz, random phase, 1 s, white Gaussian noise
// at 20 dB SNR (amplitude 1, so sigma^2 = 0.5 / 100). Reports RMS error / bound.
void BM_FineErrorOverBound(benchmark::State& state) {
    const double n = kRate;
    const double snr = 100.0;
    const double bound = std::sqrt(12.0 * kRate * kRate / (kTwoPi * kTwoPi * snr * n * (n * n - 1.0)));
    double ratio = 0.0;
    double missed = 0.0;
    for (auto _ : state) {
        std::mt19937_64 rng(20240601);
        std::uniform_real_distribution<double> hz(30.0, 15000.0);
        std::uniform_real_distribution<double> phase(0.0, kTwoPi);
        double sum = 0.0;
        missed = 0.0;
        for (int trial = 0; trial < 200; ++trial) {
            const double f = hz(rng);
            const veltrano::FineEstimate e =
                veltrano::measureFineFrequency(tone(48000, f, phase(rng), std::sqrt(0.5 / snr), rng), 48000);
            if (!e.measured()) missed += 1.0;
            sum += (e.frequency - f) * (e.frequency - f);
        }
        ratio = std::sqrt(sum / 200.0) / bound;
    }
    state.counters["rms_over_bound"] = ratio;
    state.counters["not_measured"] = missed;
}
BENCHMARK(BM_FineErrorOverBound)->Unit(benchmark::kMillisecond)->Iterations(1);

// A clean 5 s tone: absolute error in Hz.
void BM_FineCleanFiveSeconds(benchmark::State& state) {
    std::mt19937_64 rng(1);
    const double f = 1234.5678;
    const std::vector<float> x = tone(5 * 48000, f, 0.7, 0.0, rng);
    double error = 0.0;
    for (auto _ : state) error = std::fabs(veltrano::measureFineFrequency(x, 48000).frequency - f);
    state.counters["error_hz"] = error;
}
BENCHMARK(BM_FineCleanFiveSeconds)->Unit(benchmark::kMillisecond)->Iterations(3);

// Seconds of capture at 48000 Hz with a little noise, as a microphone gives it.
void BM_FineMeasure(benchmark::State& state) {
    std::mt19937_64 rng(2);
    const std::vector<float> x = tone(static_cast<std::size_t>(state.range(0)) * 48000, 440.3, 0.1, 0.01, rng);
    for (auto _ : state) benchmark::DoNotOptimize(veltrano::measureFineFrequency(x, 48000));
}
BENCHMARK(BM_FineMeasure)->Arg(1)->Arg(60)->Arg(120)->Unit(benchmark::kMillisecond);

// A minute of a tone 25 dB below white noise: whether it is measured, and its error in
// uncertainties.
void BM_FineWeakMinute(benchmark::State& state) {
    std::mt19937_64 rng(3);
    const double hz = 440.3;
    const std::vector<float> x = tone(60 * 48000, hz, 0.1, std::sqrt(0.5 * std::pow(10.0, 2.5)), rng);
    veltrano::FineEstimate e;
    for (auto _ : state) e = veltrano::measureFineFrequency(x, 48000);
    state.counters["measured"] = e.measured() ? 1.0 : 0.0;
    state.counters["error_in_uncertainties"] = e.measured() ? std::fabs(e.frequency - hz) / e.uncertainty : 0.0;
}
BENCHMARK(BM_FineWeakMinute)->Unit(benchmark::kMillisecond)->Iterations(3);

// A minute of noise alone: every look is taken, the averaged segments, the whole transform
// and the blocks of the parts, before "no tone".
void BM_FineNoiseMinute(benchmark::State& state) {
    std::mt19937_64 rng(4);
    std::vector<float> noise(60 * 48000);
    std::normal_distribution<double> gauss(0.0, 0.3);
    for (float& v : noise) v = static_cast<float>(gauss(rng));
    for (auto _ : state) benchmark::DoNotOptimize(veltrano::measureFineFrequency(noise, 48000));
}
BENCHMARK(BM_FineNoiseMinute)->Unit(benchmark::kMillisecond)->Iterations(3);

// A tone with a second harmonic at `dbc`, in float samples.
std::vector<float> toneWithSecond(std::size_t n, double hz, double amplitude, double dbc, double noise, std::mt19937_64& rng) {
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double second = amplitude * std::pow(10.0, dbc / 20.0);
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = kTwoPi * hz * static_cast<double>(i) / kRate;
        x[i] = static_cast<float>(amplitude * std::sin(t + 0.2) + second * std::sin(2.0 * t + 0.5) + noise * gauss(rng));
    }
    return x;
}

// analyze of 10 s at 48000 Hz: the fine figure, the fit of ten harmonics and the noise's
// spectrum (target 50 ms).
void BM_AnalyzeTenSeconds(benchmark::State& state) {
    std::mt19937_64 rng(5);
    const std::vector<float> x = toneWithSecond(10 * 48000, 997.0, 0.5, -90.0, 1e-5, rng);
    veltrano::ToneAnalysis a;
    for (auto _ : state) a = veltrano::analyzeTone(x, 48000, {});
    state.counters["thd_db"] = a.thdDb;
}
BENCHMARK(BM_AnalyzeTenSeconds)->Unit(benchmark::kMillisecond);

// One live update of the bench window: the last second of capture, the played tone known
// (target 10 ms).
void BM_AnalyzeLiveUpdate(benchmark::State& state) {
    std::mt19937_64 rng(6);
    const std::vector<float> x = toneWithSecond(48000, 997.0, 0.5, -80.0, 1e-4, rng);
    veltrano::AnalysisOptions options;
    options.fundamentalHz = 997.0;
    for (auto _ : state) benchmark::DoNotOptimize(veltrano::analyzeTone(x, 48000, options));
}
BENCHMARK(BM_AnalyzeLiveUpdate)->Unit(benchmark::kMillisecond);

// response of a 30-step recording (20 Hz to 20 kHz, three to the octave), 0.1 s late and
// 3 dB down (target 200 ms).
void BM_ResponseThirtySteps(benchmark::State& state) {
    std::string refusal;
    const veltrano::SteppedSine plan = veltrano::steppedSine(20.0, 20000.0, 3.0, 48000, refusal);
    const std::vector<float> steps = veltrano::steppedSineSamples(plan);
    std::vector<float> recording(4800, 0.0f);
    for (const float v : steps) recording.push_back(0.7079458f * v);
    veltrano::Response r;
    for (auto _ : state) r = veltrano::measureResponse(recording, plan);
    state.counters["steps"] = static_cast<double>(r.points.size());
    state.counters["delay_s"] = r.delaySeconds;
}
BENCHMARK(BM_ResponseThirtySteps)->Unit(benchmark::kMillisecond);

// The lowest THD read correctly on a float file: a full-scale-less-1-dB tone of 10 s with a
// second harmonic at -range(0) dBc and nothing else but the float rounding; reports the
// figure read and its error (target: -140 dB within 1 dB).
void BM_AnalyzeLowestThd(benchmark::State& state) {
    std::mt19937_64 rng(7);
    const double dbc = -static_cast<double>(state.range(0));
    const std::vector<float> x = toneWithSecond(10 * 48000, 997.0, std::pow(10.0, -1.0 / 20.0), dbc, 0.0, rng);
    veltrano::ToneAnalysis a;
    for (auto _ : state) a = veltrano::analyzeTone(x, 48000, {});
    state.counters["thd_db"] = a.thdDb;
    state.counters["error_db"] = std::fabs(a.thdDb - dbc);
    state.counters["sinad_db"] = a.sinadDb;
}
BENCHMARK(BM_AnalyzeLowestThd)->Arg(120)->Arg(140)->Arg(150)->Arg(160)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
