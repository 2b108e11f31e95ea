// SPDX-License-Identifier: GPL-3.0-or-later
// The sound thread's pump runs exactly one branch: capture, playback, or silent stepping.
#include "audio/sound_pump.h"

#include <gtest/gtest.h>

#include <memory>

namespace veltrano {
namespace {

// Each case runs one pump pass and checks how far the generator moved. Only an unpaused Fraction
// generator with no active output and no recording advances, and it moves by the clamped visual
// speed.
TEST(SoundPump, StepsSilentlyOnlyWhenNothingElseOwnsTheGenerator) {
    struct Case {
        const char* what;
        GeneratorMode mode;
        bool paused;
        bool outputActive;
        bool recording;
        std::int32_t visualSpeed;
        std::uint64_t expectedSteps;
    };
    // The speed column shows the clamping: 1 and 32 steps pass through unchanged, 100000 becomes
    // 150, and -5 becomes 0.
    const Case cases[] = {
        {"silent stepping", GeneratorMode::Fraction, false, false, false, 32, 32},
        {"slowest", GeneratorMode::Fraction, false, false, false, 1, 1},
        {"speed set past the slider", GeneratorMode::Fraction, false, false, false, 100000, 150},
        {"negative speed", GeneratorMode::Fraction, false, false, false, -5, 0},
        {"idle", GeneratorMode::Idle, false, false, false, 32, 0},
        {"paused", GeneratorMode::Fraction, true, false, false, 32, 0},
        {"output owns the generator", GeneratorMode::Fraction, false, true, false, 32, 0},
        {"recording, output active too", GeneratorMode::Fraction, false, true, true, 32, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto sound = std::make_unique<SoundState>();
        const SoundState::Locked s = sound->lock();
        // One step = one unit of phase.
        s->generator.lockToFraction(BigInt(1), BigInt(1), 1000000, GeneratorSource::DirectLock);
        // The checks below expect scopeIndex to equal the number of steps, so they rely on this
        // reset to start the count from zero.
        s->generator.resetScope(1000);
        s->generator.mode = c.mode;
        s->generator.paused = c.paused;
        s->output.active = c.outputActive;
        s->input.recording = c.recording;
        s->visualSpeed = c.visualSpeed;

        runSoundPump(*s, kSilentStepPeriod);

        // Phase and scope index must agree. A branch that does not step leaves both at zero, and
        // silent stepping at speed 32 leaves both at 32.
        EXPECT_EQ(s->generator.phaseAccumulator, BigInt(c.expectedSteps));
        EXPECT_EQ(s->generator.scopeIndex, c.expectedSteps);
        // No device was opened: the flags go back before the state closes its devices.
        s->input.recording = false;
        s->output.active = false;
    }
}

}  // namespace
}  // namespace veltrano
