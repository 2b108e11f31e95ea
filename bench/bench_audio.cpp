// The sound path's per-frame costs: filling one 1024-frame output buffer from the
// generator (the refill's own loop), for a direct lock and for a radar-size fraction, and
// the frequency estimate of a capture at 48000 Hz and at 8000 Hz.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_output.h"
#include "generator/generator_state.h"

namespace {

using veltrano::BigInt;
using veltrano::GeneratorState;

constexpr std::size_t kFrames = veltrano::AudioOutputDevice::kFramesPerBuffer;

void fillBuffers(benchmark::State& state, const BigInt& num, const BigInt& den) {
    GeneratorState g;
    g.lockToFraction(num, den, 48000, 1);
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

void BM_EstimateFrequency(benchmark::State& state) {
    const auto rate = static_cast<std::uint64_t>(state.range(0));
    std::vector<float> captured(8192);
    for (std::size_t i = 0; i < captured.size(); ++i) {
        captured[i] = static_cast<float>(0.8 * std::sin(6.283185307179586 * 440.0 * static_cast<double>(i) / rate));
    }
    for (auto _ : state) benchmark::DoNotOptimize(veltrano::estimateFrequency(captured, rate));
}
BENCHMARK(BM_EstimateFrequency)->Arg(48000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
