// SPDX-License-Identifier: GPL-3.0-or-later
// The formula engine at the speeds the window needs: each preset evaluated cold (the first
// evaluation of a fresh process, constants not yet made; measured in a forked child) and warm,
// a few single functions, the seven computed constants together, MPFR computing similar
// constants at 1800 bits as a reference, the most costly formulas found inside the bounds, and
// how long formulas past the work allowance run before they are stopped.
#include <benchmark/benchmark.h>
#include <mpfr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <string>

#include "formula/evaluate_formula.h"
#include "formula/function_library.h"

namespace {

using veltrano::BigFraction;
using veltrano::BigFractionOm;
using veltrano::BigIntOm;
using veltrano::evaluateFormula;

const char* const kPresets[] = {"432", "Pi * 100", "432 * Phi / rad2", "e * 160", "zeta(3) * 360"};

// Runs `work` once in a forked child, whose constants are not yet computed. Returns the wall
// seconds it took there; cpuSeconds gets the child's own processor time, which stays honest
// when other programs share the machine.
template <class Work>
double secondsInFreshChild(Work work, double& cpuSeconds) {
    int fds[2];
    if (pipe(fds) != 0) return -1.0;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        timespec cpu0{};
        timespec cpu1{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
        const auto start = std::chrono::steady_clock::now();
        work();
        const double times[2] = {
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1), static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) +
                                                                 1e-9 * static_cast<double>(cpu1.tv_nsec - cpu0.tv_nsec))};
        const ssize_t written = write(fds[1], times, sizeof times);
        _exit(written == static_cast<ssize_t>(sizeof times) ? 0 : 1);
    }
    close(fds[1]);
    double times[2] = {-1.0, -1.0};
    if (read(fds[0], times, sizeof times) != static_cast<ssize_t>(sizeof times)) times[0] = -1.0;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    cpuSeconds = times[1];
    return times[0];
}

// Runs `work` in a fresh child per iteration: its wall time is the manual time, and the
// child's processor time per run, in milliseconds, is reported beside it.
template <class Work>
void timeInFreshChildren(benchmark::State& state, Work work) {
    double totalCpu = 0;
    for (auto _ : state) {
        double cpu = 0;
        const double s = secondsInFreshChild(work, cpu);
        if (s < 0) state.SkipWithError("child failed");
        state.SetIterationTime(s);
        totalCpu += cpu;
    }
    state.counters["child_cpu_ms"] = benchmark::Counter(1e3 * totalCpu / static_cast<double>(state.iterations()));
}

void BM_PresetCold(benchmark::State& state) {
    const std::string formula = kPresets[state.range(0)];
    state.SetLabel(formula);
    timeInFreshChildren(state, [&] {
        std::string log;
        benchmark::DoNotOptimize(evaluateFormula(formula, log));
    });
}
BENCHMARK(BM_PresetCold)->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PresetWarm(benchmark::State& state) {
    const std::string formula = kPresets[state.range(0)];
    state.SetLabel(formula);
    std::string log;
    evaluateFormula(formula, log);
    for (auto _ : state) benchmark::DoNotOptimize(evaluateFormula(formula, log));
}
BENCHMARK(BM_PresetWarm)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

const char* const kSingles[] = {"sin(1)", "ln(3)", "exp(2.5)", "2^0.5"};

