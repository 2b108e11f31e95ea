// SPDX-License-Identifier: GPL-3.0-or-later
// One branch per step, chosen by the devices' flags as the panel last left them.
#include "app/sound_pump.h"

#include <algorithm>
#include <mutex>

namespace veltrano {

namespace {

// A late step makes up for the time it missed, but never more than a few frames' worth.
constexpr std::chrono::nanoseconds kLongestCatchUp = 4 * kSilentStepPeriod;

int silentSteps(AppState& app, std::chrono::nanoseconds elapsed) {
    // The panel holds the speed within 1..150; a speed set elsewhere still never runs away.
    const std::int64_t speed = std::clamp(app.visualSpeed, 0, kMaxVisualSpeed);
    const std::chrono::nanoseconds total = std::min(app.silentCarry + elapsed, kLongestCatchUp);
    const std::int64_t steps = total.count() * speed / kSilentStepPeriod.count();
    app.silentCarry = speed == 0 ? std::chrono::nanoseconds{0}
                                 : total - std::chrono::nanoseconds(steps * kSilentStepPeriod.count() / speed);
    return static_cast<int>(steps);
}

}  // namespace

void runSoundPump(AppState& app, std::chrono::nanoseconds elapsed) {
    const std::lock_guard<std::mutex> lock(app.soundMutex);
    GeneratorState& g = app.generator;
    app.output.finishClosing();
    if (app.input.recording) {
        if (app.input.handle != nullptr) app.input.drainBuffers(g);
    } else if (app.output.active) {
        app.output.refillBuffers(g);
    } else if (g.mode != GeneratorMode::Idle && !g.paused) {
        const int steps = silentSteps(app, elapsed);
        for (int i = 0; i < steps; ++i) g.nextSample();
    }
}

void startSoundThread(AppState& app) {
    app.soundThread.start([&app](std::chrono::nanoseconds elapsed) { runSoundPump(app, elapsed); });
}

}  // namespace veltrano
