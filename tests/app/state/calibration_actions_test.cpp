// SPDX-License-Identifier: GPL-3.0-or-later
// "CALIBRA SCHEDA" and "Correggi clock" as actions: through SDL's file-backed driver the
// tone plays and the input records at once, the returning tone is read in ppm and kept for
// the devices; a second press cancels; the correction follows the kept figure of the
// current output only while the box is ticked.
#include "app/state/calibration_actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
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
    // A countdown while it records.
    EXPECT_EQ(calibrationSummary(app, t0), std::string(kCalibrationRunningText) + " ancora 3 s");
    EXPECT_EQ(calibrationSummary(app, t0 + std::chrono::milliseconds(1600)),
              std::string(kCalibrationRunningText) + " ancora 1 s");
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
    // The played frequency has the digits the figure's ± 1 ppm allows (± 0.00044 Hz at 432 Hz).
    const Case cases[] = {
        {"ticked", true, "", true, "Suonata dalla scheda: 432.00000 Hz ± 0.00044 (clock corretto con l'uscita +50.0 ppm ± 1.0)"},
        {"unticked", false, "", false, "Suonata dalla scheda: 432.02160 Hz ± 0.00044 (clock +50.0 ppm ± 1.0)"},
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

// Which figure "Correggi clock" applies, and the ones it refuses: only the output against the
// system clock, within ±1000 ppm and ± 10 ppm; the box's tooltip says why not.
TEST(ClockCorrection, ChoosesTheOutputFigureAndRefusesImplausibleOnes) {
    struct Case {
        const char* what;
        std::optional<CardClockRecord> record;
        bool usable;
        const char* why;  // the start of the reason when not usable
        const char* played;  // cardFrequencyText of a locked 432, corrected when usable
    };
    const auto record = [](double outputPpm, double outputUncertainty) {
        return CardClockRecord{"", "", 50.0, 0.1, outputPpm, outputUncertainty, 10.0, "2026-12-14 04:50"};
    };
    const Case cases[] = {
        {"no calibration", std::nullopt, false, "Nessuna calibrazione per questi dispositivi", ""},
        {"output not measured", record(0.0, -1.0), false, "La calibrazione di questi dispositivi non ha misurato", ""},
        // The input/output figure (+50 ppm) is never the one applied.
        {"plausible", record(-12.0, 4.0), true, "",
         "Suonata dalla scheda: 432.0000 Hz ± 0.0018 (clock corretto con l'uscita -12.0 ppm ± 4.0)"},
        {"at the limits", record(1000.0, 10.0), true, "",
         "Suonata dalla scheda: 432.0000 Hz ± 0.0044 (clock corretto con l'uscita +1000.0 ppm ± 10.0)"},
        {"a busy emulated card", record(-18461.1, 179.4), false, "La cifra dell'uscita (-18461.1 ppm ± 179.4) non è plausibile: oltre ±1000 ppm",
         "Suonata dalla scheda: non stimata (uscita -18461.1 ppm ± 179.4, non plausibile)"},
        {"just past 1000 ppm", record(-1000.5, 1.0), false, "La cifra dell'uscita (-1000.5 ppm ± 1.0) non è plausibile: oltre ±1000 ppm",
         "Suonata dalla scheda: non stimata (uscita -1000.5 ppm ± 1.0, non plausibile)"},
        {"too uncertain", record(20.0, 10.5), false, "La cifra dell'uscita (+20.0 ppm ± 10.5) non è plausibile: incertezza oltre 10 ppm",
         "Suonata dalla scheda: non stimata (uscita +20.0 ppm ± 10.5, non plausibile)"},
        {"not a number", record(std::nan(""), 1.0), false, "La cifra dell'uscita", "Suonata dalla scheda: non stimata"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppState app;
        if (c.record) app.cardClocks = {*c.record};
        lock432(app);
        app.clockCorrection = true;
        applyClockCorrection(app);
        const ClockCorrectionChoice choice = clockCorrectionChoice(app);
        EXPECT_EQ(choice.usable, c.usable);
        EXPECT_EQ(choice.why.rfind(c.why, 0), 0u) << choice.why;
        EXPECT_EQ(choice.why.empty(), c.usable);
        if (c.usable) EXPECT_EQ(choice.ppm, c.record->outputPpm);
        EXPECT_EQ(app.sound.lock()->generator.clockCorrected(), c.usable);
        const std::string played = cardFrequencyText(app);
        EXPECT_EQ(played.substr(0, std::strlen(c.played)), c.played);
        EXPECT_EQ(played.empty(), c.played[0] == '\0');
    }
}

// Each figure of a run is judged where it is shown, and the output's says it is the applied one.
TEST(ClockCorrection, SummaryJudgesEachFigure) {
    AppState app;
    app.cardClocks = {{"", "", 50.0, 0.1, -18461.1, 179.4, 10.0, "2026-12-14 04:50"}};
    EXPECT_EQ(calibrationSummary(app),
              "Scheda: ingresso/uscita +50.0 ppm ± 0.1 (10 s) · plausibile, 2026-12-14 04:50 UTC\n"
              "Uscita: -18461.1 ppm ± 179.4 rispetto all'orologio di sistema · non plausibile (oltre ±1000 ppm): "
              "mai applicata");
    app.cardClocks[0].outputPpm = 12.3;
    app.cardClocks[0].outputUncertainty = 4.0;
    EXPECT_EQ(calibrationSummary(app),
              "Scheda: ingresso/uscita +50.0 ppm ± 0.1 (10 s) · plausibile, 2026-12-14 04:50 UTC\n"
              "Uscita: +12.3 ppm ± 4.0 rispetto all'orologio di sistema · plausibile: la cifra che \"Correggi clock\" "
              "applica");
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
