// SPDX-License-Identifier: GPL-3.0-or-later
// The direct lock: success fills the state panel and locks the generator; a formula whose
// log reports an error is refused and changes nothing but the status and the radar table.
#include "app/state/lock_actions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/state/audio_actions.h"
#include "app/jobs/lock_job.h"
#include "app/state/radar_actions.h"
#include "formula/evaluate_formula.h"
#include "support/press_lock.h"

namespace veltrano {
namespace {

struct DirectLock : testing::Test {
    std::unique_ptr<AppState> app = std::make_unique<AppState>();

    void addRadarRow() {
        RadarStep step;
        step.cycle = 1;
        app->radarTable.push_back(step);
    }
};

TEST_F(DirectLock, LocksTheExactFractionAndFillsTheStatePanel) {
    struct Case {
        const char* formula;
        const char* status;
    };
    const Case cases[] = {
        {"432 * Phi / rad2", kDirectLockStatus},
        {"1/0", kDirectLockTriggerStatus},
        {"-5", kDirectLockStatus},
        {"", kDirectLockStatus},  // empty formula: 0/1, accepted
        // Locked exactly all the same, and what is heard is said.
        {"30000", "Attenzione: 30000 Hz supera metà del campionamento (22050 Hz): si sente 14100 Hz."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        app = std::make_unique<AppState>();
        app->setFormula(c.formula);
        app->sampleRateSetting = 44100;
        app->scopeZoom = 500;
        addRadarRow();

        test::pressLock(*app);

        std::string log;
        const BigFraction expected = evaluateFormula(c.formula, log);
        EXPECT_EQ(app->statusLog, c.status);
        EXPECT_EQ(app->numeratorText, expected.num.toString());
        EXPECT_EQ(app->denominatorText, expected.den.toString());
        EXPECT_EQ(app->frequencyText, expected.toDecimalString(80));
        EXPECT_TRUE(app->radarTable.empty());
        const GeneratorState& g = app->sound.lock()->generator;
        EXPECT_EQ(g.mode, GeneratorMode::Fraction);
        EXPECT_EQ(g.source, GeneratorSource::DirectLock);
        EXPECT_EQ(g.numerator, expected.num);
        EXPECT_EQ(g.denominator, expected.den);
        EXPECT_EQ(g.sampleRate, 44100u);
        EXPECT_EQ(g.scopeRing.size(), 500u);
    }
}

// The panel's partials fold too: an octave past half the rate is said with what is heard,
// though the tone itself is within it.
TEST_F(DirectLock, PartialsAboveHalfTheRateAreSaid) {
    app = std::make_unique<AppState>();
    app->setFormula("15000");
    app->sampleRateSetting = 48000;
    app->sound.lock()->generator.gainOctave = 0.5f;
    test::pressLock(*app);
    EXPECT_EQ(app->statusLog, "Attenzione: l'ottava (30000 Hz) supera metà del campionamento (24000 Hz): si sente 18000 Hz.");
    app->sound.lock()->generator.gainOctave = 0.0f;
    test::pressLock(*app);
    EXPECT_EQ(app->statusLog, kDirectLockStatus);
}

TEST_F(DirectLock, TriggerFormulaShowsOneHertz) {
    app->setFormula("1/0");
    test::pressLock(*app);
    EXPECT_EQ(app->numeratorText, "1");
    EXPECT_EQ(app->denominatorText, "1");
    EXPECT_EQ(app->frequencyText, "1.0");
    EXPECT_EQ(app->statusLog, "Aggancio diretto completato (Trigger N:0=N rilevato!).");
}

TEST_F(DirectLock, RefusesAFaultyFormulaAndKeepsGeneratorAndTexts) {
    app->setFormula("432");
    test::pressLock(*app);
    for (int i = 0; i < 100; ++i) app->sound.lock()->generator.nextSample();
    const GeneratorState before = app->sound.lock()->generator;
    const std::string numerator = app->numeratorText;
    const std::string frequency = app->frequencyText;

    const std::pair<const char*, const char*> refusals[] = {
        {"2 +", "Errore nella formula: controlla la sintassi. Errore Sintattico: Token imprevisto ''"},
        {"ln(0)", "Errore nella formula: controlla la sintassi. Logaritmo di argomento non positivo (x <= 0) intercettato."},
        {"1/0 + )", "Errore nella formula: controlla la sintassi. Errore Sintattico: Token imprevisto ')'"},
    };
    for (const auto& [formula, refusal] : refusals) {
        SCOPED_TRACE(formula);
        app->setFormula(formula);
        addRadarRow();
        test::pressLock(*app);
        EXPECT_EQ(app->statusLog, refusal);
        EXPECT_TRUE(app->radarTable.empty());
        EXPECT_EQ(app->numeratorText, numerator);
        EXPECT_EQ(app->frequencyText, frequency);
        EXPECT_EQ(app->sound.lock()->generator.numerator, before.numerator);
        EXPECT_EQ(app->sound.lock()->generator.phaseAccumulator, before.phaseAccumulator);
        EXPECT_EQ(app->sound.lock()->generator.cycleCount, before.cycleCount);
        EXPECT_EQ(app->sound.lock()->generator.scopeRing, before.scopeRing);
    }
}

TEST_F(DirectLock, ZoomBelowTheFloorStillGivesA32SampleRing) {
    app->scopeZoom = 10;
    test::pressLock(*app);
    EXPECT_EQ(app->sound.lock()->generator.scopeRing.size(), 32u);
}

TEST_F(DirectLock, StopsARunningCaptureFirst) {
    app->sound.lock()->input.recording = true;
    app->setFormula("2 +");  // even when the formula is then refused
    test::pressLock(*app);
    EXPECT_FALSE(app->sound.lock()->input.recording);
}

// A lock evaluated on the worker: nothing changes but the status until its result is
// applied, another lock is refused meanwhile, and the result is what the synchronous lock gives.
TEST(LockJob, EvaluatesAwayAndAppliesLikeTheSynchronousLock) {
    struct Case {
        LockKind kind;
        const char* formula;
        void (*onTheFrame)(AppState&);  // the shared step evaluated and applied at once
    };
    const auto direct = [](AppState& a) { applyDirectLock(a, lockFormula(a.formula())); };
    const auto radar = [](AppState& a) { applyRadarLock(a, radarLockCheckedFormula(a.formula(), a.radarCycles)); };
    const Case cases[] = {
        {LockKind::Direct, "432 * Phi / rad2", direct},
        {LockKind::Direct, "2 +", direct},
        {LockKind::Radar, "Pi * 100", radar},
        {LockKind::Radar, "2 +", radar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        auto app = std::make_unique<AppState>();
        auto expected = std::make_unique<AppState>();
        for (AppState* a : {app.get(), expected.get()}) {
            a->setFormula(c.formula);
            a->radarCycles = 30;
        }
        c.onTheFrame(*expected);

        app->jobs.lockTestDelay = std::chrono::milliseconds(100);
        ASSERT_TRUE(startLock(*app, c.kind));
        EXPECT_EQ(app->statusLog, kLockRunningStatus);
        EXPECT_TRUE(lockRunning(*app));
        app->setFormula("432");  // the formula as it stood at the press is the one evaluated
        EXPECT_FALSE(startLock(*app, LockKind::Direct)) << "refused while one runs";
        EXPECT_FALSE(finishLock(*app)) << "not finished yet";
        EXPECT_EQ(app->sound.lock()->generator.mode, GeneratorMode::Idle);
        EXPECT_TRUE(app->frequencyText.empty());

        waitForLock(*app);
        EXPECT_TRUE(finishLock(*app));
        EXPECT_FALSE(lockRunning(*app));
        EXPECT_EQ(app->statusLog, expected->statusLog);
        EXPECT_EQ(app->numeratorText, expected->numeratorText);
        EXPECT_EQ(app->frequencyText, expected->frequencyText);
        EXPECT_EQ(app->radarTable.size(), expected->radarTable.size());
        EXPECT_EQ(app->sound.lock()->generator.mode, expected->sound.lock()->generator.mode);
        EXPECT_EQ(app->sound.lock()->generator.numerator, expected->sound.lock()->generator.numerator);
        EXPECT_FALSE(finishLock(*app)) << "applied once";
    }
}

// A load or a capture made while a lock is worked out is what the user chose last: the
// lock's result, arriving after it, is dropped and says so.
TEST(LockJob, ResultArrivingAfterALoadOrCaptureIsDropped) {
    struct Case {
        const char* name;
        void (*replace)(AppState&);
    };
    const Case cases[] = {
        {"trace loaded", [](AppState& a) { loadSamplesAsTrace(a, std::vector<float>(4800, 0.25f), 48000, 440.0); }},
        {"nothing replaced", [](AppState&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = std::make_unique<AppState>();
        app->setFormula("432");
        app->jobs.lockTestDelay = std::chrono::milliseconds(50);
        ASSERT_TRUE(startLock(*app, LockKind::Direct));
        c.replace(*app);
        const GeneratorMode before = app->sound.lock()->generator.mode;
        waitForLock(*app);
        ASSERT_TRUE(finishLock(*app));
        if (before == GeneratorMode::Trace) {
            EXPECT_EQ(app->statusLog, kLockSupersededStatus);
            EXPECT_EQ(app->sound.lock()->generator.mode, GeneratorMode::Trace);
            EXPECT_EQ(app->sound.lock()->generator.trace.size(), 4800u);
        } else {
            EXPECT_EQ(app->statusLog, kDirectLockStatus);
            EXPECT_EQ(app->sound.lock()->generator.mode, GeneratorMode::Fraction);
        }
    }
}

// A state destroyed while its worker still evaluates waits for it instead of leaving it
// with freed inputs.
TEST(LockJob, StateGoingAwayJoinsARunningWorker) {
    auto app = std::make_unique<AppState>();
    app->jobs.lockTestDelay = std::chrono::milliseconds(50);
    ASSERT_TRUE(startLock(*app, LockKind::Radar));
    app.reset();
}

}  // namespace
}  // namespace veltrano
