// The radar lock as the button runs it, synchronously inside one frame: evaluate the formula,
// expand it to 220 decimals, run the scissor radar for 80 cycles. The five presets, then the
// slowest inputs found within the formula field's bounds; "Radar/" times the radar alone.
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
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
