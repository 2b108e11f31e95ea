// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing the sound devices through SDL's own audio code: listing and opening by name on
// the dummy and file-backed drivers, kept devices that are gone, and moving a running output
// or capture to another device without losing or repeating a sample.
#include "app/state/device_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/state/app_state.h"
#include "app/state/audio_actions.h"
#include "audio/sound_layer.h"
#include "audio/sound_pump.h"
#include "support/disk_sound.h"
#include "support/locked_tone.h"

namespace veltrano {
namespace {

using test::DiskSound;

class SoundDeviceTest : public DiskSound {
protected:
    void SetUp() override {
        DiskSound::SetUp();
        // The file-backed capture device opens only on a file that is there.
        writePcm(inFile, std::vector<std::int16_t>(48000, 0));
    }
    static void restartWith(const char* driver) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        useDriver(driver);
    }
    static std::string firstListed(SoundDirection direction) {
        const std::vector<std::string> names = soundDeviceNames(direction);
        return names.empty() ? std::string() : names.front();
    }
};

TEST_F(SoundDeviceTest, DriversListTheirDevicesAndOpenThemByName) {
    for (const char* driver : {"dummy", "disk"}) {
        SCOPED_TRACE(driver);
        restartWith(driver);
        const std::string output = firstListed(SoundDirection::Playback);
        const std::string input = firstListed(SoundDirection::Capture);
        ASSERT_FALSE(output.empty());
        ASSERT_FALSE(input.empty());

        AudioOutputDevice playback;
        EXPECT_TRUE(playback.open(48000, output));
        playback.close();
        AudioInputDevice capture;
        EXPECT_TRUE(capture.open(48000, input));
        EXPECT_TRUE(capture.recording);
        capture.close();

        // The list the combos show comes from the same place.
        AppState app;
        refreshSoundDevices(app);
        EXPECT_EQ(app.outputDeviceList, soundDeviceNames(SoundDirection::Playback));
        EXPECT_EQ(app.inputDeviceList, soundDeviceNames(SoundDirection::Capture));
    }
    // The dummy driver refuses a name it does not know (the file-backed one takes any name
    // as a file to write).
    restartWith("dummy");
    AudioOutputDevice playback;
    EXPECT_FALSE(playback.open(48000, "Scheda inventata"));
    EXPECT_EQ(playback.handle, nullptr);
    AudioInputDevice capture;
    EXPECT_FALSE(capture.open(48000, "Microfono inventato"));
    EXPECT_FALSE(capture.recording);
}

TEST_F(SoundDeviceTest, KeptDevicesThatAreGoneGiveWayToTheSystemDefault) {
    const std::string output = firstListed(SoundDirection::Playback);
    const std::string input = firstListed(SoundDirection::Capture);
    const std::string outputGone = "Dispositivo uscita \"Scheda USB\" non trovato: uso il predefinito di sistema.";
    const std::string inputGone = "Dispositivo ingresso \"Microfono USB\" non trovato: uso il predefinito di sistema.";
    struct Case {
        std::string keptOutput, keptInput;
        std::string output, input;  // afterwards
        std::string status;
    };
    const Case cases[] = {
        {"", "", "", "", kStartupStatus},
        {output, input, output, input, kStartupStatus},
        {"Scheda USB", input, "", input, outputGone},
        {output, "Microfono USB", output, "", inputGone},
        {"Scheda USB", "Microfono USB", "", "", outputGone + " " + inputGone},
        // A capture device's name is not an output device's.
        {input, "", "", "", "Dispositivo uscita \"" + input + "\" non trovato: uso il predefinito di sistema."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kept \"" + c.keptOutput + "\" / \"" + c.keptInput + "\"");
        AppState app;
        app.outputDeviceName = c.keptOutput;
        app.inputDeviceName = c.keptInput;
        checkKeptDevices(app);
        EXPECT_EQ(app.outputDeviceName, c.output);
        EXPECT_EQ(app.inputDeviceName, c.input);
        EXPECT_EQ(app.statusLog, c.status);
        // The output then opens where the name says.
        app.sound.lock()->generator.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
        startAudioOutput(app);
        EXPECT_EQ(app.statusLog, "Uscita audio DAC stereo attiva.");
    }
}

TEST_F(SoundDeviceTest, ADeviceThatDoesNotOpenLeavesTheSoundAndTheChoiceAsTheyWere) {
    restartWith("dummy");
    AppState app;
    app.sound.lock()->generator.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    startAudioOutput(app);
    const SoundHandle* playing = app.sound.lock()->output.handle;
    ASSERT_NE(playing, nullptr);
    chooseOutputDevice(app, "Scheda inventata");
    EXPECT_EQ(app.statusLog,
              "Impossibile aprire il dispositivo uscita \"Scheda inventata\": l'uscita resta su Predefinito di sistema.");
    EXPECT_EQ(app.outputDeviceName, "");
    EXPECT_EQ(app.sound.lock()->output.handle, playing);
    EXPECT_TRUE(app.sound.lock()->output.active);

    startCapture(app);
    const SoundHandle* recording = app.sound.lock()->input.handle;
    ASSERT_NE(recording, nullptr);
    const std::string input = firstListed(SoundDirection::Capture);
    app.inputDeviceName = input;
    chooseInputDevice(app, "Microfono inventato");
    EXPECT_EQ(app.statusLog, "Impossibile aprire il dispositivo ingresso \"Microfono inventato\": la cattura resta su \"" +
                                 input + "\".");
    EXPECT_EQ(app.inputDeviceName, input);
    EXPECT_EQ(app.sound.lock()->input.handle, recording);
    EXPECT_TRUE(app.sound.lock()->input.recording);

    // Stopped, a choice only names the device the next start opens.
    stopCaptureAndLoad(app);
    settleJobs(app);
    chooseInputDevice(app, "Microfono inventato");
    EXPECT_EQ(app.statusLog, "Dispositivo ingresso: \"Microfono inventato\".");
    startCapture(app);
    EXPECT_EQ(app.statusLog, "Impossibile accedere al dispositivo di ingresso audio.");
}

bool allPlayed(AudioOutputDevice& output) {
    soundPoll(output.handle);
    return std::all_of(output.headers.begin(), output.headers.end(), [](const SoundBufferHeader& h) { return h.done; });
}

// The disk driver writes whole periods of 1024 stereo frames.
constexpr std::size_t kPeriod = 2 * 1024;

// [first, last) of the periods of `pcm` that hold any sound.
std::pair<std::size_t, std::size_t> soundingPeriods(const std::vector<std::int16_t>& pcm) {
    auto sounding = [&](std::size_t p) {
        return std::any_of(pcm.begin() + static_cast<std::ptrdiff_t>(p * kPeriod),
                           pcm.begin() + static_cast<std::ptrdiff_t>(std::min(pcm.size(), (p + 1) * kPeriod)),
                           [](std::int16_t v) { return v != 0; });
    };
    const std::size_t periods = (pcm.size() + kPeriod - 1) / kPeriod;
    std::size_t first = 0;
    while (first < periods && !sounding(first)) ++first;
    std::size_t last = periods;
    while (last > first && !sounding(last - 1)) --last;
    return {first * kPeriod, std::min(pcm.size(), last * kPeriod)};
}

TEST_F(SoundDeviceTest, SwitchingTheOutputWhilePlayingGoesOnAtTheSameSample) {
    constexpr std::size_t kFade = 240;  // 5 ms at 48000 Hz, in frames
    for (const bool fades : {false, true}) {
        SCOPED_TRACE(fades ? "with fades" : "without fades");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_DISKAUDIOFILE", outFile.c_str(), 1);
        // Slow periods leave the test's 1 ms pump a wide margin before the queue runs dry.
        setDelay(20);
        const std::string device = firstListed(SoundDirection::Playback);
        AppState app;
        // The start's fade-in is not under test.
        app.sound.lock()->output.fades = false;
        test::lockReferenceTone(app.sound.lock()->generator);
        startAudioOutput(app);
        auto fed = [&] { return test::referenceFramesFed(app.sound.lock()->generator); };
        auto pump = [&] { runSoundPump(app.sound, kSilentStepPeriod); };
        ASSERT_TRUE(runUntil([&] { return fed() >= 6 * 1024; }, pump));

        // The file-backed driver writes each device it opens to the file named then.
        const std::string secondFile = dir + "/second.raw";
        setenv("SDL_DISKAUDIOFILE", secondFile.c_str(), 1);
        app.sound.lock()->output.fades = fades;
        chooseOutputDevice(app, device);
        ASSERT_EQ(app.statusLog, "Dispositivo uscita: \"" + device + "\".");
        ASSERT_EQ(app.outputDeviceName, device);
        ASSERT_TRUE(runUntil([&] { return fed() >= 14 * 1024; }, pump));
        // The old device has played its fade-out and closed by now.
        ASSERT_TRUE(runUntil([&] { return !app.sound.lock()->output.oldDeviceFading(); }, pump));
        // A pause without fades queues nothing more.
        app.sound.lock()->output.fades = false;
        needlePause(app);
        ASSERT_TRUE(runUntil([&] { return allPlayed(app.sound.lock()->output); }, pump));
        const std::uint64_t total = test::referenceFramesFed(app.sound.lock()->generator);
        stopAudioOutput(app);  // joins SDL's device thread: the files are complete

        const std::vector<std::int16_t> expected = test::referencePcm(total, 0.35f, pcmFromSample);

        // Before the switch: the tone from its start, then (with fades) one period whose
        // start is the next sound fading out.
        const std::vector<std::int16_t> first = readPcm(outFile);
        const auto [start1, end1] = soundingPeriods(first);
        const std::size_t played = end1 - start1 - (fades ? kPeriod : 0);
        ASSERT_GT(played, 0u);
        ASSERT_LT(played, expected.size());
        for (std::size_t i = 0; i < played; ++i) {
            ASSERT_EQ(first[start1 + i], expected[i]) << "old device, sample " << i;
        }
        if (fades) {
            for (std::size_t i = 0; i < 2 * kFade; ++i) {
                ASSERT_LE(std::abs(first[start1 + played + i]), std::abs(expected[played + i])) << "fade-out " << i;
            }
            EXPECT_LE(std::abs(first[start1 + played + 2 * kFade - 1]), 2) << "the fade-out ends in silence";
            EXPECT_TRUE(std::all_of(first.begin() + static_cast<std::ptrdiff_t>(start1 + played + 2 * kFade), first.end(),
                                    [](std::int16_t v) { return v == 0; }))
                << "sound after the fade-out";
        }

        // After it: the sound the old device had not played, then the generator's next
        // samples, to the last one fed; with fades the first 5 ms fade in.
        const std::vector<std::int16_t> second = readPcm(secondFile);
        const auto [start2, end2] = soundingPeriods(second);
        ASSERT_EQ(played + (end2 - start2), expected.size()) << "samples lost or repeated across the switch";
        const std::size_t fadeIn = fades ? 2 * kFade : 0;
        for (std::size_t i = 0; i < fadeIn; ++i) {
            ASSERT_LE(std::abs(second[start2 + i]), std::abs(expected[played + i])) << "fade-in " << i;
        }
        if (fades) {
            EXPECT_LE(std::abs(second[start2]), 2) << "the fade-in starts in silence";
        }
        for (std::size_t i = fadeIn; i < end2 - start2; ++i) {
            ASSERT_EQ(second[start2 + i], expected[played + i]) << "new device, sample " << i;
        }
    }
}

TEST_F(SoundDeviceTest, SwitchingTheInputWhileRecordingKeepsWhatWasCaptured) {
    // Positive samples in the first file, negative in the second: the capture shows where
    // each sample came from.
    std::vector<std::int16_t> firstInput(20 * 48000);
    std::vector<std::int16_t> secondInput(20 * 48000);
    for (std::size_t i = 0; i < firstInput.size(); ++i) {
        firstInput[i] = static_cast<std::int16_t>(1 + i % 30000);
        secondInput[i] = static_cast<std::int16_t>(-1 - static_cast<std::int32_t>(i % 30000));
    }
    writePcm(inFile, firstInput);
    const std::string secondFile = dir + "/second-in.raw";
    writePcm(secondFile, secondInput);
    const std::string device = firstListed(SoundDirection::Capture);

    AppState app;
    startCapture(app);
    auto captured = [&] { return app.sound.lock()->input.captured.size(); };
    auto drain = [&] { drainCapture(app); };
    ASSERT_TRUE(runUntil([&] { return captured() >= 10000; }, drain));
    setenv("SDL_DISKAUDIOFILEIN", secondFile.c_str(), 1);
    chooseInputDevice(app, device);
    ASSERT_EQ(app.statusLog, "Dispositivo ingresso: \"" + device + "\".");
    ASSERT_TRUE(app.sound.lock()->input.recording);
    const std::uint64_t before = captured();
    ASSERT_TRUE(runUntil([&] { return captured() >= before + 10000; }, drain));

    const SoundState::Locked s = app.sound.lock();
    const CaptureBuffer& got = s->input.captured;
    std::uint64_t i = 0;
    for (; i < got.size() && got[i] > 0.0f; ++i) {
        ASSERT_EQ(got[i], static_cast<float>(firstInput[i]) / 32768.0f) << "first device, sample " << i;
    }
    EXPECT_GE(i, before) << "samples captured before the switch were lost";
    for (std::uint64_t j = 0; i + j < got.size(); ++j) {
        ASSERT_EQ(got[i + j], static_cast<float>(secondInput[j]) / 32768.0f) << "second device, sample " << j;
    }
}

}  // namespace
}  // namespace veltrano
