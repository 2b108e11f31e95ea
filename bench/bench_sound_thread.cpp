// SPDX-License-Identifier: GPL-3.0-or-later
// The sound thread in real time, through SDL's file-backed driver at its normal pace (one
// 1024-frame period per 21 ms, written to /dev/null): the processor time the thread itself
// uses per second of 48 kHz stereo played, and the delay from a panel action to the moment
// the device takes the first sample made after it.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/state/app_state.h"
#include "app/state/audio_actions.h"
#include "audio/sound_pump.h"

namespace {

using veltrano::AppState;
using veltrano::BigInt;
using Clock = std::chrono::steady_clock;

constexpr double kBytesPerSecond = 48000.0 * 4.0;

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void useDiskDriver() {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIOFILEIN", "/dev/null", 1);
    unsetenv("SDL_DISKAUDIODELAY");
}

BigInt radarNumerator() {
    std::string num = "494";
    for (int i = 0; i < 200; ++i) num.push_back(static_cast<char>('0' + (i * 7 + 3) % 10));
    return BigInt::fromString(num);
}

BigInt radarDenominator() {
    std::string den = "1";
    den.append(200, '0');
    return BigInt::fromString(den).add(BigInt(12345));
}

void lockAndPlay(AppState& app, bool radar) {
    app.sound.lock()->generator.lockToFraction(radar ? radarNumerator() : BigInt(432), radar ? radarDenominator() : BigInt(1), 48000,
                                 radar ? veltrano::GeneratorSource::RadarLock : veltrano::GeneratorSource::DirectLock);
    veltrano::startAudioOutput(app);
}

// Two seconds of sound per iteration; the figure is the thread's processor time over the
// seconds the device played, in percent of one core.
void BM_SoundThreadCpu(benchmark::State& state) {
    useDiskDriver();
    const bool radar = state.range(0) == 1;
    double cpu = 0.0;
    double played = 0.0;
    for (auto _ : state) {
        auto app = std::make_unique<AppState>();
        lockAndPlay(*app, radar);
        if (!app->sound.lock()->output.active) {
            state.SkipWithError("no output device");
            return;
        }
        double used = 0.0;  // written by the sound thread only, read after it joined
        app->sound.startThread([&used](const std::function<void()>& step) {
            const double before = threadCpuSeconds();
            step();
            used += threadCpuSeconds() - before;
        });
        std::this_thread::sleep_for(std::chrono::seconds(2));
        app->sound.stopThread();
        cpu += used;
        played += static_cast<double>(veltrano::soundBytesPlayed(app->sound.lock()->output.handle)) / kBytesPerSecond;
        state.SetIterationTime(2.0);
    }
    state.counters["cpu_percent_per_audio_second"] = 100.0 * cpu / played;
    state.SetLabel(radar ? "radar-size fraction" : "432/1");
}
BENCHMARK(BM_SoundThreadCpu)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A two-second seek at a random moment, 60 times: the delay until the device takes the
// period holding the first sample made after the seek (from then on it is heard).
void BM_ActionToSoundDelay(benchmark::State& state) {
    useDiskDriver();
    std::vector<double> delays;
    std::mt19937 random(7);
    for (auto _ : state) {
        auto app = std::make_unique<AppState>();
        app->sound.lock()->output.fades = false;
        lockAndPlay(*app, false);
        if (!app->sound.lock()->output.active) {
            state.SkipWithError("no output device");
            return;
        }
        app->sound.startThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int i = 0; i < 60; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
            std::uint64_t first = 0;
            const Clock::time_point start = Clock::now();
            {
                // What needleForward does, with the queue position read in the same step.
                const veltrano::SoundState::Locked s = app->sound.lock();
                first = veltrano::soundBytesQueued(s->output.handle);
                s->generator.seekSamples(96000);
            }
            for (;;) {
                {
                    if (veltrano::soundBytesPlayed(app->sound.lock()->output.handle) > first) break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        app->sound.stopThread();
        state.SetIterationTime(1.0);
    }
    std::sort(delays.begin(), delays.end());
    state.counters["delay_median_ms"] = delays[delays.size() / 2];
    state.counters["delay_worst_ms"] = delays.back();
}
BENCHMARK(BM_ActionToSoundDelay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
