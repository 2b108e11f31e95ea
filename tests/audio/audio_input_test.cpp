// SPDX-License-Identifier: GPL-3.0-or-later
// The sound input end to end through SDL's file-backed driver: a capture read from a file
// becomes the generator's trace sample for sample, with its estimated frequency.
#include "audio/audio_input.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/state/app_state.h"
#include "app/state/audio_actions.h"
#include "app/state/listen_actions.h"
#include "app/state/lock_actions.h"
#include "app/state/persist_actions.h"
#include "app/state/radar_actions.h"
#include "support/address_space.h"
#include "support/disk_sound.h"
#include "support/press_lock.h"

namespace veltrano {
namespace {

using test::DiskSound;

constexpr double kTwoPi = 6.283185307179586;

std::vector<std::int16_t> sine(double hz, std::size_t count, std::uint32_t rate) {
    std::vector<std::int16_t> pcm(count);
    for (std::size_t i = 0; i < count; ++i) {
        pcm[i] = static_cast<std::int16_t>(std::lround(30000.0 * std::sin(kTwoPi * hz * static_cast<double>(i) / rate)));
    }
    return pcm;
}

class AudioInputTest : public DiskSound {
protected:
    // Drains at uneven intervals, as frames of varying length would, until `enough`
    // samples are captured; several buffers often fill between two drains.
    void captureAtLeast(AppState& app, std::size_t enough) {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pauseMs(0, 6);
        ASSERT_TRUE(runUntil([&] { return app.sound.lock()->input.captured.size() >= enough; }, [&] {
            drainCapture(app);
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
        }));
    }
};

TEST_F(AudioInputTest, CaptureOfA440HzSineBecomesTheTraceAndTheFormula) {
    // Twenty seconds of file, far more than the test reads before it stops.
    const std::vector<std::int16_t> pcm = sine(440.0, 20 * 48000, 48000);
    writePcm(inFile, pcm);

    AppState app;
    app.sound.lock()->generator.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    startCapture(app);
    ASSERT_EQ(app.statusLog, "Cattura input reale in corso...");
    ASSERT_TRUE(app.sound.lock()->input.recording);
    EXPECT_EQ(app.sound.lock()->generator.mode, GeneratorMode::Idle);
    captureAtLeast(app, 40000);

    // While recording, the oscilloscope ring shows the input: its latest samples in order.
    const CaptureBuffer& live = app.sound.lock()->input.captured;
    const std::vector<float>& ring = app.sound.lock()->generator.scopeRing;
    ASSERT_EQ(ring.size(), 1200u);
    ASSERT_EQ(app.sound.lock()->generator.scopeIndex, live.size() % ring.size());
    for (std::uint64_t i = live.size() - ring.size(); i < live.size(); ++i) {
        ASSERT_EQ(ring[i % ring.size()], live[i]) << "sample " << i;
    }

    stopCaptureAndLoad(app);
    settleJobs(app);
    EXPECT_FALSE(app.sound.lock()->input.recording);
    EXPECT_EQ(app.sound.lock()->input.handle, nullptr);
    // The capture moved into the trace; the device keeps nothing of it.
    EXPECT_TRUE(app.sound.lock()->input.captured.empty());
    const std::vector<float> captured = app.sound.lock()->generator.trace.samples();
    ASSERT_LT(captured.size(), pcm.size());
    for (std::size_t i = 0; i < captured.size(); ++i) {
        ASSERT_EQ(captured[i], static_cast<float>(pcm[i]) / 32768.0f) << "sample " << i;
    }

    EXPECT_EQ(app.statusLog, "Input reale catturato nel Generatore!");
    // The fine figure is the frequency line, with its ±, never the DFT's 445.3125 Hz bin; the
    // field gets the same figure of the 440 Hz input.
    EXPECT_EQ(app.frequencyText.rfind(app.fineFrequencyText + " \u00b1 ", 0), 0u) << app.frequencyText;
    EXPECT_EQ(app.roughEstimateText, "");
    EXPECT_EQ(app.formula(), app.fineFrequencyText);
    EXPECT_NEAR(std::stod(app.formula()), 440.0, 1e-3) << app.formula();
    EXPECT_EQ(app.numeratorText, "TRACCIA REALE (" + std::to_string(captured.size()) + " campioni)");
    EXPECT_EQ(app.denominatorText, "1");

    GeneratorState& g = app.sound.lock()->generator;
    EXPECT_EQ(g.mode, GeneratorMode::Trace);
    EXPECT_EQ(g.source, GeneratorSource::CapturedInput);
    EXPECT_EQ(g.tracePosition, 0u);
    EXPECT_EQ(g.scopeRing.size(), 1200u);
    ASSERT_EQ(g.trace, captured);
    for (std::size_t i = 0; i < 3000; ++i) {
        const SamplePair s = g.nextSample();
        ASSERT_EQ(s.left, captured[i]);
        ASSERT_EQ(s.right, captured[i]);
    }
}

TEST_F(AudioInputTest, SilenceEstimatesTheLowestBin) {
    writePcm(inFile, std::vector<std::int16_t>(8192, 0));
    AppState app;
    startCapture(app);
    ASSERT_TRUE(app.sound.lock()->input.recording);
    captureAtLeast(app, 2048);
    stopCaptureAndLoad(app);
    settleJobs(app);
    EXPECT_EQ(app.frequencyText, "Nessun tono rilevato");
    EXPECT_EQ(app.formula(), "432 * Phi / rad2");
    EXPECT_EQ(app.statusLog, "Stima fine: Nessun tono rilevato nella traccia, la formula resta invariata.");
}

// Captures that never reached the device's buffer size, set up directly.
TEST(StopCaptureAndLoad, ShortAndEmptyCaptures) {
    {
        SCOPED_TRACE("fewer than 2048 samples: no tone, formula kept");
        AppState app;
        for (int i = 0; i < 1000; ++i) app.sound.lock()->input.captured.push(0.25f);
        stopCaptureAndLoad(app);
        settleJobs(app);
        EXPECT_EQ(app.frequencyText, "Nessun tono rilevato");
        EXPECT_EQ(app.formula(), "432 * Phi / rad2");
        EXPECT_EQ(app.numeratorText, "TRACCIA REALE (1000 campioni)");
        EXPECT_EQ(app.statusLog, "Stima fine: Nessun tono rilevato nella traccia, la formula resta invariata.");
        EXPECT_EQ(app.sound.lock()->generator.mode, GeneratorMode::Trace);
        EXPECT_EQ(app.sound.lock()->generator.trace.size(), 1000u);
    }
    {
        SCOPED_TRACE("stopped before the first buffer: says so, loads nothing");
        AppState app;
        app.sound.lock()->generator.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
        app.sound.lock()->input.recording = true;
        app.statusLog = "Cattura input reale in corso...";
        stopCaptureAndLoad(app);
        settleJobs(app);
        EXPECT_EQ(app.statusLog, "Nessun campione catturato.");
        EXPECT_FALSE(app.sound.lock()->input.recording);
        EXPECT_EQ(app.sound.lock()->generator.mode, GeneratorMode::Fraction);
        EXPECT_TRUE(app.frequencyText.empty());
    }
}

TEST_F(AudioInputTest, CaptureEndsCleanlyAtItsLimitAndCanStillBeTaken) {
    const std::vector<std::int16_t> pcm = sine(440.0, 10 * 48000, 48000);
    writePcm(inFile, pcm);
    AppState app;
    startCapture(app);
    ASSERT_TRUE(app.sound.lock()->input.recording);
    EXPECT_EQ(app.sound.lock()->input.captureLimit, AudioInputDevice::kMaxCaptureSamples);  // one hour at 48000 Hz
    // A short limit that ends inside a buffer.
    app.sound.lock()->input.captureLimit = 5000;
    ASSERT_TRUE(runUntil([&] { return app.sound.lock()->input.handle == nullptr; }, [&] { drainCapture(app); }));

    EXPECT_EQ(app.sound.lock()->input.captureEnd, CaptureEnd::LimitReached);
    EXPECT_EQ(app.statusLog, "Cattura fermata: raggiunta la durata massima. Premi STOP REC & CATTURA.");
    EXPECT_TRUE(app.sound.lock()->input.recording) << "the capture stays available to STOP REC & CATTURA";
    ASSERT_EQ(app.sound.lock()->input.captured.size(), 5000u);
    for (std::size_t i = 0; i < 5000; ++i) ASSERT_EQ(app.sound.lock()->input.captured[i], pcm[i] / 32768.0f);

    app.statusLog = "invariato";
    drainCapture(app);
    EXPECT_EQ(app.statusLog, "invariato");
    EXPECT_EQ(app.sound.lock()->input.captured.size(), 5000u);

    stopCaptureAndLoad(app);
    settleJobs(app);
    EXPECT_FALSE(app.sound.lock()->input.recording);
    EXPECT_EQ(app.sound.lock()->generator.trace.size(), 5000u);
    EXPECT_EQ(app.statusLog, "Input reale catturato nel Generatore!");

    // The next capture starts afresh with the limit of its own rate.
    app.sampleRateSetting = 8000;
    startCapture(app);
    EXPECT_EQ(app.sound.lock()->input.captureEnd, CaptureEnd::None);
    EXPECT_EQ(app.sound.lock()->input.captureLimit, 3600u * 8000u);
    EXPECT_TRUE(app.sound.lock()->input.captured.empty());
}

// Both locks and "CARICA .ONTO" first end a running capture (even when the file
// chooser is then cancelled), keeping what was recorded.
TEST_F(AudioInputTest, LocksAndLoadingEndARunningCaptureFirst) {
    writePcm(inFile, sine(440.0, 10 * 48000, 48000));
    struct Case {
        const char* name;
        std::function<void(AppState&)> action;
    };
    const Case cases[] = {
        {"1. AGGANCIO DIRETTO FORMULA", [](AppState& app) { test::pressLock(app); }},
        {"2. AGGANCIO VIA RADAR FORBICE", [](AppState& app) { test::pressLock(app, LockKind::Radar); }},
        {"CARICA .ONTO, chooser cancelled", [](AppState& app) { loadOntoAction(app, [] { return std::nullopt; }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppState app;
        startCapture(app);
        ASSERT_TRUE(app.sound.lock()->input.recording);
        captureAtLeast(app, 2048);
        const std::size_t recorded = app.sound.lock()->input.captured.size();
        c.action(app);
        EXPECT_FALSE(app.sound.lock()->input.recording);
        EXPECT_EQ(app.sound.lock()->input.handle, nullptr);
        EXPECT_EQ(app.sound.lock()->input.captured.size(), recorded);
    }
}

// Memory running out while the capture grows: the capture stops with a clear status, the
// process lives on, and taking the capture fails politely when the trace cannot be copied.
// Runs in a child process whose address space is capped just above what it already uses.
bool captureSurvivesMemoryRunningOut() {
    AppState app;
    startCapture(app);
    if (!app.sound.lock()->input.recording) return false;
    // Whole chunks, so the next sample needs a new chunk, larger than what the cap leaves.
    constexpr std::size_t kFull = std::size_t{1} << 25;  // 128 MB of floats
    {
        const SoundState::Locked s = app.sound.lock();
        for (std::size_t i = 0; i < kFull; ++i) s->input.captured.push(0.0f);
    }
    rlimit cap{};
    cap.rlim_cur = cap.rlim_max = test::addressSpaceInUse() + (std::size_t{512} << 10);
    if (setrlimit(RLIMIT_AS, &cap) != 0) return false;

    const bool ended = DiskSound::runUntil([&] { return app.sound.lock()->input.handle == nullptr; }, [&] { drainCapture(app); });
    bool ok = false;
    {
        const SoundState::Locked s = app.sound.lock();
        ok = ended && s->input.captureEnd == CaptureEnd::OutOfMemory && s->input.recording && s->input.captured.size() == kFull;
    }
    ok = ok &&
              app.statusLog == "Cattura fermata: memoria esaurita. Premi STOP REC & CATTURA.";
    if (!ok) std::fprintf(stderr, "capture end: %s\n", app.statusLog.c_str());
    stopCaptureAndLoad(app);
    settleJobs(app);
    ok = ok && !app.sound.lock()->input.recording && app.statusLog == "Memoria insufficiente: la cattura non entra nel Generatore.";
    if (!ok) std::fprintf(stderr, "after STOP REC & CATTURA: %s\n", app.statusLog.c_str());
    return ok;
}

TEST_F(AudioInputTest, MemoryRunningOutEndsTheCaptureNotTheProcess) {
    writePcm(inFile, sine(440.0, 10 * 48000, 48000));
    EXPECT_EXIT(std::exit(captureSurvivesMemoryRunningOut() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// No device: both buttons say so, nothing is left half open, and the needle keeps going
// without sound (the pump steps it silently while no output is active).
class NoSoundDevice : public DiskSound {};

TEST_F(NoSoundDevice, ButtonsReportFailureAndTheToolGoesOn) {
    struct Case {
        const char* name;
        const char* driver;
        bool missingFiles;
    };
    const Case cases[] = {
        {"no such driver", "nessun-driver", false},
        {"files the driver cannot open", "disk", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        useDriver(c.driver);
        if (c.missingFiles) {
            setenv("SDL_DISKAUDIOFILE", (dir + "/manca/out.raw").c_str(), 1);
            setenv("SDL_DISKAUDIOFILEIN", (dir + "/manca/in.raw").c_str(), 1);
        }
        AppState app;
        app.sound.lock()->generator.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);

        startAudioOutput(app);
        EXPECT_EQ(app.statusLog, "Errore apertura scheda audio in uscita.");
        EXPECT_FALSE(app.sound.lock()->output.active);
        EXPECT_EQ(app.sound.lock()->output.handle, nullptr);

        needlePause(app);
        needlePlay(app);  // tries to open and ignores the failure
        EXPECT_EQ(app.statusLog, "Riproduzione in corso.");
        EXPECT_FALSE(app.sound.lock()->generator.paused);
        EXPECT_FALSE(app.sound.lock()->output.active);

        // Pretend the output is open: a failed capture must leave it and the tone alone.
        app.sound.lock()->output.active = true;
        startCapture(app);
        EXPECT_EQ(app.statusLog, "Impossibile accedere al dispositivo di ingresso audio.");
        EXPECT_FALSE(app.sound.lock()->input.recording);
        EXPECT_EQ(app.sound.lock()->input.handle, nullptr);
        EXPECT_TRUE(app.sound.lock()->output.active);
        EXPECT_EQ(app.sound.lock()->generator.mode, GeneratorMode::Fraction);
        app.sound.lock()->output.active = false;

        drainCapture(app);  // the pump's capture branch does nothing
        stopCaptureAndLoad(app);
        settleJobs(app);
        EXPECT_EQ(app.statusLog, "Impossibile accedere al dispositivo di ingresso audio.");
    }
}

// "ASCOLTA" on a 440.3 Hz input while a locked 432 Hz tone plays silently: the reading
// names La4 and its cents, nothing is recorded or shown on the scope, and stopping leaves
// the generator, the scope and the formula field as they were. A capture refuses nothing:
// it takes the device over. While a capture records, "ASCOLTA" is refused.
TEST_F(AudioInputTest, ListeningReadsLiveAndLeavesToneScopeAndFormulaAsTheyWere) {
    writePcm(inFile, sine(440.3, 20 * 48000, 48000));
    AppState app;
    app.setFormula("432");
    app.sound.lock()->generator.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    const std::vector<float> scopeBefore = app.sound.lock()->generator.scopeRing;

    toggleListening(app);
    ASSERT_TRUE(listening(app)) << app.statusLog;
    EXPECT_EQ(app.statusLog, "Ascolto dell'ingresso: lettura dal vivo, nulla viene registrato.");
    ASSERT_TRUE(runUntil([&] { return app.listenCents.has_value(); }, [&] {
        drainCapture(app);
        updateListen(app);
    }));
    EXPECT_NE(app.listenText.find(" \u00b7 La4 +1."), std::string::npos) << app.listenText;
    EXPECT_NE(app.listenText.find("dal tono agganciato +32.9"), std::string::npos) << app.listenText;
    EXPECT_EQ(app.listenNote, "La4");
    EXPECT_EQ(app.listenCentsText.rfind("+1.", 0), 0u) << app.listenCentsText;
    EXPECT_EQ(app.listenHistory.size(), 1u);
    {
        const SoundState::Locked s = app.sound.lock();
        EXPECT_FALSE(s->input.recording);
        EXPECT_EQ(s->generator.mode, GeneratorMode::Fraction);
        EXPECT_EQ(s->generator.scopeRing, scopeBefore) << "the input reached the scope";
    }

    // A capture pressed meanwhile takes the device over; "ASCOLTA" then waits for it.
    startCapture(app);
    EXPECT_FALSE(listening(app));
    toggleListening(app);
    EXPECT_FALSE(listening(app));
    EXPECT_EQ(app.statusLog, "Ascolto: l'ingresso sta già registrando, la lettura è nella riga Ascolto.");
    app.sound.lock()->input.takeCapture();

    app.sound.lock()->generator.lockToFraction(BigInt(432), BigInt(1), 48000, GeneratorSource::DirectLock);
    toggleListening(app);
    ASSERT_TRUE(listening(app));
    captureAtLeast(app, 4096);
    toggleListening(app);
    updateListen(app);
    EXPECT_EQ(app.statusLog, "Ascolto fermato.");
    const SoundState::Locked s = app.sound.lock();
    EXPECT_FALSE(s->input.listening);
    EXPECT_EQ(s->input.handle, nullptr);
    EXPECT_TRUE(s->input.captured.empty());
    EXPECT_EQ(s->generator.mode, GeneratorMode::Fraction);
    EXPECT_EQ(s->generator.numerator.compare(BigInt(432)), 0);
    EXPECT_EQ(app.formula(), "432");
    EXPECT_TRUE(app.listenText.empty());
    EXPECT_TRUE(app.listenHistory.empty());
}

// Listening keeps only its newest samples: whole chunks before them go, the rest stay in
// order, and a tail shared before still reads what it shared.
TEST(CaptureBufferKeep, KeepsTheNewestSamplesByWholeChunks) {
    constexpr std::uint64_t chunk = CaptureBuffer::kChunkSamples;
    struct Case {
        std::uint64_t pushed;
        std::uint64_t keep;
        std::uint64_t kept;
    };
    const Case cases[] = {
        {chunk / 2, 10, chunk / 2},                 // one chunk always stays
        {3 * chunk + 7, chunk, chunk + 7},          // the newest chunk and the partial one
        {3 * chunk + 7, chunk + 8, 2 * chunk + 7},  // one sample more needs a chunk more
        {3 * chunk, chunk, chunk},
        {3 * chunk + 7, 10 * chunk, 3 * chunk + 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pushed) + " / " + std::to_string(c.keep));
        CaptureBuffer buffer;
        for (std::uint64_t i = 0; i < c.pushed; ++i) buffer.push(static_cast<float>(i % 1000003));
        const CaptureTail shared = buffer.tail(c.pushed);
        buffer.keepNewest(c.keep);
        ASSERT_EQ(buffer.size(), c.kept);
        for (std::uint64_t k = 0; k < c.kept; k += 997) {
            ASSERT_EQ(buffer[k], static_cast<float>((c.pushed - c.kept + k) % 1000003)) << k;
        }
        buffer.push(-1.0f);
        EXPECT_EQ(buffer[buffer.size() - 1], -1.0f);
        std::vector<float> out;
        shared.copyTo(out);
        ASSERT_EQ(out.size(), c.pushed);
        EXPECT_EQ(out.front(), 0.0f);
    }
}

// The newest samples across chunk borders, fewer than asked, and none: copied at once, and
// shared to be copied later, after the capture has grown on and been let go.
TEST(CaptureBufferTail, CopiesTheNewestSamplesInOrderAcrossChunks) {
    CaptureBuffer buffer;
    const std::uint64_t total = 2 * CaptureBuffer::kChunkSamples + 5;
    for (std::uint64_t i = 0; i < total; ++i) buffer.push(static_cast<float>(i));
    struct Case {
        std::uint64_t count;
        std::uint64_t first;  // the oldest sample copied
    };
    const Case cases[] = {
        {0, total},
        {3, total - 3},
        {CaptureBuffer::kChunkSamples + 10, total - CaptureBuffer::kChunkSamples - 10},
        {total, 0},
        {total + 100, 0},
    };
    std::vector<float> out(7, -1.0f);
    std::vector<CaptureTail> shared;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        buffer.copyTail(c.count, out);
        ASSERT_EQ(out.size(), total - c.first);
        for (std::size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], static_cast<float>(c.first + k)) << k;
        shared.push_back(buffer.tail(c.count));
    }
    for (std::size_t i = 0; i < CaptureBuffer::kChunkSamples; ++i) buffer.push(-1.0f);
    buffer.clear();
    for (std::size_t n = 0; n < shared.size(); ++n) {
        SCOPED_TRACE(cases[n].count);
        shared[n].copyTo(out);
        ASSERT_EQ(out.size(), total - cases[n].first);
        for (std::size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], static_cast<float>(cases[n].first + k)) << k;
    }
    CaptureBuffer empty;
    empty.copyTail(10, out);
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace veltrano
