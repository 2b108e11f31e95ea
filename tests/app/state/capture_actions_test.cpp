// SPDX-License-Identifier: GPL-3.0-or-later
// The lock and file actions meet a running capture, through SDL's file-backed driver:
// the radar lock and loading end it first, saving leaves it running. Short chains of actions
// (a recording, a load, a lock, a device change, a sequence) leave no panel line of the
// state they replaced.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/state/audio_actions.h"
#include "app/state/audio_file_actions.h"
#include "app/state/calibration_actions.h"
#include "app/state/device_actions.h"
#include "app/state/persist_actions.h"
#include "app/state/radar_actions.h"
#include "app/state/sequence_actions.h"
#include "app/state/view_actions.h"
#include "audiofile/sndfile_util.h"
#include "support/disk_sound.h"
#include "support/press_lock.h"

namespace veltrano {
namespace {

class RadarLockWhileCapturing : public test::DiskSound {};

TEST_F(RadarLockWhileCapturing, ClosesTheCaptureFirst) {
    writePcm(inFile, std::vector<std::int16_t>(48000, 0));
    AppState app;
    app.setFormula("432");
    startCapture(app);
    ASSERT_TRUE(app.sound.lock()->input.recording);
    test::pressLock(app, LockKind::Radar);
    EXPECT_FALSE(app.sound.lock()->input.recording);
    EXPECT_EQ(app.sound.lock()->input.handle, nullptr);
    EXPECT_EQ(app.sound.lock()->generator.source, GeneratorSource::RadarLock);
}

// A capture runs through SDL's file-backed driver: loading stops it, saving leaves it.
class PersistWithCaptureTest : public test::DiskSound {};

TEST_F(PersistWithCaptureTest, LoadStopsACaptureAndSaveDoesNot) {
    writePcm(inFile, std::vector<std::int16_t>(48000, 1000));
    AppState app;
    ASSERT_TRUE(app.sound.lock()->input.open(48000));
    app.sound.lock()->generator.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    const std::string path = dir + "/cattura.onto";
    saveOntoAction(app, [&path] { return std::optional<std::string>(path); });
    EXPECT_EQ(app.statusLog, "File .onto salvato: " + path);
    EXPECT_TRUE(app.sound.lock()->input.recording);

    loadOntoAction(app, [] { return std::optional<std::string>(); });  // even when cancelled
    EXPECT_FALSE(app.sound.lock()->input.recording);
    EXPECT_EQ(app.sound.lock()->input.handle, nullptr);
}

// Every line on the panel belongs to one state and goes with it. Each chain runs on one
// second of a 440 Hz tone (as a file, as the input, as a sequence's line) and ends with the
// lines that must be gone ("") or must read as given (their start).
class PanelLinesTest : public test::DiskSound {
protected:
    enum class Step { LoadAudio, Record, InputReadAsMi2, Lock432, FailedCalibration, OtherDevice, LoadSequence, ToneSpectrum };

    std::string wav, sequence;

    void SetUp() override {
        test::DiskSound::SetUp();
        std::vector<std::int16_t> tone(48000);
        for (std::size_t i = 0; i < tone.size(); ++i) {
            tone[i] = static_cast<std::int16_t>(12000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / 48000.0));
        }
        writePcm(inFile, tone);
        wav = dir + "/tono.wav";
        ASSERT_TRUE(test::writeWav16Bytes(wav, 48000, 1, tone));
        sequence = dir + "/breve.sequenza";
        std::ofstream(sequence) << "0  440  ottava=0.3\n1  fine\n";
    }

    static PathChooser returns(const std::string& path) {
        return [path] { return std::optional<std::string>(path); };
    }

