// SPDX-License-Identifier: GPL-3.0-or-later
// The sound output end to end through SDL's file-backed driver: every sample the
// generator produces reaches the file once, in order, converted to 16-bit PCM.
#include "audio/audio_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "app/state/app_state.h"
#include "app/state/audio_actions.h"
#include "audio/sound_pump.h"
#include "support/disk_sound.h"
#include "support/locked_tone.h"

namespace veltrano {
namespace {

using test::DiskSound;
using test::referenceFramesFed;
using test::referencePcm;

// The conversion written out independently of the device code.
std::int16_t expectedPcm(float sample, float volume) {
    const float v = std::clamp(volume * sample, -1.0f, 1.0f);
    return static_cast<std::int16_t>(v * 32767.0f);
}

TEST(PcmFromSample, ScalesClampsAndTruncates) {
    struct Case {
        float sample, volume;
        std::int16_t expected;
    };
    const Case cases[] = {
        {1.0f, 0.35f, 11468},   // 0.35 * 32767 = 11468.45, cut off
        {-1.0f, 0.35f, -11468},
        {1.2f, 1.0f, 32767},    // held at full scale
        {-1.2f, 1.0f, -32767},  // never -32768
        {-1.0f, 1.0f, -32767},
        {1.0f, 1.0f, 32767},
        {0.5f, 0.5f, 8191},      // 8191.75
        {-0.5f, 1.0f, -16383},   // -16383.5 cut toward zero
        {0.99999f, 1.0f, 32766},
        {0.7f, 0.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0},
        {std::numeric_limits<float>::infinity(), 0.5f, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("sample " + std::to_string(c.sample) + " volume " + std::to_string(c.volume));
        EXPECT_EQ(pcmFromSample(c.sample, c.volume), c.expected);
    }
}

bool allBuffersDone(AudioOutputDevice& output) {
    soundPoll(output.handle);
    return std::all_of(output.headers.begin(), output.headers.end(), [](const SoundBufferHeader& h) { return h.done; });
}

std::size_t firstNonZero(const std::vector<std::int16_t>& v, std::size_t from) {
    while (from < v.size() && v[from] == 0) ++from;
    return from;
}

class AudioOutputTest : public DiskSound {};

TEST_F(AudioOutputTest, EverySampleReachesTheFileOnceInOrderAndPauseAddsNoTone) {
    // Slow periods leave the test's 1 ms pump a wide margin before the queue runs dry.
    setDelay(20);
    AppState app;
    app.sound.lock()->output.fades = false;  // then the file holds the generator's samples and nothing else
    app.sound.lock()->generator.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    rebuildScope(app.sound.lock()->generator, app.scopeZoom);
    startAudioOutput(app);
    ASSERT_EQ(app.statusLog, "Uscita audio DAC stereo attiva.");
    ASSERT_TRUE(app.sound.lock()->output.active);
    const SoundHandle* opened = app.sound.lock()->output.handle;

    auto pump = [&] { runSoundPump(app.sound, kSilentStepPeriod); };
    ASSERT_TRUE(runUntil([&] { return referenceFramesFed(app.sound.lock()->generator) >= 12 * 1024; }, pump));
    needlePause(app);
    ASSERT_TRUE(runUntil([&] { return allBuffersDone(app.sound.lock()->output); }, pump));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the device runs dry meanwhile
    const std::uint64_t firstFrames = referenceFramesFed(app.sound.lock()->generator);

    needlePlay(app);
    EXPECT_EQ(app.sound.lock()->output.handle, opened) << "PLAY > on an open output must not reopen it";
    ASSERT_TRUE(runUntil([&] { return referenceFramesFed(app.sound.lock()->generator) >= firstFrames + 8 * 1024; }, pump));
    needlePause(app);
    ASSERT_TRUE(runUntil([&] { return allBuffersDone(app.sound.lock()->output); }, pump));
    const std::uint64_t total = referenceFramesFed(app.sound.lock()->generator);
    ASSERT_EQ(firstFrames % 1024, 0u);
    ASSERT_EQ(total % 1024, 0u);

    stopAudioOutput(app);
    EXPECT_EQ(app.statusLog, "Uscita audio disattivata.");
    EXPECT_FALSE(app.sound.lock()->output.active);
    EXPECT_EQ(app.sound.lock()->output.handle, nullptr);

    // A second generator driven the same way gives the samples the file must hold.
    const std::vector<std::int16_t> expected = referencePcm(total, 0.35f, expectedPcm);
    // Stopping joined SDL's device thread, so the file is complete.
    const std::size_t firstPart = static_cast<std::size_t>(firstFrames) * 2;
    const std::vector<std::int16_t> file = readPcm(outFile);

    // Silence may come before the tone, between the two parts and after them; the tone
    // itself starts at phase 0, so its first frame is silent too.
    auto locate = [&](std::size_t fileFrom, std::size_t expectedFrom) {
        const std::size_t f = firstNonZero(file, fileFrom);
        const std::size_t e = firstNonZero(expected, expectedFrom);
        EXPECT_GE(f, e - expectedFrom);
        return f - (e - expectedFrom);
    };
    const std::size_t start = locate(0, 0);
    ASSERT_LE(start + firstPart, file.size());
    for (std::size_t i = 0; i < firstPart; ++i) {
        ASSERT_EQ(file[start + i], expected[i]) << "first part, sample " << i;
    }
    const std::size_t resume = locate(start + firstPart, firstPart);
    ASSERT_GE(resume, start + firstPart);
    const std::size_t secondPart = expected.size() - firstPart;
    ASSERT_LE(resume + secondPart, file.size());
    for (std::size_t i = 0; i < secondPart; ++i) {
        ASSERT_EQ(file[resume + i], expected[firstPart + i]) << "after PLAY >, sample " << i;
    }
    EXPECT_EQ(firstNonZero(file, resume + secondPart), file.size()) << "tone after the last sample fed";
}

TEST_F(AudioOutputTest, StopReturnsTheNeedleToTheOriginAndClosesTheOutput) {
    AppState app;
    app.sound.lock()->generator.binauralDeltaHz = 3.0f;
    app.sound.lock()->generator.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    startAudioOutput(app);
    ASSERT_TRUE(app.sound.lock()->output.active);
    ASSERT_TRUE(runUntil([&] { return app.sound.lock()->generator.cycleCount > 0; }, [&] { runSoundPump(app.sound, kSilentStepPeriod); }));
    ASSERT_NE(app.sound.lock()->generator.binauralPhase, 0.0);

    needleStop(app);
    EXPECT_EQ(app.statusLog, "Puntina riportata all'origine (Fase = 0).");
    EXPECT_TRUE(app.sound.lock()->generator.paused);
    EXPECT_TRUE(app.sound.lock()->generator.phaseAccumulator.isZero());
    EXPECT_EQ(app.sound.lock()->generator.cycleCount, 0u);
    EXPECT_EQ(app.sound.lock()->generator.binauralPhase, 0.0);
    EXPECT_EQ(app.sound.lock()->generator.tracePosition, 0u);
    EXPECT_FALSE(app.sound.lock()->output.active);
    // The device closes once the 5 ms fade-out has played; at once when it had already played
    // everything queued (a slow machine, a sanitizer build): then there is nothing to fade.
    ASSERT_TRUE(runUntil([&] { return app.sound.lock()->output.handle == nullptr; }, [&] { runSoundPump(app.sound, kSilentStepPeriod); }));
    EXPECT_FALSE(app.sound.lock()->output.closing);

    // PLAY > reopens at the generator's own rate, not the panel's setting.
    app.sampleRateSetting = 1;
    needlePlay(app);
    EXPECT_EQ(app.statusLog, "Riproduzione in corso.");
    EXPECT_FALSE(app.sound.lock()->generator.paused);
    EXPECT_TRUE(app.sound.lock()->output.active);
    EXPECT_NE(app.sound.lock()->output.handle, nullptr);
}

TEST_F(AudioOutputTest, OpenTwiceLeavesOneDeviceAndCloseTwiceIsHarmless) {
    AudioOutputDevice output;
    ASSERT_TRUE(output.open(48000));
    ASSERT_TRUE(output.open(44100));
    EXPECT_TRUE(output.active);
    for (const SoundBufferHeader& h : output.headers) {
        EXPECT_TRUE(h.done);
        EXPECT_EQ(h.bufferLength, 4096u);
    }
    output.close();
    output.close();
    EXPECT_FALSE(output.active);
    EXPECT_EQ(output.handle, nullptr);
}

// Opening the sound must leave the usual ways of stopping the program working.
TEST_F(AudioOutputTest, TerminateStillEndsTheProgramAfterTheOutputOpened) {
    EXPECT_EXIT(
        {
            AudioOutputDevice output;
            if (!output.open(48000)) std::exit(1);
            std::raise(SIGTERM);
            std::exit(2);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace veltrano
