// SPDX-License-Identifier: GPL-3.0-or-later
// "CALIBRA SCHEDA"'s figure: its RMS error in ppm over 20 runs of 1, 10 and 60 s, the
// returning tone (432 Hz, a random offset within ±100 ppm, random phase) in white noise at
// 20 dB SNR, with the output's start skipped as the calibration skips it; beside it the
// uncertainty the calibration itself reports, and the runs that gave no figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "measure/clock_calibration.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr std::uint64_t kRate = 48000;
constexpr int kRuns = 20;

void BM_CalibrationError(benchmark::State& state) {
    const double seconds = static_cast<double>(state.range(0));
    const double snr = 100.0;  // 20 dB, amplitude 1: sigma^2 = 0.5 / 100
    double rms = 0.0;
    double reported = 0.0;
    double missed = 0.0;
    for (auto _ : state) {
        std::mt19937_64 rng(20261214);
        std::uniform_real_distribution<double> offset(-100.0, 100.0);
        std::uniform_real_distribution<double> phase(0.0, kTwoPi);
        std::normal_distribution<double> gauss(0.0, std::sqrt(0.5 / snr));
        std::vector<double> uncertainties;
        double sum = 0.0;
        missed = 0.0;
        std::vector<float> capture(static_cast<std::size_t>((seconds + veltrano::kCalibrationSkipSeconds) * kRate));
        for (int run = 0; run < kRuns; ++run) {
            const double ppm = offset(rng);
            const double hz = 432.0 * (1.0 + ppm * 1e-6);
            const double start = phase(rng);
            for (std::size_t i = 0; i < capture.size(); ++i) {
                capture[i] = static_cast<float>(std::sin(kTwoPi * hz * static_cast<double>(i) / kRate + start) + gauss(rng));
            }
            const veltrano::ClockFigure figure = veltrano::inputOverOutput(capture, kRate, 432.0);
            if (!figure.measured) {
                missed += 1.0;
                continue;
            }
            sum += (figure.ppm - ppm) * (figure.ppm - ppm);
            uncertainties.push_back(figure.uncertainty);
        }
        rms = std::sqrt(sum / std::max(1.0, kRuns - missed));
        std::sort(uncertainties.begin(), uncertainties.end());
        reported = uncertainties.empty() ? 0.0 : uncertainties[uncertainties.size() / 2];
    }
    state.counters["ppm_rms"] = rms;
    state.counters["ppm_uncertainty"] = reported;
    state.counters["not_measured"] = missed;
}
BENCHMARK(BM_CalibrationError)->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
