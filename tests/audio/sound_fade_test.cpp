// SPDX-License-Identifier: GPL-3.0-or-later
// The output on the sound thread through SDL's file-backed driver at its normal pace:
// every transition fades instead of clicking, a fade never moves the generator, and the
// output opens at the rate the generator's tone or trace was made at.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/jobs/lock_job.h"
#include "app/state/app_state.h"
#include "app/state/audio_actions.h"
#include "app/state/lock_actions.h"
#include "audio/sound_pump.h"
#include "support/disk_sound.h"
#include "support/press_lock.h"

namespace veltrano {
namespace {

using test::DiskSound;

class SoundFadeTest : public DiskSound {
protected:
    void SetUp() override {
        DiskSound::SetUp();
        unsetenv("SDL_DISKAUDIODELAY");  // one 1024-frame period per 21 ms, as a sound card
    }
};

// Largest step between neighbouring samples of one channel of interleaved stereo.
int largestStep(const std::vector<std::int16_t>& pcm, std::size_t& where) {
    int largest = 0;
    for (std::size_t i = 2; i < pcm.size(); ++i) {
        const int step = std::abs(pcm[i] - pcm[i - 2]);
        if (step > largest) {
            largest = step;
            where = i;
        }
    }
    return largest;
}

// The tone's own largest step at full volume, from a second generator.
int toneLargestStep(const BigInt& num, const BigInt& den) {
    GeneratorState g;
    g.lockToFraction(num, den, 48000, GeneratorSource::DirectLock);
    std::vector<std::int16_t> pcm;
    for (int i = 0; i < 96000; ++i) {
        const SamplePair s = g.nextSample();
        pcm.push_back(pcmFromSample(s.left, 1.0f));
        pcm.push_back(pcmFromSample(s.right, 1.0f));
    }
    std::size_t where = 0;
    return largestStep(pcm, where);
}

TEST_F(SoundFadeTest, NoTransitionStepsFurtherThanTheToneItself) {
    // 1000 Hz, and 1000.25 Hz, where a two-second seek turns the phase by half a cycle.
    struct Case {
        const char* formula;
        BigInt num, den;
    };
    const Case cases[] = {{"1000", BigInt(1000), BigInt(1)}, {"4001 / 4", BigInt(4001), BigInt(4)}};
    // Each open starts the file afresh, so each run of transitions ends with a stop.
    using Action = void (*)(AppState&);
    const std::vector<std::vector<std::pair<const char*, Action>>> runs = {
        {{"start", startAudioOutput},
         {"pause", needlePause},
         {"resume", needlePlay},
         {"lock", [](AppState& a) { test::pressLock(a); }},
         {"back", needleBack},
         {"forward", needleForward},
         {"stop", stopAudioOutput}},
        {{"PLAY >", needlePlay}, {"STOP [ ]", needleStop}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        AppState app;
        app.sound.lock()->output.volume = 1.0f;
        app.setFormula(c.formula);
        test::pressLock(app);
        app.sound.startThread();
        const int tone = toneLargestStep(c.num, c.den);
        for (const auto& run : runs) {
            SCOPED_TRACE(run.front().first);
            for (const auto& step : run) {
                step.second(app);
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            // The last stop has faded out and closed the device, which completed the file.
            ASSERT_EQ(app.sound.lock()->output.handle, nullptr);
            const std::vector<std::int16_t> file = readPcm(outFile);
            ASSERT_GT(file.size(), run.size() * 2 * 4096);
            std::size_t where = 0;
            const int largest = largestStep(file, where);
            EXPECT_LE(largest, tone) << "at frame " << where / 2 << " of " << file.size() / 2;
            // The file's first and last samples border on silence as well.
            for (const std::size_t i : {std::size_t{0}, std::size_t{1}, file.size() - 2, file.size() - 1}) {
                EXPECT_LE(std::abs(file[i]), tone) << "sample " << i;
            }
        }
        app.sound.stopThread();
    }
}

// The outgoing sound of a crossfade is made between two holds of the lock; the device may
// draw from the generator in between, and the fade must still start where it left off.
TEST_F(SoundFadeTest, CrossfadeMadeAwayFromTheLockStartsWhereTheDeviceIs) {
    const BigInt num(4001), den(4);  // a two-second seek turns the phase by half a cycle
    AppState app;
    app.sound.lock()->output.volume = 1.0f;
    app.sound.lock()->generator.lockToFraction(num, den, 48000, GeneratorSource::DirectLock);
    startAudioOutput(app);
    ASSERT_TRUE(app.sound.lock()->output.active);
    const auto pumpFor = [&](std::chrono::milliseconds length) {
        const auto end = std::chrono::steady_clock::now() + length;
        while (std::chrono::steady_clock::now() < end) {
            runSoundPump(app.sound, kSilentStepPeriod);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    pumpFor(std::chrono::milliseconds(200));
    CrossfadeAhead ahead;
    {
        const SoundState::Locked s = app.sound.lock();
        ahead = s->output.prepareCrossfade(s->generator);
    }
    ASSERT_TRUE(ahead.from.has_value());
    AudioOutputDevice::renderCrossfade(ahead);
    // The device takes some of what was rendered before the hold that changes the tone.
    pumpFor(std::chrono::milliseconds(40));
    {
        const SoundState::Locked s = app.sound.lock();
        s->output.beginCrossfade(s->generator, ahead);
        s->generator.seekSamples(2 * 48000);
    }
    pumpFor(std::chrono::milliseconds(200));
    stopAudioOutput(app);
    pumpFor(std::chrono::milliseconds(100));
    ASSERT_EQ(app.sound.lock()->output.handle, nullptr);
    const std::vector<std::int16_t> file = readPcm(outFile);
    ASSERT_GT(file.size(), 2u * 8192u);
    std::size_t where = 0;
    EXPECT_LE(largestStep(file, where), toneLargestStep(num, den)) << "at frame " << where / 2;
}

TEST_F(SoundFadeTest, FadesNeverMoveTheGenerator) {
    AppState app;
    app.sound.lock()->generator.lockToFraction(BigInt(4001), BigInt(4), 48000, GeneratorSource::DirectLock);
    startAudioOutput(app);
    ASSERT_TRUE(app.sound.lock()->output.active);
    runSoundPump(app.sound, kSilentStepPeriod);  // four buffers made: the output is now audible
    const GeneratorState before = app.sound.lock()->generator;
    {
        const SoundState::Locked s = app.sound.lock();
        s->output.beginCrossfade(s->generator);
    }
    EXPECT_EQ(app.sound.lock()->generator.phaseAccumulator, before.phaseAccumulator);
    EXPECT_EQ(app.sound.lock()->generator.cycleCount, before.cycleCount);
    EXPECT_EQ(app.sound.lock()->generator.scopeRing, before.scopeRing);
    EXPECT_EQ(app.sound.lock()->generator.scopeIndex, before.scopeIndex);

    // The same for a trace, which is lent to the copy that renders the outgoing sound.
    std::vector<float> trace(1000);
    for (std::size_t i = 0; i < trace.size(); ++i) trace[i] = static_cast<float>(i) / 1000.0f;
    app.sound.lock()->generator.loadTrace(trace, 48000);
    app.sound.lock()->generator.tracePosition = 990;
    {
        const SoundState::Locked s = app.sound.lock();
        s->output.beginCrossfade(s->generator);
    }
    EXPECT_EQ(app.sound.lock()->generator.trace, trace);
    EXPECT_EQ(app.sound.lock()->generator.tracePosition, 990u);
}

TEST_F(SoundFadeTest, OutputOpensAtTheGeneratorsRate) {
    struct Case {
        const char* what;
        std::int32_t lockRate;  // 0: idle, negative: a trace at minus this rate
        void (*open)(AppState&);
        std::int32_t expected;
    };
    const Case cases[] = {
        // Nothing locked: the field's formula is locked first, at the field's rate.
        {"idle: the field",
         0,
         [](AppState& app) {
             startAudioOutput(app);
             waitForLock(app);
             finishLock(app);
         },
         44100},
        {"lock at 48000, ATTIVA USCITA AUDIO", 48000, startAudioOutput, 48000},
        {"lock at 48000, PLAY >", 48000, needlePlay, 48000},
        {"trace at 22050, ATTIVA USCITA AUDIO", -22050, startAudioOutput, 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppState app;
        if (c.lockRate > 0) {
            app.sampleRateSetting = c.lockRate;
            app.setFormula("432");
            test::pressLock(app);
        } else if (c.lockRate < 0) {
            app.sound.lock()->generator.loadTrace(std::vector<float>(100, 0.5f), static_cast<std::uint64_t>(-c.lockRate));
        }
        app.sampleRateSetting = 44100;
        c.open(app);
        EXPECT_TRUE(app.sound.lock()->output.active);
        EXPECT_EQ(app.sound.lock()->output.sampleRate, c.expected);
        // The field applies at the next lock.
        if (c.lockRate > 0) {
            test::pressLock(app);
            EXPECT_EQ(app.sound.lock()->generator.sampleRate, 44100u);
        }
    }
}

}  // namespace
}  // namespace veltrano
