// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering to a file as a multiple of real time at 48000 Hz stereo (16-bit), on both
// cores, for a direct lock and for a radar-size fraction.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "audiofile/audio_render.h"

namespace {

using veltrano::BigInt;

void renderSeconds(benchmark::State& state, const BigInt& num, const BigInt& den) {
    veltrano::GeneratorState g;
    g.lockToFraction(num, den, 48000, veltrano::GeneratorSource::DirectLock);
    const std::string path = "/tmp/veltrano-bench-render.wav";
    constexpr double kSeconds = 20.0;
    double wall = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        veltrano::renderAudioFile(g, path, veltrano::framesForSeconds(kSeconds, 48000), veltrano::RenderOptions{});
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(wall);
    }
    std::remove(path.c_str());
    state.counters["x_realtime"] = kSeconds / wall;
}

void BM_RenderDirectLock(benchmark::State& state) { renderSeconds(state, BigInt(432), BigInt(1)); }
BENCHMARK(BM_RenderDirectLock)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// About 494 Hz as an unreduced fraction at a scale of 10^200, as a radar lock gives it.
void BM_RenderRadarFraction(benchmark::State& state) {
    std::string den = "1";
    den.append(200, '0');
    std::string num = "494";
    for (int i = 0; i < 200; ++i) num.push_back(static_cast<char>('0' + (i * 7 + 3) % 10));
    renderSeconds(state, BigInt::fromString(num), BigInt::fromString(den));
}
BENCHMARK(BM_RenderRadarFraction)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
