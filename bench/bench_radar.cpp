// SPDX-License-Identifier: GPL-3.0-or-later
// The radar lock as the button runs it, synchronously inside one frame: evaluate the formula,
// expand it to 220 decimals, run the scissor radar for 80 cycles. The five presets, then the
// slowest inputs found within the formula field's bounds; "Radar/" times the radar alone.
// "RadarTarget/" runs veltrano-cli's --target texts, up to the work allowance.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "formula/evaluate_formula.h"
#include "radar/scissor_radar.h"

namespace {

using namespace veltrano;

struct Input {
    const char* name;
    const char* formula;
};

const std::vector<Input> kPresets = {
    {"432", "432"},
    {"Pi*100", "Pi * 100"},
    {"432*Phi/rad2", "432 * Phi / rad2"},
    {"e*160", "e * 160"},
    {"zeta(3)*360", "zeta(3) * 360"},
};

// Just below 2^63 the double that picks the starting integer is up to 512 off: the walk
// then climbs 10 000 steps of 0.001 per cycle for some fifty cycles. exp(19999) is about
// the largest value the engine allows (8 686 digits), so every candidate divides long numbers.
const std::vector<Input> kWorst = {
    {"near2^63", "9223372036854775295.5"},
    {"exp(19999)", "exp(19999)"},
    {"10^8600/7", "10^8600 / 7"},
};

// "head" followed by `count` decimals that never settle into a short period.
std::string withDecimals(const std::string& head, std::size_t count) {
    std::string text = head;
    for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char>('0' + (i * i + 7 * i + 3) % 10));
    return text;
}

struct Target {
    const char* name;
    std::string text;
};

// A target of the whole 4095 characters: 4093 decimals ask for 4726 cycles at 4133 digits,
// far beyond the work allowance, which stops the run (7 s before it existed). Then 2000
// decimals, and the longest plain integer. All run with the panel's largest 500 cycles.
const std::vector<Target> kWorstTargets = {
    {"3.+4093decimals", withDecimals("3.", 4093)},
    {"7.+2000decimals", withDecimals("7.", 2000)},
    {"4095nines", std::string(4095, '9')},
};

std::string radarTarget(const std::string& formula) {
    std::string log;
    return evaluateFormula(formula, log).toDecimalString(kRadarLockDigits);
}

void lock(benchmark::State& state, const std::string& formula) {
    radarTarget(formula);  // constants and functions are computed once per process
    for (auto _ : state) {
        RadarResult r = runScissorRadar(radarTarget(formula), 80, kRadarLockStepDivisor, true);
        benchmark::DoNotOptimize(r);
    }
}

void radarOnly(benchmark::State& state, const std::string& formula) {
    const std::string target = radarTarget(formula);
    for (auto _ : state) {
        RadarResult r = runScissorRadar(target, 80, kRadarLockStepDivisor, true);
        benchmark::DoNotOptimize(r);
    }
}

const bool kRegistered = [] {
    for (const std::vector<Input>* group : {&kPresets, &kWorst}) {
        for (const Input& in : *group) {
            const std::string formula = in.formula;
            benchmark::RegisterBenchmark((std::string("RadarLock/") + in.name).c_str(),
                                         [formula](benchmark::State& s) { lock(s, formula); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string("Radar/") + in.name).c_str(),
                                         [formula](benchmark::State& s) { radarOnly(s, formula); })
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const Target& in : kWorstTargets) {
        const std::string target = in.text;
        benchmark::RegisterBenchmark((std::string("RadarTarget/") + in.name).c_str(),
                                     [target](benchmark::State& s) {
                                         for (auto _ : s) {
                                             RadarResult r = runScissorRadar(target, 500, kRadarLockStepDivisor, true);
                                             benchmark::DoNotOptimize(r);
                                         }
                                     })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
