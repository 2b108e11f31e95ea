// SPDX-License-Identifier: GPL-3.0-or-later
// One branch per step, chosen by the devices' flags as the panel last left them.
#include "audio/sound_pump.h"

#include <algorithm>
#include <utility>

namespace veltrano {

namespace {

// A late step makes up for the time it missed, but never more than a few frames' worth.
constexpr std::chrono::nanoseconds kLongestCatchUp = 4 * kSilentStepPeriod;

int silentSteps(SoundShared& s, std::chrono::nanoseconds elapsed) {
    const std::int64_t speed = std::clamp(s.visualSpeed, 0, kMaxVisualSpeed);
    const std::chrono::nanoseconds total = std::min(s.silentCarry + elapsed, kLongestCatchUp);
    const std::int64_t steps = total.count() * speed / kSilentStepPeriod.count();
    s.silentCarry = speed == 0 ? std::chrono::nanoseconds{0}
                               : total - std::chrono::nanoseconds(steps * kSilentStepPeriod.count() / speed);
    return static_cast<int>(steps);
}

// The sound thread makes this many frames per hold of the lock, then takes it again.
constexpr std::size_t kFramesPerHold = 128;

// The step with at most `frames` playback frames made; how many it made.
std::size_t pumpStep(SoundShared& s, std::chrono::nanoseconds elapsed, std::size_t frames) {
    GeneratorState& g = s.generator;
    s.output.finishClosing();
    if ((s.input.recording || s.input.listening) && s.input.handle != nullptr) s.input.drainBuffers(g);
    // A capture alone has closed the output; a calibration plays and records at once.
    std::size_t refilled = 0;
    if (s.output.active) {
        refilled = s.output.refillBuffers(g, frames);
        s.output.logPlayed();
    } else if (!s.input.recording && g.mode != GeneratorMode::Idle && !g.paused) {
        const int steps = silentSteps(s, elapsed);
        for (int i = 0; i < steps; ++i) g.nextSample();
    }
    return refilled;
}

}  // namespace

void runSoundPump(SoundShared& s, std::chrono::nanoseconds elapsed) {
    pumpStep(s, elapsed, AudioOutputDevice::kBufferCount * AudioOutputDevice::kFramesPerBuffer);
}

void runSoundPump(SoundState& sound, std::chrono::nanoseconds elapsed) {
    // A short stretch of synthesis per hold of the lock: between two, whoever waits gets it.
    std::size_t made = pumpStep(*sound.lock(), elapsed, kFramesPerHold);
    while (made > 0) {
        const SoundState::Locked s = sound.lock();
        if (!s->output.active) break;
        made = s->output.refillBuffers(s->generator, kFramesPerHold);
        s->output.logPlayed();
    }
}

void SoundState::startThread(StepWrapper around) {
    if (!around) {
        thread_.start([this](std::chrono::nanoseconds elapsed) { runSoundPump(*this, elapsed); });
        return;
    }
    thread_.start([this, around = std::move(around)](std::chrono::nanoseconds elapsed) {
        around([this, elapsed] { runSoundPump(*this, elapsed); });
    });
}

}  // namespace veltrano
