// SPDX-License-Identifier: GPL-3.0-or-later
// Whatever takes the generator's place goes through the one hand-over: a lock, an .onto file,
// an audio file, a capture and a sequence each end the capture that was running, count as a
// replacement (so a lock evaluated meanwhile is dropped), leave nothing of the old content
// alive and play what they brought.
#include "app/state/handover.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/jobs/lock_job.h"
#include "app/state/audio_actions.h"
#include "app/state/audio_file_actions.h"
#include "app/state/lock_actions.h"
#include "app/state/persist_actions.h"
#include "app/state/sequence_actions.h"
#include "audiofile/sndfile_util.h"
#include "persist/onto_test_util.h"

namespace veltrano {
namespace {

PathChooser returns(const std::string& path) {
    return [path] { return std::optional<std::string>(path); };
}

std::vector<std::int16_t> tone16(double hz, std::size_t samples) {
    std::vector<std::int16_t> v(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        v[i] = static_cast<std::int16_t>(8000.0 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / 48000.0));
    }
    return v;
}

void finishLoadJob(AppState& app) {
    app.jobs.load.wait();
    finishLoad(app);
}

class HandoverTest : public ::testing::Test {
protected:
    test::ScratchDir dir;

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir.file(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(HandoverTest, EveryKindEndsTheCaptureCountsDropsTheStaleAndReleasesTheOld) {
    const std::string oldSequence = write("prima.sequenza", "0  330\n1  fine\n");
    const std::string newSequence = write("dopo.sequenza", "0  550\n1  fine\n");
    const std::string onto = dir.file("tono.onto");
    {
        GeneratorState g;
        g.lockToFraction(BigInt(1000), BigInt(1), 48000, GeneratorSource::DirectLock);
        ASSERT_EQ(writeOntoFile(onto, g), SaveOutcome::Saved);
    }
    const std::string wav = dir.file("tono.wav");
    ASSERT_TRUE(test::writeWav16Bytes(wav, 48000, 1, tone16(440.0, 24000)));

    struct Case {
        const char* kind;
        std::function<void(AppState&)> playInstead;
        GeneratorMode plays;
        std::uint64_t traceSamples;  // Trace: the samples it brought
    };
    // A load pressed with its file chosen, its job finished and applied as the next frame
    // would; the lock job is left waiting.
    const auto loaded = [](void (*press)(AppState&, const PathChooser&), const std::string& path) {
        return [press, path](AppState& app) {
            press(app, returns(path));
            finishLoadJob(app);
        };
    };
    const Case cases[] = {
        {"lock", [](AppState& app) { applyDirectLock(app, lockFormula("1000")); }, GeneratorMode::Fraction, 0},
        {".onto", loaded(loadOntoAction, onto), GeneratorMode::Fraction, 0},
        {"audio file", loaded(loadAudioAction, wav), GeneratorMode::Trace, 24000},
        {"capture",
         [](AppState& app) {
             stopCaptureAndLoad(app);
             finishLoadJob(app);
         },
         GeneratorMode::Trace, 3000},
        {"sequence", loaded(loadSequenceAction, newSequence), GeneratorMode::Sequence, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        AppState app;
        // The old content: a sequence the panel follows.
        loadSequenceAction(app, returns(oldSequence));
        settleJobs(app);
        ASSERT_TRUE(app.shownSequence);
        const std::weak_ptr<const Sequence> old = app.shownSequence->sequence;
        // A lock pressed, still being evaluated or not yet applied.
        app.setFormula("2");
        ASSERT_TRUE(startLock(app, LockKind::Direct));
        // A capture running over the old content, as [REC] leaves the generator.
        {
            const SoundState::Locked s = app.sound.lock();
            s->generator.setIdle();
            s->input.recording = true;
            for (int i = 0; i < 3000; ++i) s->input.captured.push(0.25f * static_cast<float>(i % 7));
        }
        const std::uint64_t replacements = app.generatorReplacements;

        c.playInstead(app);

        EXPECT_FALSE(app.sound.lock()->input.recording) << "the capture ended";
        EXPECT_EQ(app.generatorReplacements, replacements + 1);
        EXPECT_TRUE(old.expired()) << "the old sequence is let go everywhere";
        if (c.plays == GeneratorMode::Sequence) {
            ASSERT_TRUE(app.shownSequence);
            EXPECT_EQ(app.shownSequence->path, newSequence);
        } else {
            EXPECT_FALSE(app.shownSequence) << "the panel follows no sequence";
        }
        {
            const SoundState::Locked s = app.sound.lock();
            EXPECT_EQ(s->generator.mode, c.plays);
            if (c.plays == GeneratorMode::Trace) {
                EXPECT_EQ(s->generator.trace.size(), c.traceSamples);
            }
        }

        // The lock pressed before is out of date: what came after it stays.
        waitForLock(app);
        ASSERT_TRUE(finishLock(app));
        EXPECT_EQ(app.statusLog, kLockSupersededStatus);
        EXPECT_EQ(app.sound.lock()->generator.mode, c.plays);
        settleJobs(app);
    }
}

// "STOP REC & CATTURA" while a file is still loading: the capture goes on rather than racing
// the load for the generator, and is taken once the load is done.
TEST(CaptureWhileLoading, GoesOnUntilTheLoadIsDone) {
    AppState app;
    {
        const SoundState::Locked s = app.sound.lock();
        s->input.recording = true;
        for (int i = 0; i < 2000; ++i) s->input.captured.push(0.5f);
    }
    std::string error;
    ASSERT_TRUE(app.jobs.load.start(
        [](JobContext& context) {
            context.pause(std::chrono::seconds(30));  // until cancelled
            return LoadedFile{};
        },
        "Caricamento", error));
    stopCaptureAndLoad(app);
    EXPECT_EQ(app.statusLog, "Un caricamento è già in corso: la cattura continua.");
    EXPECT_TRUE(app.sound.lock()->input.recording);
    EXPECT_EQ(app.sound.lock()->input.captured.size(), 2000u);

    app.jobs.load.cancelAndWait();
    app.jobs.load.take();
    stopCaptureAndLoad(app);
    finishLoadJob(app);
    EXPECT_EQ(app.statusLog, "Input reale catturato nel Generatore!");
    EXPECT_EQ(app.sound.lock()->generator.trace.size(), 2000u);
    settleJobs(app);
}

}  // namespace
}  // namespace veltrano
