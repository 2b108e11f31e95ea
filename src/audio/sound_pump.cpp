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

// The sound thread makes this many frames, or takes one input buffer, per hold of the lock,
// then takes it again: whoever waits gets it in between.
constexpr std::size_t kFramesPerHold = 32;

struct StepMade {
    std::size_t frames = 0;  // playback frames made
    bool moreInput = false;  // another filled input buffer waits
    int silentLeft = 0;      // silent steps still to take
};

bool stepsSilently(const SoundShared& s) {
    return !s.output.active && !s.input.recording && s.generator.mode != GeneratorMode::Idle && !s.generator.paused;
}

// At most `most` of `steps` silent steps; the number left.
int stepSilently(GeneratorState& g, int steps, int most) {
    const int now = std::min(steps, most);
    for (int i = 0; i < now; ++i) g.nextSample();
    return steps - now;
}

// The step with at most `frames` playback frames made or silent steps taken, and
// `inputBuffers` input buffers taken.
StepMade pumpStep(SoundShared& s, std::chrono::nanoseconds elapsed, std::size_t frames, std::size_t inputBuffers) {
    GeneratorState& g = s.generator;
    StepMade made;
    s.output.finishClosing();
    if ((s.input.recording || s.input.listening) && s.input.handle != nullptr) {
        made.moreInput = s.input.drainBuffers(g, inputBuffers);
    }
    // A capture alone has closed the output; a calibration plays and records at once.
    if (s.output.active) {
        made.frames = s.output.refillBuffers(g, frames);
        s.output.logPlayed();
    } else if (stepsSilently(s)) {
        made.silentLeft = stepSilently(g, silentSteps(s, elapsed), static_cast<int>(frames));
    }
    return made;
}

}  // namespace

void runSoundPump(SoundShared& s, std::chrono::nanoseconds elapsed) {
    pumpStep(s, elapsed, AudioOutputDevice::kBufferCount * AudioOutputDevice::kFramesPerBuffer,
             AudioInputDevice::kBufferCount);
}

void runSoundPump(SoundState& sound, std::chrono::nanoseconds elapsed) {
    // A short stretch of synthesis per hold of the lock: between two, whoever waits gets it.
    const StepMade first = pumpStep(*sound.lock(), elapsed, kFramesPerHold, 1);
    for (bool more = first.moreInput; more;) {
        const SoundState::Locked s = sound.lock();
        more = (s->input.recording || s->input.listening) && s->input.drainBuffers(s->generator, 1);
    }
    for (int left = first.silentLeft; left > 0;) {
        const SoundState::Locked s = sound.lock();
        left = stepsSilently(*s) ? stepSilently(s->generator, left, static_cast<int>(kFramesPerHold)) : 0;
    }
    std::size_t made = first.frames;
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
