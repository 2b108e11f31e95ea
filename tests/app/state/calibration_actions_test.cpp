// SPDX-License-Identifier: GPL-3.0-or-later
// "CALIBRA SCHEDA" and "Correggi clock" as actions: through SDL's file-backed driver the
// tone plays and the input records at once, the returning tone is read in ppm and kept for
// the devices; a second press cancels; the correction follows the kept figure of the
// current output only while the box is ticked.
#include "app/state/calibration_actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/state/audio_actions.h"
#include "app/state/lock_actions.h"
#include "bigmath/big_int_printer.h"
#include "support/disk_sound.h"
#include "support/press_lock.h"

namespace veltrano {
namespace {

using Clock = std::chrono::steady_clock;

void lock432(AppState& app) {
    app.setFormula("432");
    test::pressLock(app);
    ASSERT_EQ(app.sound.lock()->generator.mode, GeneratorMode::Fraction);
}

class CalibrationRunTest : public test::DiskSound {
protected:
    // `seconds` of 432 x (1 + ppm x 10^-6) Hz at 48000 Hz in the input file.
    void inputTone(double ppm, double seconds) {
        std::vector<std::int16_t> pcm(static_cast<std::size_t>(seconds * 48000));
        for (std::size_t i = 0; i < pcm.size(); ++i) {
            pcm[i] = static_cast<std::int16_t>(
                std::lround(20000.0 * std::sin(6.283185307179586 * 432.0 * (1.0 + ppm * 1e-6) * static_cast<double>(i) / 48000.0)));
        }
        writePcm(inFile, pcm);
    }
};

TEST_F(CalibrationRunTest, ReadsTheReturningToneAndKeepsItForTheDevices) {
    inputTone(50.0, 8.0);
    AppState app;
    lock432(app);
    app.calibrationSeconds = 2;
    const Clock::time_point t0 = Clock::now();
    pressCalibrate(app, t0);
    ASSERT_TRUE(calibrationRunning(app)) << app.calibrationText;
    EXPECT_EQ(calibrationSummary(app), kCalibrationRunningText);
    {
        const SoundState::Locked s = app.sound.lock();
        EXPECT_TRUE(s->output.active);
        EXPECT_TRUE(s->input.recording);
    }
    // The driver runs faster than real time here: the run's time is given, its samples wait.
    const std::uint64_t wanted = static_cast<std::uint64_t>((2.0 + kCalibrationSkipSeconds) * 48000);
    ASSERT_TRUE(runUntil([&] { return app.sound.lock()->input.captured.size() >= wanted; },
                         [&] { runSoundPump(app.sound, std::chrono::milliseconds(1)); }));
    tickCalibration(app, t0 + std::chrono::seconds(1));
    EXPECT_TRUE(app.sound.lock()->input.recording) << "ended before its time";
    tickCalibration(app, t0 + std::chrono::seconds(3));
    EXPECT_FALSE(app.sound.lock()->input.recording);
    EXPECT_FALSE(app.sound.lock()->output.active) << "the output it opened stays open";
    app.jobs.calibrate.wait();
    tickCalibration(app, t0 + std::chrono::seconds(3));
    EXPECT_FALSE(calibrationRunning(app));
    ASSERT_EQ(app.cardClocks.size(), 1u) << app.calibrationText;
    const CardClockRecord& kept = app.cardClocks[0];
    EXPECT_NEAR(kept.ratioPpm, 50.0, 2.0);
    EXPECT_LT(kept.ratioUncertainty, 2.0);
    EXPECT_EQ(kept.seconds, 2.0);
    EXPECT_TRUE(kept.outputMeasured());
    EXPECT_EQ(kept.outputDevice, "");
    EXPECT_EQ(app.calibrationText.rfind("Scheda: ingresso/uscita +", 0), 0u) << app.calibrationText;
    EXPECT_NE(app.calibrationText.find("\nUscita: "), std::string::npos) << app.calibrationText;
    // Shown for that output only.
    app.calibrationText.clear();
    EXPECT_EQ(calibrationSummary(app).rfind("Scheda: ingresso/uscita +", 0), 0u);
    app.outputDeviceName = "Altra scheda";
    EXPECT_EQ(calibrationSummary(app), "");
}

TEST_F(CalibrationRunTest, SecondPressCancelsAndLeavesTheDevicesAsTheyWere) {
    inputTone(0.0, 4.0);
    AppState app;
    lock432(app);
    pressCalibrate(app);
    ASSERT_TRUE(calibrationRunning(app));
    pressCalibrate(app);
    EXPECT_FALSE(calibrationRunning(app));
    EXPECT_EQ(app.calibrationText, kCalibrationCancelledText);
    const SoundState::Locked s = app.sound.lock();
    EXPECT_FALSE(s->input.recording);
    EXPECT_FALSE(s->output.active);
    EXPECT_FALSE(s->output.loggingPlayed);
    EXPECT_TRUE(app.cardClocks.empty());
}

TEST_F(CalibrationRunTest, StopsCancelAndAnOutputThatWasOpenStaysOpen) {
    inputTone(0.0, 4.0);
    AppState app;
    lock432(app);
    startAudioOutput(app);
    pressCalibrate(app);
    ASSERT_TRUE(calibrationRunning(app));
    cancelCalibration(app);
    EXPECT_TRUE(app.sound.lock()->output.active) << "a calibration closes only what it opened";
    // Whatever else ends a recording ends the calibration, and none loads its samples.
    const struct {
        const char* what;
        void (*action)(AppState&);
    } enders[] = {{"STOP AUDIO", stopAudioOutput}, {"STOP [ ]", needleStop},
                  {"STOP REC & CATTURA", stopCaptureAndLoad}, {"a lock", [](AppState& a) { test::pressLock(a); }}};
    for (const auto& e : enders) {
        SCOPED_TRACE(e.what);
        pressCalibrate(app);
        ASSERT_TRUE(calibrationRunning(app)) << app.calibrationText;
        e.action(app);
        EXPECT_FALSE(calibrationRunning(app));
        EXPECT_FALSE(app.sound.lock()->input.recording);
        EXPECT_EQ(app.sound.lock()->generator.mode, GeneratorMode::Fraction);
        needlePlay(app);
    }
}

TEST(CalibrationRefusal, NeedsALockedToneAndNoCapture) {
    AppState app;
    pressCalibrate(app);
    EXPECT_FALSE(calibrationRunning(app));
    EXPECT_EQ(app.calibrationText, kCalibrationNeedsToneText);
}

TEST(ClockCorrection, FollowsTheKeptFigureOfTheCurrentOutput) {
    struct Case {
        const char* what;
        bool ticked;
        const char* outputDevice;
        bool corrected;
        const char* played;
    };
    const Case cases[] = {
        {"ticked", true, "", true, "Suonata dalla scheda: 432.000000 Hz (clock corretto)"},
        {"unticked", false, "", false, "Suonata dalla scheda: 432.021600 Hz (clock +50.0 ppm ± 1.0)"},
        {"another output", true, "USB", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppState app;
        app.cardClocks = {{"", "", 3.0, 0.1, 50.0, 1.0, 10.0, "2026-12-14 04:50"}};
        lock432(app);
        app.clockCorrection = c.ticked;
        app.outputDeviceName = c.outputDevice;
        applyClockCorrection(app);
        {
            const SoundState::Locked s = app.sound.lock();
            EXPECT_EQ(s->generator.clockCorrected(), c.corrected);
            // 432 / 1 at 48000 x (10^9 + 50 000) / 10^9 = 48000 x 20001 / 20000.
            EXPECT_EQ(s->generator.phaseModulus(), BigInt(c.corrected ? 48000 * 20001 : 48000));
        }
        EXPECT_EQ(cardFrequencyText(app), c.played);
    }
}

TEST(ClockCorrection, KeptFigureBecomesAnExactFraction) {
    struct Case {
        double ppm;
        std::int64_t num;
        std::int64_t den;
    };
    const Case cases[] = {
        {50.0, 20001, 20000},
        {-12.3456, 499993827, 500000000},  // to a thousandth of a ppm, reduced
        {0.0, 1, 1},
        {1e9, 11, 10},  // no card is a tenth off: held there, the rate stays positive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ppm);
        BigInt num;
        BigInt den;
        clockRatioFromPpm(c.ppm, num, den);
        EXPECT_EQ(num, BigInt(c.num));
        EXPECT_EQ(den, BigInt(c.den));
    }
}

}  // namespace
}  // namespace veltrano
