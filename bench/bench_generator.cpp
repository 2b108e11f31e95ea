// SPDX-License-Identifier: GPL-3.0-or-later
// The generator's hot path beside a plain double-precision phase oscillator that mixes the
// same four partials into the same scope ring, so the ratio is the price of the exact phase.
// Also seeking two seconds and the capture's frequency estimate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "formula/evaluate_formula.h"
#include "generator/generator_state.h"
#include "measure/frequency_estimate.h"

namespace {

using veltrano::BigInt;
using veltrano::GeneratorSource;
using veltrano::GeneratorState;
using veltrano::SamplePair;

constexpr std::uint64_t kRate = 384000;
constexpr int kBlock = 1024;  // one playback buffer's worth of samples per iteration
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPhi = 1.618033988749895;

void setFourPartials(float& fundamental, float& octave, float& fifth, float& phi) {
    fundamental = 1.0f;
    octave = 0.5f;
    fifth = 0.3f;
    phi = 0.2f;
}

// 494.26... Hz as digits / 10^scale: a radar-sized fraction. scale 0 gives 432/1.
GeneratorState lockedGenerator(int scale) {
    GeneratorState g;
    setFourPartials(g.gainFundamental, g.gainOctave, g.gainFifth, g.gainPhi);
    g.phiRatio = veltrano::enginePhi();
    if (scale == 0) {
        g.lockToFraction(BigInt(432), BigInt(1), kRate, GeneratorSource::DirectLock);
    } else {
        std::mt19937_64 rng(42);
        std::string num = "494";
        for (int i = 0; i < scale; ++i) num.push_back(static_cast<char>('0' + rng() % 10));
        g.lockToFraction(BigInt::fromString(num), BigInt(1).multiplyPow10(scale), kRate, GeneratorSource::RadarLock);
    }
    g.resetScope(1200);
    return g;
}

void reportRate(benchmark::State& state, const GeneratorState* g) {
    const auto samples = static_cast<double>(state.iterations()) * kBlock;
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    state.counters["x_realtime_384k"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
    if (g != nullptr) state.counters["modulus_limbs"] = static_cast<double>(g->phaseModulus().limbs.size());
}

void BM_NextSample(benchmark::State& state) {
    GeneratorState g = lockedGenerator(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            SamplePair s = g.nextSample();
            benchmark::DoNotOptimize(s);
        }
    }
    reportRate(state, &g);
}
// 432/1; a 4-limb modulus; the 10^200 scale of the radar (23 limbs); a 35-limb modulus.
BENCHMARK(BM_NextSample)->Arg(0)->Arg(30)->Arg(200)->Arg(302);

// The panel's default use: the fundamental and the octave, no fifth and no phi partial, so
// neither partial counter is stepped.
void BM_NextSampleFundamentalOctave(benchmark::State& state) {
    GeneratorState g = lockedGenerator(static_cast<int>(state.range(0)));
    g.gainFifth = 0.0f;
    g.gainPhi = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            SamplePair s = g.nextSample();
            benchmark::DoNotOptimize(s);
        }
    }
    reportRate(state, &g);
}
BENCHMARK(BM_NextSampleFundamentalOctave)->Arg(0)->Arg(200);

// The same four partials from a floating-point phase that carries its rounding onward.
struct DoubleOscillator {
    double phase = 0.0;
    double increment = 0.0;
    float fundamental = 0, octave = 0, fifth = 0, phi = 0;
    std::vector<float> ring = std::vector<float>(1200, 0.0f);
    std::size_t index = 0;

    SamplePair next() {
        SamplePair out;
        out.phase = phase;
        const double theta = phase * kTwoPi;
        const float n = std::max(((octave + fundamental) + fifth) + phi, 1.0f);
        const double a = (((std::sin(2.0 * theta) * octave + std::sin(theta) * fundamental) +
                           std::sin(1.5 * theta) * fifth) +
                          std::sin(kPhi * theta) * phi) /
                         static_cast<double>(n);
        out.left = static_cast<float>(a);
        out.right = out.left;
        phase += increment;
        if (phase >= 1.0) {
            phase -= 1.0;
            out.wrapped = true;
        }
        ring[index] = (out.right + out.left) * 0.5f;
        if (++index == ring.size()) index = 0;
        return out;
    }
};

void BM_DoubleOscillator(benchmark::State& state) {
    DoubleOscillator osc;
    setFourPartials(osc.fundamental, osc.octave, osc.fifth, osc.phi);
    osc.increment = 494.2610520344792 / static_cast<double>(kRate);
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            SamplePair s = osc.next();
            benchmark::DoNotOptimize(s);
        }
    }
    reportRate(state, nullptr);
}
BENCHMARK(BM_DoubleOscillator);

// The transport's two-second jumps, back and forth.
void BM_SeekTwoSeconds(benchmark::State& state) {
    GeneratorState g = lockedGenerator(static_cast<int>(state.range(0)));
    for (int i = 0; i < 777; ++i) g.nextSample();
    const auto twoSeconds = static_cast<std::int64_t>(2 * kRate);
    for (auto _ : state) {
        g.seekSamples(-twoSeconds);
        g.seekSamples(twoSeconds);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SeekTwoSeconds)->Arg(0)->Arg(200)->Arg(302);

void BM_EstimateFrequency(benchmark::State& state) {
    const auto rate = static_cast<std::uint64_t>(state.range(0));
    std::vector<float> captured(rate);  // one second of 440 Hz
    for (std::size_t i = 0; i < captured.size(); ++i) {
        captured[i] = static_cast<float>(std::sin(kTwoPi * 440.0 * static_cast<double>(i) / static_cast<double>(rate)));
    }
    for (auto _ : state) benchmark::DoNotOptimize(veltrano::estimateFrequency(captured, rate));
}
BENCHMARK(BM_EstimateFrequency)->Arg(48000)->Arg(8000)->Unit(benchmark::kMillisecond);

// Band-limited waveforms and a chord at 48 kHz, the fundamental alone, each at the cost of
// every harmonic under half the rate: 0 a 20 Hz square (600 harmonics), 1 a 1 kHz sawtooth
// (23), 2 a chord 1 : 5/4 : 3/2 : 2 of 220 Hz squares. x_realtime_48k is seconds of sound
// made per second of one core.
void BM_Waveform(benchmark::State& state) {
    constexpr std::uint64_t kVoiceRate = 48000;
    GeneratorState g;
    const int which = static_cast<int>(state.range(0));
    const std::int64_t hz = which == 0 ? 20 : which == 1 ? 1000 : 220;
    g.lockToFraction(BigInt(hz), BigInt(1), kVoiceRate, GeneratorSource::DirectLock);
    g.waveform = which == 1 ? veltrano::Waveform::Sawtooth : veltrano::Waveform::Square;
    if (which == 2) {
        veltrano::Chord chord;
        for (const auto& [num, den] : {std::pair{1, 1}, {5, 4}, {3, 2}, {2, 1}}) {
            chord.push_back({veltrano::BigFraction(BigInt(num), BigInt(den)), 1.0f, false, ""});
        }
        g.setChord(std::move(chord));
    }
    g.resetScope(1200);
    float sink = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) sink += g.nextSample().left;
        benchmark::DoNotOptimize(sink);
    }
    const auto samples = static_cast<double>(state.iterations()) * kBlock;
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    state.counters["x_realtime_48k"] = benchmark::Counter(samples / kVoiceRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Waveform)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
