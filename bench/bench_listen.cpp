// SPDX-License-Identifier: GPL-3.0-or-later
// One live reading of the input ("Ascolto") with a 1 s and a 10 s window at 48000 Hz: the
// window's copy out of a growing capture, as under the sound lock, and its measurement
// and line, as on the job. A noisy 440 Hz tone, compared with a locked 440.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "app/state/listen_actions.h"
#include "audio/capture_buffer.h"

namespace {

constexpr std::uint64_t kRate = 48000;

void BM_ListenUpdate(benchmark::State& state) {
    const auto seconds = static_cast<std::uint64_t>(state.range(0));
    // A capture longer than the window, so that the copy crosses chunks as it would.
    veltrano::CaptureBuffer captured;
    std::mt19937_64 rng(3);
    std::normal_distribution<double> gauss(0.0, 0.01);
    for (std::uint64_t i = 0; i < (seconds + 2) * kRate; ++i) {
        captured.push(static_cast<float>(0.5 * std::sin(6.283185307179586 * 440.0 * static_cast<double>(i) / kRate) +
                                         gauss(rng)));
    }
    const std::optional<veltrano::BigFraction> tone = veltrano::BigFraction(veltrano::BigInt(440), veltrano::BigInt(1));
    std::vector<float> window;
    for (auto _ : state) {
        captured.copyTail(seconds * kRate, window);
        veltrano::ListenReading reading = veltrano::readListenWindow(std::move(window), kRate, 440.0, tone);
        benchmark::DoNotOptimize(reading.text.data());
        window = std::move(reading.window);
    }
}
BENCHMARK(BM_ListenUpdate)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