    void run(AppState& app, Step step) {
        switch (step) {
            case Step::LoadAudio:
                loadAudioAction(app, returns(wav));
                settleJobs(app);
                break;
            case Step::Record:
                startCapture(app);
                ASSERT_TRUE(app.sound.lock()->input.recording) << app.statusLog;
                break;
            case Step::InputReadAsMi2:
                // The strobe names the note of what the input last read: Mi2 here.
                app.scopeView = ScopeView::Strobe;
                app.views.inputHz = 82.41;
                updateLiveViews(app, std::chrono::steady_clock::now());
                ASSERT_EQ(app.views.strobeReference.rfind("Mi2", 0), 0u) << app.views.strobeReference;
                break;
            case Step::Lock432:
                app.setFormula("432");
                test::pressLock(app);
                updateLiveViews(app, std::chrono::steady_clock::now());
                break;
            case Step::FailedCalibration:
                app.calibrationText = kNoReturnToneMessage;  // what a run with no tone back leaves
                break;
            case Step::OtherDevice:
                chooseOutputDevice(app, "Altra scheda");
                break;
            case Step::LoadSequence:
                loadSequenceAction(app, returns(sequence));
                settleJobs(app);
                updateLiveViews(app, std::chrono::steady_clock::now());
                break;
            case Step::ToneSpectrum:
                app.scopeView = ScopeView::Spectrum;
                updateLiveViews(app, std::chrono::steady_clock::now());
                app.views.spectrumJob.wait();
                finishViewJobs(app);
                ASSERT_TRUE(app.views.spectrum.has_value());
                break;
        }
    }
};

TEST_F(PanelLinesTest, ChainsOfActionsLeaveNoLineOfWhatTheyReplaced) {
    using S = Step;
    struct Lines {
        const char* frequency;    // nullptr: not checked; "": gone; kFine: the fine figure; else how it starts
        const char* numerator;
        const char* fine;
        const char* rough;
        const char* calibration;
        const char* strobe;
        bool spectrum;            // a spectrum on show
        bool sequence;            // the sequence lines
    };
    struct Case {
        const char* chain;
        std::vector<Step> steps;
        Lines lines;
    };
    static constexpr const char* kFine = "=fine";
    const Case cases[] = {
        {"a new recording drops the last trace's bin and samples", {S::LoadAudio, S::Record},
         {"", "", "", "", "", "", false, false}},
        {"a load: the fine figure first, nothing rough left", {S::LoadAudio},
         {kFine, "TRACCIA REALE (48000 campioni)", "Stima fine: 4", "", nullptr, nullptr, false, false}},
        {"a lock after a load", {S::LoadAudio, S::Lock432}, {"432.0", "432", "", "", nullptr, nullptr, false, false}},
        {"the strobe's note goes with the recording at a lock", {S::Record, S::InputReadAsMi2, S::Lock432},
         {"432.0", nullptr, nullptr, nullptr, nullptr, "tono bloccato", false, false}},
        {"the strobe's note goes with the recording at a sequence", {S::Record, S::InputReadAsMi2, S::LoadSequence},
         {"440.0", nullptr, nullptr, nullptr, nullptr, "", false, true}},
        {"a failed calibration's line goes at a load", {S::Lock432, S::FailedCalibration, S::LoadAudio},
         {kFine, nullptr, nullptr, nullptr, "", nullptr, false, false}},
        {"... at a device change", {S::Lock432, S::FailedCalibration, S::OtherDevice},
         {"432.0", nullptr, nullptr, nullptr, "", nullptr, false, false}},
        {"... at a sequence", {S::Lock432, S::FailedCalibration, S::LoadSequence},
         {"440.0", nullptr, "", "", "", nullptr, false, true}},
        {"the tone's spectrum goes at a load", {S::Lock432, S::ToneSpectrum, S::LoadAudio},
         {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, false}},
        {"a sequence's lines go at a lock", {S::LoadSequence, S::Lock432},
         {"432.0", "432", "", "", nullptr, nullptr, false, false}},
        {"a recording leaves no sequence", {S::LoadSequence, S::Record}, {"", "", "", "", nullptr, nullptr, false, false}},
    };
    const auto expectLine = [](const char* name, const std::string& shown, const char* expected) {
        if (expected == nullptr) return;
        SCOPED_TRACE(name);
        if (expected[0] == '\0') {
            EXPECT_EQ(shown, "");
        } else {
            EXPECT_EQ(shown.rfind(expected, 0), 0u) << shown;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain);
        AppState app;
        for (const Step step : c.steps) {
            run(app, step);
            if (HasFatalFailure()) return;
        }
        if (c.lines.frequency == kFine) {
            // The figure the fine line has, with its ±, first.
            ASSERT_FALSE(app.fineFrequencyText.empty());
            EXPECT_EQ(app.frequencyText.rfind(app.fineFrequencyText + " \u00b1 ", 0), 0u) << app.frequencyText;
        } else {
            expectLine("frequenza", app.frequencyText, c.lines.frequency);
        }
        expectLine("numeratore", app.numeratorText, c.lines.numerator);
        expectLine("stima fine", app.fineEstimateText, c.lines.fine);
        expectLine("stima grezza", app.roughEstimateText, c.lines.rough);
        expectLine("calibrazione", calibrationSummary(app), c.lines.calibration);
        expectLine("strobo", app.views.strobeReference, c.lines.strobe);
        EXPECT_EQ(app.views.spectrum.has_value(), c.lines.spectrum);
        EXPECT_EQ(app.shownSequence.has_value(), c.lines.sequence);
        endCapture(app);
        settleJobs(app);
    }
}

}  // namespace
}  // namespace veltrano