void BM_FunctionWarm(benchmark::State& state) {
    const std::string formula = kSingles[state.range(0)];
    state.SetLabel(formula);
    std::string log;
    evaluateFormula("Pi", log);  // pi, which sine needs, is made once per process
    for (auto _ : state) benchmark::DoNotOptimize(evaluateFormula(formula, log));
}
BENCHMARK(BM_FunctionWarm)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_SevenConstantsCold(benchmark::State& state) {
    using namespace veltrano;
    timeInFreshChildren(state, [] {
        const BigFractionOm two(BigIntOm(2), BigIntOm(1));
        const BigFractionOm three(BigIntOm(3), BigIntOm(1));
        bool trigger = false;
        benchmark::DoNotOptimize(piFrac());
        benchmark::DoNotOptimize(eFrac(kPrecision));
        benchmark::DoNotOptimize(phiFrac(kPrecision));
        benchmark::DoNotOptimize(sqrtFrac(two, kPrecision));
        benchmark::DoNotOptimize(sqrtFrac(three, kPrecision));
        benchmark::DoNotOptimize(lnFrac(two, kPrecision, trigger, nullptr));
        benchmark::DoNotOptimize(zetaFrac(3, kPrecision));
    });
}
BENCHMARK(BM_SevenConstantsCold)->UseManualTime()->Unit(benchmark::kMillisecond);

// MPFR keeps pi and log 2 in caches; they are freed every round so that it computes them too.
void BM_MpfrConstants1800Bits(benchmark::State& state) {
    mpfr_t v;
    mpfr_init2(v, 1800);
    for (auto _ : state) {
        mpfr_free_cache();
        mpfr_const_pi(v, MPFR_RNDN);
        mpfr_set_ui(v, 1, MPFR_RNDN);
        mpfr_exp(v, v, MPFR_RNDN);
        mpfr_sqrt_ui(v, 2, MPFR_RNDN);
        mpfr_const_log2(v, MPFR_RNDN);
        mpfr_zeta_ui(v, 3, MPFR_RNDN);
        benchmark::DoNotOptimize(v);
    }
    mpfr_clear(v);
}
BENCHMARK(BM_MpfrConstants1800Bits)->Unit(benchmark::kMillisecond);

// The costliest formulas found that still evaluate: long exact powers with both parts growing,
// the largest exp argument, and long sums that stay just inside the work allowance: of
// logarithms, and of a power whose 1700-limb parts are reduced at every addition.
std::string repeated(const std::string& item, int count) {
    std::string f = item;
    for (int i = 1; i < count; ++i) f += "+" + item;
    return f;
}

const std::string kHeavy[] = {
    "(99999999999999999999/99999999999999999997)^1000",
    "exp(20000)",
    "(10^1000)^29 * 10^999 / (3^1000)^20",
    repeated("ln(3)", 400),
    repeated("zeta(3)", 500),
    repeated("(99999999999999999999/99999999999999999997)^750", 12),
};

// Evaluates one formula per iteration, pi made beforehand; `mustStop` says whether the formula
// has to end in a security line or has to evaluate.
void evaluateEach(benchmark::State& state, const std::string& formula, bool mustStop) {
    state.SetLabel(formula.substr(0, 48));
    std::string log;
    evaluateFormula("Pi", log);
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluateFormula(formula, log));
        if (mustStop && log.find("Errore Sicurezza") == std::string::npos) state.SkipWithError("formula was not stopped");
        if (!mustStop && log.find("[ERRORE") != std::string::npos) state.SkipWithError("formula failed");
    }
}

void BM_HeavyWithinBounds(benchmark::State& state) { evaluateEach(state, kHeavy[state.range(0)], false); }
BENCHMARK(BM_HeavyWithinBounds)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(3);

// Formulas past the work allowance: the time until the security line is how long a hostile
// formula holds the window. Long sums of logarithms spend it on products and quotients, the
// sum of large equal powers on one reduction of 1700-limb parts per addition.
const std::string kRunaway[] = {
    repeated("ln(3)", 680),
    repeated("ln(3)", 4000),
    repeated("(99999999999999999999/99999999999999999997)^750", 300),
    // Logarithms of huge powers: ln's scaling by powers of two runs long linear passes.
    repeated("ln((10^1000)^29)", 80),
    repeated("ln((10^1000)^29)", 227),
};

void BM_RunawayStops(benchmark::State& state) { evaluateEach(state, kRunaway[state.range(0)], true); }
BENCHMARK(BM_RunawayStops)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
