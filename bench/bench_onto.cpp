// SPDX-License-Identifier: GPL-3.0-or-later
// .onto files: encoding and decoding a radar-size fraction and a long trace, and the
// slowest loads the reader's bounds still admit (the 80-decimal expansion and the lock
// of the largest numbers), which must stay far from freezing the tool.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../tests/persist/onto_builder.h"
#include "persist/onto_file.h"

namespace veltrano {
namespace {

std::string randomDigits(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(n, '0');
    for (char& c : s) c = static_cast<char>('0' + rng() % 10);
    s[0] = '7';
    return s;
}

GeneratorState lockedTo(std::size_t numDigits, std::size_t denDigits) {
    GeneratorState g;
    g.lockToFraction(BigInt::fromString(randomDigits(numDigits, 1)), BigInt::fromString(randomDigits(denDigits, 2)),
                     48000, GeneratorSource::RadarLock);
    return g;
}

void BM_EncodeRadarFraction(benchmark::State& state) {
    const GeneratorState g = lockedTo(450, 440);
    for (auto _ : state) benchmark::DoNotOptimize(encodeOntoBytes(g));
}
BENCHMARK(BM_EncodeRadarFraction);

void BM_ParseRadarFraction(benchmark::State& state) {
    const auto bytes = *encodeOntoBytes(lockedTo(450, 440));
    for (auto _ : state) benchmark::DoNotOptimize(parseOntoBytes(bytes.data(), bytes.size()));
}
BENCHMARK(BM_ParseRadarFraction);

// A minute of capture at 48000 Hz.
void BM_ParseTrace(benchmark::State& state) {
    GeneratorState g;
    g.loadTrace(std::vector<float>(static_cast<std::size_t>(state.range(0)), 0.25f), 48000);
    const auto bytes = *encodeOntoBytes(g);
    for (auto _ : state) benchmark::DoNotOptimize(parseOntoBytes(bytes.data(), bytes.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseTrace)->Arg(48000 * 60)->Unit(benchmark::kMillisecond);

// Parse, expand to 80 decimals and lock: numerator at the digit bound, denominator of
// the given size (half the numerator is where the long division costs most).
void BM_LoadFractionAtTheBound(benchmark::State& state) {
    const auto bytes = *encodeOntoBytes(lockedTo(kMaxOntoDigits, static_cast<std::size_t>(state.range(0))));
    GeneratorState g;
    for (auto _ : state) {
        const auto content = parseOntoBytes(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(applyOntoContent(*content, g, 1200));
    }
}
BENCHMARK(BM_LoadFractionAtTheBound)->Arg(1)->Arg(kMaxOntoDigits / 2)->Arg(kMaxOntoDigits)->Unit(benchmark::kMillisecond);

// One frame of silent stepping ("Vel. Visiva" 32 samples) after such a load: the cost the
// tool pays per frame for as long as the loaded tone plays.
void BM_FrameAfterLoadAtTheBound(benchmark::State& state) {
    GeneratorState g = lockedTo(kMaxOntoDigits, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        for (int i = 0; i < 32; ++i) benchmark::DoNotOptimize(g.nextSample());
    }
}
BENCHMARK(BM_FrameAfterLoadAtTheBound)->Arg(1)->Arg(kMaxOntoDigits / 2)->Arg(kMaxOntoDigits)->Unit(benchmark::kMillisecond);

// A version-1 file at the largest scale: both texts grow by 10000 digits.
void BM_LoadVersionOneAtTheLargestScale(benchmark::State& state) {
    const test::Bytes bytes = test::OntoBuilder()
                                  .text("VT_ONTO1")
                                  .i32(1)
                                  .u32(48000)
                                  .lengthText("432." + randomDigits(5000, 3))
                                  .lengthText("1." + randomDigits(5000, 4))
                                  .i32(kMaxOntoScale)
                                  .b;
    GeneratorState g;
    for (auto _ : state) {
        const auto content = parseOntoBytes(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(applyOntoContent(*content, g, 1200));
    }
}
BENCHMARK(BM_LoadVersionOneAtTheLargestScale)->Unit(benchmark::kMillisecond);

// A trace of `seconds` at 48000 Hz, every sample distinct.
GeneratorState traceOf(std::int64_t seconds) {
    std::vector<float> samples(static_cast<std::size_t>(seconds) * 48000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 96001) / 96001.0f - 0.5f;
    GeneratorState g;
    g.loadTrace(std::move(samples), 48000);
    return g;
}

std::string benchFile(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

// A one-hour trace (691 MB) saved as the save button saves it: encoded, written beside the
// target, flushed to the disk and renamed. Real time: the disk's part is not the CPU's.
void BM_SaveTraceFile(benchmark::State& state) {
    const GeneratorState g = traceOf(state.range(0));
    const std::string path = benchFile("veltrano-bench-save.onto");
    for (auto _ : state) {
        if (writeOntoFile(path, g) != SaveOutcome::Saved) state.SkipWithError("salvataggio non riuscito");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(4 * g.trace.size() + 28));
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveTraceFile)->Arg(3600)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file read back as the load button reads it, up to the content to play (the fine
// measurement a trace load then starts is the measurement's own figure).
void BM_LoadTraceFile(benchmark::State& state) {
    const std::string path = benchFile("veltrano-bench-load.onto");
    std::uint64_t bytes = 0;
    {
        const GeneratorState g = traceOf(state.range(0));
        if (writeOntoFile(path, g) != SaveOutcome::Saved) state.SkipWithError("salvataggio non riuscito");
        bytes = 4 * g.trace.size() + 28;
    }
    for (auto _ : state) {
        const std::optional<OntoContent> content = readOntoContent(path);
        if (!content) state.SkipWithError("lettura non riuscita");
        benchmark::DoNotOptimize(content->samples.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadTraceFile)->Arg(3600)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace veltrano

BENCHMARK_MAIN();
