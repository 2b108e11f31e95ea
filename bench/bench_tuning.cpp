// SPDX-License-Identifier: GPL-3.0-or-later
// Scales: reading a 10 000-note .scl and mapping its 128 keys (targets: 50 ms), the key table
// of a cents scale (20 ms), and a live reading against a scale beside one against equal
// temperament (no dearer).
#include <benchmark/benchmark.h>

#include <string>

#include "base/number_text.h"
#include "measure/notes.h"
#include "persist/scala_text.h"
#include "tuning/nearest_degree.h"
#include "tuning/temperaments.h"

namespace veltrano {
namespace {

// 10 000 notes as found in large archive files: cents with three decimals, or ratios of
// up to ten digits, each line with a label after its value.
std::string largeScale(bool cents) {
    std::string text = "! large.scl\n!\nA 10000-note scale\n 10000\n!\n";
    for (int i = 1; i <= 10000; ++i) {
        if (cents) {
            text += " " + fixedText(i * 0.12, 3) + "  ! step " + std::to_string(i) + "\n";
        } else {
            text += " " + std::to_string(1000000000 + i * 100000) + "/1000000000 ! step\n";
        }
    }
    return text;
}

void BM_ReadAndMapLargeScale(benchmark::State& state) {
    const std::string text = largeScale(state.range(0) == 1);
    for (auto _ : state) {
        const ScalaRead read = readScala(text);
        std::string refusal;
        benchmark::DoNotOptimize(tuneKeys(read.scale, nullptr, std::nullopt, refusal));
    }
    state.SetLabel(state.range(0) == 1 ? "cents" : "ratios");
}
BENCHMARK(BM_ReadAndMapLargeScale)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Twelve cents pitches: 128 keys of 80 decimals each.
void BM_KeyTableCentsScale(benchmark::State& state) {
    const ScalaRead read = readScala("cents\n12\n76.049\n193.157\n310.265\n386.314\n503.422\n579.471\n696.578\n"
                                     "772.627\n889.735\n1006.843\n1082.892\n1200.0\n");
    for (auto _ : state) {
        std::string refusal;
        benchmark::DoNotOptimize(tuneKeys(read.scale, nullptr, std::nullopt, refusal));
    }
}
BENCHMARK(BM_KeyTableCentsScale)->Unit(benchmark::kMillisecond);

// The live reading's naming step, four times a second: against a 12-note scale and a 53-note
// one, beside the equal-tempered note.
void BM_NearestDegree(benchmark::State& state) {
    const Scale& scale = findTemperament(state.range(0) == 12 ? "vallotti" : "equabile53")->scale;
    const DegreeLocator locator = DegreeLocator::of(scale, defaultAnchor(scale, std::nullopt));
    double hz = 391.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nearestDegree(locator, hz));
        hz += 1e-6;
    }
}
BENCHMARK(BM_NearestDegree)->Arg(12)->Arg(53);

void BM_NearestNote(benchmark::State& state) {
    double hz = 391.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nearestNote(hz));
        hz += 1e-6;
    }
}
BENCHMARK(BM_NearestNote);

}  // namespace
}  // namespace veltrano

BENCHMARK_MAIN();
