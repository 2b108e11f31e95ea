// SPDX-License-Identifier: GPL-3.0-or-later
// The sound path's per-frame cost: filling one 1024-frame output buffer from the
// generator (the refill's own loop), for a direct lock and for a radar-size fraction.
// The capture's frequency estimate is measured with the generator.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_output.h"
#include "generator/generator_state.h"

namespace {

using veltrano::BigInt;
using veltrano::GeneratorSource;
using veltrano::GeneratorState;

constexpr std::size_t kFrames = veltrano::AudioOutputDevice::kFramesPerBuffer;

void fillBuffers(benchmark::State& state, const BigInt& num, const BigInt& den) {
    GeneratorState g;
    g.lockToFraction(num, den, 48000, GeneratorSource::DirectLock);
    std::vector<std::int16_t> buffer(kFrames * 2);
    for (auto _ : state) {
        veltrano::fillStereoBuffer(g, 0.35f, buffer.data(), kFrames);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}

void BM_RefillBufferDirectLock(benchmark::State& state) { fillBuffers(state, BigInt(432), BigInt(1)); }
BENCHMARK(BM_RefillBufferDirectLock)->Unit(benchmark::kMicrosecond);

// What a radar lock hands over: about 494 Hz as an unreduced fraction at a scale of 10^200.
void BM_RefillBufferRadarFraction(benchmark::State& state) {
    std::string den = "1";
    den.append(200, '0');
    std::string num = "494";
    for (int i = 0; i < 200; ++i) num.push_back(static_cast<char>('0' + (i * 7 + 3) % 10));
    fillBuffers(state, BigInt::fromString(num), BigInt::fromString(den).add(BigInt(12345)));
}
BENCHMARK(BM_RefillBufferRadarFraction)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
