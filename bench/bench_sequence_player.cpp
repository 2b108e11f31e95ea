// SPDX-License-Identifier: GPL-3.0-or-later
// The sequence player's exact glide beside a plain double-precision chirp oscillator, and a
// one-hour sequence with every partial, a binaural glide and pink noise rendered in two halves
// on two threads, as an export does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "formula/evaluate_formula.h"
#include "generator/sequence_player.h"

namespace {

using veltrano::BigFraction;
using veltrano::BigInt;
using veltrano::NoiseColour;
using veltrano::Sequence;
using veltrano::SequenceCrossfade;
using veltrano::SequenceLine;
using veltrano::SequencePlayer;
using veltrano::SequenceValues;

constexpr std::uint64_t kRate = 48000;
constexpr std::size_t kChunk = 4096;  // frames rendered per iteration, and the export's chunk
constexpr double kTwoPi = 6.283185307179586;

BigFraction frac(std::int64_t num, std::int64_t den = 1) { return BigFraction::reduced(BigInt(num), BigInt(den)); }

// 432 x a rad-like ratio with a 31-digit denominator, as a formula gives.
BigFraction radLikeTone() {
    return BigFraction::reduced(BigInt::fromString("3141592653589793238462643383279").multiplySmall(432),
                                BigInt::fromString("3141592653589793238462643383280"));
}

SequenceLine line(std::int64_t seconds, BigFraction frequency, bool glide, SequenceValues values) {
    SequenceLine l;
    l.start = frac(seconds);
    values.frequency = std::move(frequency);
    l.values = std::move(values);
    l.glide = glide;
    return l;
}

// The fundamental alone gliding from the rad-like tone to 440 Hz over ten minutes.
std::shared_ptr<const Sequence> singleGlide() {
    auto s = std::make_shared<Sequence>();
    s->lines = {line(0, radLikeTone(), true, {}), line(600, frac(440), false, {})};
    s->end = frac(660);
    s->phiRatio = veltrano::enginePhi();
    return s;
}

// The same glide, logarithmic: its closed form in long double once per 256 frames.
std::shared_ptr<const Sequence> logGlide() {
    auto s = std::make_shared<Sequence>(*singleGlide());
    s->lines[0].curve = veltrano::GlideCurve::Log;
    return s;
}

// A chunk through render(), as the renderer and the sound thread take it.
void renderGlide(benchmark::State& state, std::shared_ptr<const Sequence> glide) {
    SequencePlayer player(std::move(glide), kRate, SequenceCrossfade::Off);
    std::vector<float> out(2 * kChunk);
    for (auto _ : state) {
        if (player.position() + kChunk > 600 * kRate) player.seek(0);
        player.render(out.data(), kChunk);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
}

void BM_GlideExact(benchmark::State& state) { renderGlide(state, singleGlide()); }
BENCHMARK(BM_GlideExact);

// The same, one next() call per frame.
void BM_GlideExactPerCall(benchmark::State& state) {
    SequencePlayer player(singleGlide(), kRate, SequenceCrossfade::Off);
    std::vector<float> out(2 * kChunk);
    for (auto _ : state) {
        if (player.position() + kChunk > 600 * kRate) player.seek(0);
        for (std::size_t i = 0; i < kChunk; ++i) player.next(out[2 * i], out[2 * i + 1]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
}
BENCHMARK(BM_GlideExactPerCall);

// The glide in double precision, its increment stepped every sample by `step` (added for a
// linear glide, multiplied for a logarithmic one): what the exact phases are measured against.
constexpr double kGlideStart = 432.0 * 3141592653589793238462643383279.0 / 3141592653589793238462643383280.0;
constexpr double kGlideFrames = 600.0 * kRate;

template <class Step>
void doubleChirp(benchmark::State& state, Step step) {
    double phase = 0.0;
    double inc = kGlideStart / kRate;
    std::vector<float> out(2 * kChunk);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kChunk; ++i) {
            const float x = static_cast<float>(std::sin(kTwoPi * phase));
            out[2 * i] = x;
            out[2 * i + 1] = x;
            phase += inc;
            inc = step(inc);
            if (phase >= 1.0) phase -= 1.0;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
}

void BM_GlideDoubleChirp(benchmark::State& state) {
    const double dinc = (440.0 - kGlideStart) / (kGlideFrames * kRate);
    doubleChirp(state, [dinc](double inc) { return inc + dinc; });
}
BENCHMARK(BM_GlideDoubleChirp);

void BM_GlideLog(benchmark::State& state) { renderGlide(state, logGlide()); }
BENCHMARK(BM_GlideLog);

void BM_GlideDoubleLogChirp(benchmark::State& state) {
    const double factor = std::exp(std::log(440.0 / kGlideStart) / kGlideFrames);
    doubleChirp(state, [factor](double inc) { return inc * factor; });
}
BENCHMARK(BM_GlideDoubleLogChirp);

// An hour: a held rad-like tone, a twenty-minute glide of the tone and of the binaural offset,
// a hold, a glide down and a last hold; all four partials and pink noise throughout.
std::shared_ptr<const Sequence> oneHour() {
    SequenceValues a;
    a.fundamental = 1.0f;
    a.octave = 0.5f;
    a.fifth = 0.3f;
    a.phi = 0.2f;
    a.binaural = frac(4);
    a.noise = NoiseColour::Pink;
    a.noiseLevel = 0.1f;
    SequenceValues b = a;
    b.binaural = frac(8);
    SequenceValues c = a;
    c.binaural = frac(5, 2);
    auto s = std::make_shared<Sequence>();
    s->lines = {line(0, radLikeTone(), false, a), line(600, radLikeTone(), true, a), line(1800, frac(440), false, b),
                line(2400, frac(440), true, b), line(2700, frac(1331, 6), false, c)};
    s->end = frac(3600);
    s->phiRatio = veltrano::enginePhi();
    return s;
}

void renderRange(const std::shared_ptr<const Sequence>& sequence, std::uint64_t from, std::uint64_t to) {
    SequencePlayer player(sequence, kRate, SequenceCrossfade::On);
    player.seek(from);
    std::vector<float> chunk(2 * kChunk);
    while (player.position() < to) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, to - player.position()));
        player.render(chunk.data(), count);
        benchmark::DoNotOptimize(chunk.data());
    }
}

void BM_OneHourTwoThreads(benchmark::State& state) {
    const auto sequence = oneHour();
    const std::uint64_t total = 3600 * kRate;
    for (auto _ : state) {
        std::thread first(renderRange, sequence, 0, total / 2);
        std::thread second(renderRange, sequence, total / 2, total);
        first.join();
        second.join();
    }
    state.counters["x_realtime"] =
        benchmark::Counter(3600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OneHourTwoThreads)->Unit(benchmark::kSecond)->UseRealTime();

// A player made afresh in every iteration: what a load does.
void constructEveryIteration(benchmark::State& state, const std::shared_ptr<const Sequence>& sequence,
                             SequenceCrossfade crossfade) {
    for (auto _ : state) {
        SequencePlayer player(sequence, kRate, crossfade);
        benchmark::DoNotOptimize(player.totalFrames());
    }
}

// Setting up: every line's exact phases. Lines alternate a rad-like tone and whole ones, hold
// and glide, with all partials and a binaural offset: the phi partial's counters carry the
// engine's 535-digit Phi.
void BM_Construct(benchmark::State& state) {
    SequenceValues v;
    v.octave = 0.5f;
    v.fifth = 0.3f;
    v.phi = 0.2f;
    v.binaural = frac(4);
    auto s = std::make_shared<Sequence>();
    const auto lines = static_cast<std::int64_t>(state.range(0));
    for (std::int64_t k = 0; k < lines; ++k) {
        s->lines.push_back(line(10 * k, k % 3 == 0 ? radLikeTone() : frac(400 + k % 7, 1 + k % 2), k % 2 == 1, v));
    }
    s->end = frac(10 * lines);
    s->phiRatio = veltrano::enginePhi();
    constructEveryIteration(state, s, SequenceCrossfade::On);
}
BENCHMARK(BM_Construct)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// Setting up lines that each bring a new denominator: held lines at 440 + 1/p Hz, p the k-th
// prime, as a file of distinct fractions gives. Twice the lines should take twice the time.
void BM_ConstructDistinctPrimes(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    std::vector<std::int64_t> primes;
    for (std::int64_t n = 2; primes.size() < lines; ++n) {
        bool prime = true;
        for (const std::int64_t p : primes) {
            if (p * p > n) break;
            if (n % p == 0) {
                prime = false;
                break;
            }
        }
        if (prime) primes.push_back(n);
    }
    auto s = std::make_shared<Sequence>();
    for (std::size_t k = 0; k < lines; ++k) {
        SequenceLine l;
        l.start = frac(static_cast<std::int64_t>(k), 10);
        l.values.frequency = frac(440 * primes[k] + 1, primes[k]);
        s->lines.push_back(std::move(l));
    }
    s->end = frac(static_cast<std::int64_t>(lines), 10);
    constructEveryIteration(state, s, SequenceCrossfade::Off);
}
BENCHMARK(BM_ConstructDistinctPrimes)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// Glides between tones whose fractions have a thousand digits over one denominator (as
// 432 * Phi / rad2 + k gives), with the phi partial, 0.1 s a line.
void BM_ConstructLongGlides(benchmark::State& state) {
    const auto lines = static_cast<std::int64_t>(state.range(0));
    const BigInt den = BigInt(1).multiplyPow10(1000).add(BigInt(7));
    const BigInt base = den.multiplySmall(432).add(BigInt::fromString("123456789123456789"));
    SequenceValues v;
    v.phi = 1.0f;
    auto s = std::make_shared<Sequence>();
    for (std::int64_t k = 0; k < lines; ++k) {
        SequenceLine l;
        l.start = frac(k, 10);
        v.frequency = BigFraction(base.add(den.multiplySmall(static_cast<std::uint64_t>(k))), den);
        l.values = v;
        l.glide = k + 1 < lines;
        s->lines.push_back(std::move(l));
    }
    s->end = frac(lines, 10);
    s->phiRatio = veltrano::enginePhi();
    constructEveryIteration(state, s, SequenceCrossfade::Off);
}
BENCHMARK(BM_ConstructLongGlides)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// Seeking anywhere in the hour: a few big-integer multiplies per counter, whatever the frame.
void BM_Seek(benchmark::State& state) {
    SequencePlayer player(oneHour(), kRate, SequenceCrossfade::On);
    std::uint64_t frame = 12345;
    for (auto _ : state) {
        frame = (frame * 2862933555777941757ULL + 3037000493ULL) % player.totalFrames();
        player.seek(frame);
        benchmark::DoNotOptimize(player.position());
    }
}
BENCHMARK(BM_Seek)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
