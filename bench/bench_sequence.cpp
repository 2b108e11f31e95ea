// SPDX-License-Identifier: GPL-3.0-or-later
// Checking a `.sequenza` of the most lines a file may hold, written the way people write
// them: a handful of formulas repeated, options changing now and then, some glides; and
// refusing hostile ones: a value of many digits, a one-line file of 64 MB.
#include <benchmark/benchmark.h>

#include <string>

#include "persist/sequence_text.h"

namespace veltrano {
namespace {

std::string twoDigits(std::size_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// kMaxSequenceLines - 1 sounding lines eight and a half seconds apart (h:mm:ss.s, m:ss and
// plain seconds mixed), then `fine`: 23 h 36 min in all.
std::string longSequence() {
    const char* const formulas[] = {"432 * Phi / rad2", "440", "zeta(3) * 360", "528", "256 * sqrt(2)",
                                    "432 * Phi / rad2", "440"};
    const char* const options[] = {
        "binaurale=10  rumore=rosa:0.15",
        "",
        "binaurale=7.83 volume=0.8",
        "isocrono=4 fond=1 ottava=0.25",
        "quinta=0.125 phi=0.05",
        "rumore=marrone:0.3 binaurale=4.5",
        "volume=1 isocrono=0",
    };
    std::string text = "# Giornata lunga: le formule di sempre, a turno\n";
    const std::size_t lines = kMaxSequenceLines - 1;
    for (std::size_t i = 0; i <= lines; ++i) {
        const std::size_t tenths = i * 85;
        const std::size_t s = tenths / 10;
        const std::string decimals = tenths % 10 == 0 ? "" : "." + std::to_string(tenths % 10);
        std::string time;
        if (i % 3 == 0) {
            time = std::to_string(s) + decimals;
        } else if (s < 3600) {
            time = std::to_string(s / 60) + ":" + twoDigits(s % 60) + decimals;
        } else {
            time = std::to_string(s / 3600) + ":" + twoDigits(s / 60 % 60) + ":" + twoDigits(s % 60) + decimals;
        }
        if (i == lines) {
            text += time + "  fine\n";
            break;
        }
        text += time + "   " + formulas[i % 7] + "   " + options[i % 7];
        if (i % 5 == 2) text += "  ->";
        if (i % 50 == 0) text += "   # cambio di scena";
        text += '\n';
    }
    return text;
}

void BM_CheckLongestSequence(benchmark::State& state) {
    const std::string text = longSequence();
    const SequenceCheck check = checkSequence(text, "giornata.sequenza");
    if (!check.ok || check.sequence.lines.size() != kMaxSequenceLines - 1) {
        state.SkipWithError(check.message.c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(checkSequence(text, "giornata.sequenza"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CheckLongestSequence)->Unit(benchmark::kMillisecond);

// A value with as many digits as a line can hold, then one as long as a file can be: both are
// refused before any big-number work, in time linear in the text.
void BM_RefuseLongValue(benchmark::State& state) {
    const auto digits = static_cast<std::size_t>(state.range(0));
    const std::string text = "0 440 volume=0." + std::string(digits, '7') + "\n9 fine\n";
    for (auto _ : state) {
        const SequenceCheck check = checkSequence(text, "cifre.sequenza");
        if (check.ok) state.SkipWithError("a value of too many digits was taken");
        benchmark::DoNotOptimize(check);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_RefuseLongValue)->Arg(10000)->Arg(1000000)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrano

BENCHMARK_MAIN();
