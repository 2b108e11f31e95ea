// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's sound pump runs exactly one branch: capture, playback, or silent stepping.
#include "audio/sound_pump.h"

#include "app/state/app_state.h"

#include <gtest/gtest.h>

#include <memory>

namespace veltrano {
namespace {

// Each case starts a fresh AppState and checks that the phase accumulator and the scope index
// moved by the same count, so one step advances both.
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
    // The table expects one step per unit of visualSpeed, at most 150 even when the speed is set
    // to 100000, and none for a negative speed, an idle or paused generator, active output or a
    // recording.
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
        // Fresh per case, so no phase or scope position carries over from the previous case.
        auto app = std::make_unique<AppState>();
        // One step = one unit of phase.
        app->sound.lock()->generator.lockToFraction(BigInt(1), BigInt(1), 1000000, GeneratorSource::DirectLock);
        // Starting from a reset scope, scopeIndex is expected to equal the step count, which stays
        // far below the 1000 passed here.
        app->sound.lock()->generator.resetScope(1000);
        app->sound.lock()->generator.mode = c.mode;
        app->sound.lock()->generator.paused = c.paused;
        app->sound.lock()->output.active = c.outputActive;
        app->sound.lock()->input.recording = c.recording;
        app->sound.lock()->visualSpeed = c.visualSpeed;

        // One call for a single silent-step period: in the first case that gives 32 steps for a
        // speed of 32.
        runSoundPump(app->sound, kSilentStepPeriod);

        EXPECT_EQ(app->sound.lock()->generator.phaseAccumulator, BigInt(c.expectedSteps));
        EXPECT_EQ(app->sound.lock()->generator.scopeIndex, c.expectedSteps);
        // Cleared before the AppState is destroyed at the end of the iteration, so its teardown
        // finds no recording and no active output.
        app->sound.lock()->input.recording = false;
        app->sound.lock()->output.active = false;
    }
}

}  // namespace
}  // namespace veltrano
