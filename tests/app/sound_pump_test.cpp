// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's sound pump runs exactly one branch: capture, playback, or silent stepping.
#include "app/sound_pump.h"

#include <gtest/gtest.h>

#include <memory>

namespace veltrano {
namespace {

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
        auto app = std::make_unique<AppState>();
        // One step = one unit of phase.
        app->generator.lockToFraction(BigInt(1), BigInt(1), 1000000, GeneratorSource::DirectLock);
        app->generator.resetScope(1000);
        app->generator.mode = c.mode;
        app->generator.paused = c.paused;
        app->output.active = c.outputActive;
        app->input.recording = c.recording;
        app->visualSpeed = c.visualSpeed;

        runSoundPump(*app, kSilentStepPeriod);

        EXPECT_EQ(app->generator.phaseAccumulator, BigInt(c.expectedSteps));
        EXPECT_EQ(app->generator.scopeIndex, c.expectedSteps);
        app->input.recording = false;
        app->output.active = false;
    }
}

}  // namespace
}  // namespace veltrano
