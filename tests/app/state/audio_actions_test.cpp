// SPDX-License-Identifier: GPL-3.0-or-later
// The needle transport's actions on a trace: two-second seeks that wrap, pause kept across
// seeks, and a scrub that never leaves the trace. "ATTIVA USCITA AUDIO" (and Space) with
// nothing locked locks the field's formula first, or says why it cannot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/jobs/lock_job.h"
#include "app/state/app_state.h"
#include "app/state/audio_actions.h"
#include "app/state/lock_actions.h"

namespace veltrano {
namespace {

struct NeedleOnTrace : ::testing::Test {
    NeedleOnTrace() {
        // 1.5 seconds at 48000 Hz.
        app.sound.lock()->generator.loadTrace(std::vector<float>(72000, 0.1f), 48000);
        app.sound.lock()->generator.tracePosition = 100;
    }
    AppState app;
};

TEST_F(NeedleOnTrace, TwoSecondSeeksWrapAroundTheTraceAndKeepThePause) {
    struct Case {
        const char* name;
        void (*action)(AppState&);
        std::uint64_t position;
        const char* status;
    };
    const Case cases[] = {
        {"back", needleBack, 48100, "Puntina spostata indietro di 2 secondi."},        // 100 - 96000 + 2 * 72000
        {"forward", needleForward, 24100, "Puntina spostata avanti di 2 secondi."},  // 100 + 96000 - 72000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.sound.lock()->generator.tracePosition = 100;
        needlePause(app);
        c.action(app);
        EXPECT_EQ(app.sound.lock()->generator.tracePosition, c.position);
        EXPECT_EQ(app.statusLog, c.status);
        EXPECT_TRUE(app.sound.lock()->generator.paused);
        EXPECT_EQ(app.sound.lock()->generator.cycleCount, 0u);
    }
}

TEST_F(NeedleOnTrace, PauseFreezesTheNeedle) {
    needlePause(app);
    EXPECT_EQ(app.statusLog, "Puntina in pausa (fase congelata).");
    app.sound.lock()->generator.nextSample();
    EXPECT_EQ(app.sound.lock()->generator.tracePosition, 100u);
}

TEST_F(NeedleOnTrace, ScrubStaysInsideTheTrace) {
    struct Case {
        std::int32_t value;
        std::uint64_t position;
    };
    // Typed values (ctrl+click) are not held to the slider's range.
    const Case cases[] = {{0, 0}, {36000, 36000}, {71999, 71999}, {72000, 71999}, {1 << 30, 71999}, {-5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value));
        needleScrub(app, c.value);
        EXPECT_EQ(app.sound.lock()->generator.tracePosition, c.position);
    }
    app.sound.lock()->generator.trace = TraceBuffer();
    app.sound.lock()->generator.tracePosition = 0;
    needleScrub(app, 10);
    EXPECT_EQ(app.sound.lock()->generator.tracePosition, 0u);
}

TEST(NeedleSeek, AnyLoadedSampleRateSaturatesInsteadOfOverflowing) {
    // A file may carry any 64-bit rate; two seconds of it is held at the largest step.
    AppState app;
    app.sound.lock()->generator.loadTrace(std::vector<float>(10, 0.1f), ~std::uint64_t{0});
    app.sound.lock()->generator.tracePosition = 3;
    needleForward(app);
    EXPECT_EQ(app.sound.lock()->generator.tracePosition, 0u);  // 3 + (2^63 - 1) mod 10
    app.sound.lock()->generator.tracePosition = 3;
    needleBack(app);
    EXPECT_EQ(app.sound.lock()->generator.tracePosition, 6u);
}

TEST(StartWithNothingLocked, LocksTheFieldFirstOrSaysWhy) {
    struct Case {
        const char* formula;
        void (*press)(AppState&);
        GeneratorMode after;
        std::string status;
    };
    // The null sound layer opens no device: the output's failure follows the lock's word.
    const Case cases[] = {
        {"432", startAudioOutput, GeneratorMode::Fraction,
         std::string(kDirectLockStatus) + " Errore apertura scheda audio in uscita."},
        {"432", togglePlayback, GeneratorMode::Fraction,
         std::string(kDirectLockStatus) + " Errore apertura scheda audio in uscita."},
        {"432 +", startAudioOutput, GeneratorMode::Idle, lockFormula("432 +").refusal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        AppState app;
        app.sound.lock()->generator.setIdle();
        app.setFormula(c.formula);
        c.press(app);
        EXPECT_EQ(app.statusLog, kLockRunningStatus);
        waitForLock(app);
        ASSERT_TRUE(finishLock(app));
        EXPECT_EQ(app.sound.lock()->generator.mode, c.after);
        EXPECT_EQ(app.statusLog, c.status);
        EXPECT_FALSE(app.jobs.playAfterLock);
        if (c.after == GeneratorMode::Fraction) EXPECT_EQ(app.numeratorText, "432");
    }
    // A recording silenced the generator: it is not ended unasked.
    AppState app;
    app.sound.lock()->input.recording = true;
    startAudioOutput(app);
    EXPECT_EQ(app.statusLog, kPlayWhileRecordingStatus);
    EXPECT_FALSE(app.jobs.lock.busy());
    EXPECT_TRUE(app.sound.lock()->input.recording);
    app.sound.lock()->input.recording = false;
}

}  // namespace
}  // namespace veltrano
