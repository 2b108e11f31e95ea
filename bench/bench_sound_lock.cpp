// SPDX-License-Identifier: GPL-3.0-or-later
// How long anyone, the sound thread included, holds the sound lock across a scripted run of
// the tool (lock, load, capture, listen, calibrate, switch devices, play a sequence) with the
// sound playing through SDL's file-backed driver; how long anyone waits for it while a
// ten-minute or one-hour trace is saved, exported or loaded; and how long closing takes
// while a heavy lock is being evaluated.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/state/app_state.h"
#include "app/state/audio_actions.h"
#include "app/jobs/lock_job.h"
#include "app/state/audio_file_actions.h"
#include "app/state/calibration_actions.h"
#include "app/state/device_actions.h"
#include "app/state/listen_actions.h"
#include "app/state/persist_actions.h"
#include "app/state/sequence_actions.h"
#include "app/state/view_actions.h"

namespace {

using veltrano::AppState;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kRate = 48000;

void useDiskDriver() {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIOFILEIN", "/dev/null", 1);
    unsetenv("SDL_DISKAUDIODELAY");
}

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// A 441 Hz tone: it repeats every 16000 samples, so one period is computed and copied on.
std::vector<float> toneTrace(std::uint64_t samples) {
    constexpr std::size_t kPeriod = 16000;
    std::vector<float> period(kPeriod);
    for (std::size_t i = 0; i < kPeriod; ++i) {
        period[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 441.0 * static_cast<double>(i) / kRate));
    }
    std::vector<float> trace(samples);
    for (std::size_t i = 0; i < trace.size(); i += kPeriod) {
        std::copy_n(period.begin(), std::min(kPeriod, trace.size() - i), trace.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return trace;
}

// Every half millisecond, takes and drops the sound lock and keeps the longest wait: what
// the sound thread, or the frame, would have waited at that moment.
class LockProbe {
public:
    explicit LockProbe(veltrano::SoundState& sound)
        : thread_([this, &sound] {
              while (!stop_.load(std::memory_order_relaxed)) {
                  const Clock::time_point before = Clock::now();
                  { const veltrano::SoundState::Locked s = sound.lock(); }
                  longest_ = std::max(longest_, Clock::now() - before);
                  ++probes_;
                  std::this_thread::sleep_for(std::chrono::microseconds(500));
              }
          }) {}
    LockProbe(const LockProbe&) = delete;
    LockProbe& operator=(const LockProbe&) = delete;
    ~LockProbe() { finish(); }

    void finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Read after finish().
    double longestMicros() const { return micros(longest_); }
    std::int64_t probes() const { return probes_; }

private:
    std::atomic<bool> stop_{false};
    Clock::duration longest_{0};
    std::int64_t probes_ = 0;
    std::thread thread_;
};

// An AppState playing a tone trace of `samples` through the disk driver, its sound thread
// keeping the longest step (which includes the step's own wait for the lock).
struct PlayingTrace {
    std::unique_ptr<AppState> app = std::make_unique<AppState>();
    std::atomic<std::int64_t> longestStepNs{0};  // the sound thread raises it, the bench clears it

    bool start(std::uint64_t samples) {
        app->sound.lock()->generator.loadTrace(veltrano::TraceBuffer(toneTrace(samples)), kRate);
        veltrano::startAudioOutput(*app);
        if (!app->sound.lock()->output.active) return false;
        app->sound.startThread([this](const std::function<void()>& step) {
            const Clock::time_point before = Clock::now();
            step();
            const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - before).count();
            if (ns > longestStepNs.load(std::memory_order_relaxed)) longestStepNs.store(ns, std::memory_order_relaxed);
        });
        // The device settles into its pace before anything is measured.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        longestStepNs = 0;  // opening's first steps are not what is measured
        return true;
    }
};

enum class Action { Idle, Save, Export, Load };

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string name = (std::filesystem::temp_directory_path() / "veltrano-bench-XXXXXX").string();
        if (mkdtemp(name.data()) != nullptr) path = name;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

void BM_SoundLockWait(benchmark::State& state, Action action, std::uint64_t seconds) {
    useDiskDriver();
    const std::uint64_t samples = seconds * kRate;
    for (auto _ : state) {
        const TempDir dir;
        if (dir.path.empty()) {
            state.SkipWithError("no temp directory");
            return;
        }
        const std::string onto = (dir.path / "trace.onto").string();
        const std::string wav = (dir.path / "export.wav").string();
        PlayingTrace playing;
        if (!playing.start(samples)) {
            state.SkipWithError("no output device");
            return;
        }
        AppState& app = *playing.app;
        if (action == Action::Load) {
            veltrano::saveOntoAction(app, [&] { return std::optional<std::string>(onto); });
            if (!std::filesystem::exists(onto)) {
                state.SkipWithError(("save failed: " + app.statusLog).c_str());
                return;
            }
            playing.longestStepNs = 0;  // not the sound thread's steps during the save
        }
        app.exportSeconds = 10.0f;

        LockProbe probe(app.sound);
        const Clock::time_point start = Clock::now();
        switch (action) {
            case Action::Idle:
                std::this_thread::sleep_for(std::chrono::seconds(2));
                break;
            case Action::Save:
                veltrano::saveOntoAction(app, [&] { return std::optional<std::string>(onto); });
                break;
            case Action::Export:
                veltrano::exportAudioAction(app, [&] { return std::optional<std::string>(wav); });
                veltrano::finishAudioExport(app);
                break;
            case Action::Load:
                // The load's job, its application and the measurement it starts.
                veltrano::loadOntoAction(app, [&] { return std::optional<std::string>(onto); });
                veltrano::settleJobs(app);
                break;
        }
        const Clock::duration wall = Clock::now() - start;
        probe.finish();
        app.sound.stopThread();

        state.SetIterationTime(std::chrono::duration<double>(wall).count());
        state.counters["lock_wait_max_us"] = probe.longestMicros();
        state.counters["sound_step_max_us"] = static_cast<double>(playing.longestStepNs.load()) / 1e3;
        state.counters["action_ms"] = micros(wall) / 1e3;
        state.counters["probes"] = static_cast<double>(probe.probes());
        state.SetLabel(app.statusLog);
    }
}

// The frames of the window while a step of the script plays out: the per-frame tick, the
// strobe or spectrum view and the state lines read every frame, every 16 ms for `length`.
void runFrames(AppState& app, std::chrono::milliseconds length) {
    const Clock::time_point end = Clock::now() + length;
    while (Clock::now() < end) {
        veltrano::frameTick(app);
        veltrano::updateLiveViews(app, Clock::now());
        veltrano::reportCaptureEnd(app);
        benchmark::DoNotOptimize(veltrano::calibrationSummary(app));
        benchmark::DoNotOptimize(veltrano::cardFrequencyText(app));
        benchmark::DoNotOptimize(veltrano::fineEstimateShown(app));
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}

// One script through everything that touches the sound state while the sound thread plays.
// The longest hold of the lock during each step is a counter of its own: hold_* by the
// frame and the jobs, sound_hold_* by the sound thread's steps; *_max_us the longest of all,
// *_cpu_max_us the longest in the holder's own CPU time (preemption by other programs left out).
void BM_SoundLockHold(benchmark::State& state) {
    useDiskDriver();
    for (auto _ : state) {
        const TempDir dir;
        if (dir.path.empty()) {
            state.SkipWithError("no temp directory");
            return;
        }
        // Ten seconds of a tone for the capture device to read.
        const std::string input = (dir.path / "in.raw").string();
        {
            std::vector<std::int16_t> pcm(10 * kRate);
            const std::vector<float> tone = toneTrace(pcm.size());
            for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>(tone[i] * 20000.0f);
            std::ofstream(input, std::ios::binary)
                .write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
        }
        setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
        const std::string onto = (dir.path / "trace.onto").string();
        const std::string sequence = (dir.path / "prova.sequenza").string();
        std::ofstream(sequence) << "0  440  ->\n2  880\n4  fine\n";

        PlayingTrace playing;
        if (!playing.start(600 * kRate)) {
            state.SkipWithError("no output device");
            return;
        }
        AppState& app = *playing.app;
        veltrano::saveOntoAction(app, [&] { return std::optional<std::string>(onto); });
        veltrano::refreshSoundDevices(app);
        const std::string otherOutput = app.outputDeviceList.empty() ? std::string() : app.outputDeviceList.front();
        const std::string otherInput = app.inputDeviceList.empty() ? std::string() : app.inputDeviceList.front();
        app.sound.measureHolds(true);

        double longestFrame = 0.0;
        double longestSound = 0.0;
        double longestFrameCpu = 0.0;
        double longestSoundCpu = 0.0;
        const auto step = [&](const char* name, const std::function<void()>& run) {
            app.sound.resetLongestHold();
            run();
            const double frame = micros(app.sound.longestHoldOutsideSoundThread());
            const double sound = micros(app.sound.longestHoldBySoundThread());
            state.counters[std::string("hold_") + name + "_us"] = frame;
            state.counters[std::string("sound_hold_") + name + "_us"] = sound;
            longestFrame = std::max(longestFrame, frame);
            longestSound = std::max(longestSound, sound);
            longestFrameCpu = std::max(longestFrameCpu, micros(app.sound.longestHoldCpuOutsideSoundThread()));
            longestSoundCpu = std::max(longestSoundCpu, micros(app.sound.longestHoldCpuBySoundThread()));
        };
        const auto frames = [&](int ms) { runFrames(app, std::chrono::milliseconds(ms)); };
        const auto chooser = [](const std::string& path) { return [path] { return std::optional<std::string>(path); }; };

        step("lock", [&] {
            app.setFormula("432 * Phi / rad2");
            veltrano::startLock(app, veltrano::LockKind::Direct);
            veltrano::waitForLock(app);
            frames(300);
        });
        step("load", [&] {
            veltrano::loadOntoAction(app, chooser(onto));
            veltrano::settleJobs(app);
            frames(300);
        });
        step("capture", [&] {
            veltrano::startCapture(app);
            app.scopeView = veltrano::ScopeView::Strobe;
            frames(1500);
        });
        step("listen", [&] {
            app.listenSeconds = veltrano::kMaxListenSeconds;
            app.scopeView = veltrano::ScopeView::Spectrum;
            frames(1000);
            veltrano::waitForListen(app);
            app.scopeView = veltrano::ScopeView::Oscilloscope;
        });
        step("switch_input", [&] {
            veltrano::chooseInputDevice(app, otherInput);
            frames(300);
            veltrano::chooseInputDevice(app, "");
            frames(300);
        });
        step("take_capture", [&] {
            veltrano::stopCaptureAndLoad(app);
            veltrano::settleJobs(app);
            frames(300);
        });
        step("calibrate", [&] {
            app.setFormula("440");
            veltrano::startLock(app, veltrano::LockKind::Direct);
            veltrano::waitForLock(app);
            frames(100);
            veltrano::pressCalibrate(app);
            frames(800);
            veltrano::cancelCalibration(app);
            frames(300);
        });
        step("switch_output", [&] {
            veltrano::startAudioOutput(app);
            frames(300);
            veltrano::chooseOutputDevice(app, otherOutput);
            frames(300);
            veltrano::chooseOutputDevice(app, "");
            frames(300);
        });
        step("sequence", [&] {
            veltrano::loadSequenceAction(app, chooser(sequence));
            veltrano::settleJobs(app);
            frames(1000);
        });
        app.sound.stopThread();
        state.counters["hold_max_us"] = longestFrame;
        state.counters["sound_hold_max_us"] = longestSound;
        state.counters["hold_cpu_max_us"] = longestFrameCpu;
        state.counters["sound_hold_cpu_max_us"] = longestSoundCpu;
        state.counters["sound_step_max_us"] = static_cast<double>(playing.longestStepNs.load()) / 1e3;
        state.SetLabel(app.statusLog);
    }
}

// The heaviest formula found: about a second of work before the work allowance stops it
// (veltrano-cli eval); no formula runs longer, and "zeta(3)^40 * sin(exp(50))" takes 0.3 s.
std::string heavyFormula() {
    std::string f = "ln((10^1000)^29)";
    for (int i = 1; i < 80; ++i) f += "+ln((10^1000)^29)";
    return f;
}

// Closing as the window does (app.reset()) while a lock is being evaluated: every job is
// cancelled through the work meter and joined.
void BM_CloseDuringLock(benchmark::State& state, veltrano::LockKind kind) {
    for (auto _ : state) {
        auto app = std::make_unique<AppState>();
        app->setFormula(heavyFormula());
        app->radarCycles = veltrano::kMaxRadarCycles;
        if (!veltrano::startLock(*app, kind)) {
            state.SkipWithError(("lock did not start: " + app->statusLog).c_str());
            return;
        }
        // Well inside the evaluation.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (app->jobs.lock.ready()) {
            state.SkipWithError("the lock finished before the close: the formula is too light");
            return;
        }
        const Clock::time_point start = Clock::now();
        app.reset();
        const Clock::duration close = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(close).count());
        state.counters["close_ms"] = micros(close) / 1e3;
        state.SetLabel("80 x ln((10^1000)^29)");
    }
}

void registerAll() {
    benchmark::RegisterBenchmark("BM_SoundLockHold/scripted", BM_SoundLockHold)->Iterations(1)->Unit(benchmark::kMillisecond);
    for (const std::uint64_t seconds : {600, 3600}) {
        for (const auto& [action, name] : {std::pair{Action::Idle, "idle"}, std::pair{Action::Save, "save"},
                                           std::pair{Action::Export, "export"}, std::pair{Action::Load, "load"}}) {
            const std::string title = "BM_SoundLockWait/" + std::string(name) + "/" + std::to_string(seconds) + "s";
            benchmark::RegisterBenchmark(title.c_str(), BM_SoundLockWait, action, seconds)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("BM_CloseDuringLock/direct", BM_CloseDuringLock, veltrano::LockKind::Direct)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CloseDuringLock/radar", BM_CloseDuringLock, veltrano::LockKind::Radar)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
