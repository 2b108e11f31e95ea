// SPDX-License-Identifier: GPL-3.0-or-later
// Background work never ends the program: whatever a job's body throws becomes a status
// message, cancelling reaches the limb work meter, and an export or a load whose memory
// runs out leaves the tool going with a message.
#include "app/jobs/job.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/state/app_state.h"
#include "app/state/audio_file_actions.h"
#include "app/jobs/lock_job.h"
#include "app/state/persist_actions.h"
#include "bigmath/big_int.h"
#include "audiofile/sndfile_util.h"
#include "support/address_space.h"

namespace veltrano {
namespace {

TEST(Job, WhatABodyThrowsBecomesItsMessage) {
    struct Case {
        const char* name;
        void (*body)();
        std::string outOfMemory;
        std::string expected;
    };
    const Case cases[] = {
        {"bad_alloc", [] { throw std::bad_alloc(); }, "", "Lavoro di prova: memoria insufficiente."},
        {"bad_alloc, own message", [] { throw std::bad_alloc(); }, "Memoria insufficiente: niente.", "Memoria insufficiente: niente."},
        {"runtime_error", [] { throw std::runtime_error("disco pieno"); }, "", "Lavoro di prova: disco pieno"},
        {"not an exception", [] { throw 42; }, "", "Lavoro di prova."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job<int> job;
        std::string error;
        ASSERT_TRUE(job.start(
            [body = c.body](JobContext&) {
                body();
                return 1;
            },
            "Lavoro di prova", error, c.outOfMemory));
        job.wait();
        ASSERT_TRUE(job.ready());
        const JobOutcome<int> outcome = job.take();
        EXPECT_FALSE(outcome.value.has_value());
        EXPECT_EQ(outcome.error, c.expected);
        EXPECT_FALSE(job.busy()) << "free for the next start";
    }
}

// A body runs below the sound thread's priority, and so do the threads it starts; the
// thread that started it keeps its own.
TEST(Job, RunsBelowTheSound) {
    const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    Job<std::pair<int, int>> job;
    std::string error;
    ASSERT_TRUE(job.start(
        [](JobContext&) {
            int helperNice = 0;
            std::thread helper([&] { helperNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); });
            helper.join();
            return std::make_pair(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), helperNice);
        },
        "Lavoro di prova", error));
    job.wait();
    const JobOutcome<std::pair<int, int>> outcome = job.take();
    ASSERT_TRUE(outcome.value.has_value()) << outcome.error;
    EXPECT_GE(outcome.value->first, std::max(before, 10));
    EXPECT_EQ(outcome.value->second, outcome.value->first);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), before);
}

TEST(Job, OneAtATimeAndItsResultComesOutOnce) {
    Job<int> job;
    std::string error;
    ASSERT_TRUE(job.start([](JobContext& c) {
        c.pause(std::chrono::seconds(30));
        return 7;
    }, "Lavoro di prova", error));
    EXPECT_FALSE(job.start([](JobContext&) { return 8; }, "Lavoro di prova", error));
    EXPECT_EQ(error, "Operazione già in corso.");
    job.cancelAndWait();  // the pause ends at the cancel, not after 30 s
    const JobOutcome<int> outcome = job.take();
    EXPECT_EQ(outcome.value, 7);
    EXPECT_TRUE(outcome.cancelled);
}

// The limb work meter sees the flag: a long computation stops at its next charge.
TEST(Job, CancelStopsMeteredWorkInTheMiddle) {
    Job<int> job;
    std::string error;
    std::atomic<bool> running{false};
    ASSERT_TRUE(job.start(
        [&running](JobContext&) {
            running = true;
            BigIntOm x = BigIntOm::fromString(std::string(2000, '7'));
            for (;;) x = x.multiply(x).quotient(x);  // endless, metered
            return 0;
        },
        "Calcolo", error));
    while (!running) std::this_thread::yield();
    job.cancelAndWait();
    const JobOutcome<int> outcome = job.take();
    EXPECT_FALSE(outcome.value.has_value());
    EXPECT_EQ(outcome.error, "Calcolo: annullata.");
}

// A lock of a real formula that takes a while: cancelled through the meter, not waited for.
TEST(LockJob, ClosingDuringAHeavyLockCancelsIt) {
    auto app = std::make_unique<AppState>();
    app->setFormula("zeta(3)^40 * sin(exp(50))");
    ASSERT_TRUE(startLock(*app, LockKind::Direct));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // What closing does first (each job's destructor): cancel, then join.
    app->jobs.lock.cancelAndWait();
    const JobOutcome<LockOutcome> outcome = app->jobs.lock.take();
    EXPECT_TRUE(outcome.cancelled);
    // The meter's stop comes back as the evaluation's refusal: nothing would be locked.
    ASSERT_TRUE(outcome.value.has_value()) << outcome.error;
    EXPECT_TRUE(outcome.value->direct.refused);
    EXPECT_NE(outcome.value->direct.refusal.find("Calcolo annullato."), std::string::npos)
        << outcome.value->direct.refusal;
    app.reset();
}

// Out of memory in a worker: the job reports it and the tool goes on. Run in a child
// process, since the address-space limit would hold for the whole test program.
bool jobsSurviveMemoryRunningOut(const std::string& folder) {
    AppState app;
    // A tone, so that the measurement goes on to transform the whole trace.
    std::vector<float> samples(std::size_t{50} << 20);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.25f * std::sin(0.0576f * static_cast<float>(i % 109));
    app.sound.lock()->generator.loadTrace(TraceBuffer(std::move(samples)), 48000);
    const std::string onto = folder + "/t.onto";
    saveOntoAction(app, [&] { return std::optional<std::string>(onto); });
    if (app.statusLog != "File .onto salvato: " + onto) return false;
    rlimit cap{};
    cap.rlim_cur = cap.rlim_max = test::addressSpaceInUse() + (std::size_t{96} << 20);
    if (setrlimit(RLIMIT_AS, &cap) != 0) return false;

    app.exportSeconds = 600.0f;
    exportAudioAction(app, [&] { return std::optional<std::string>(folder + "/t.wav"); });
    settleJobs(app);
    std::fprintf(stderr, "export: %s\n", app.statusLog.c_str());
    const bool exportSaid = app.statusLog.rfind("File audio esportato", 0) == 0 ||
                            app.statusLog.rfind("Memoria insufficiente", 0) == 0 ||
                            app.statusLog.rfind("Esportazione audio interrotta", 0) == 0 ||
                            app.statusLog.rfind("Errore", 0) == 0;
    // The file's 200 MB cannot be read beside the trace within the limit.
    loadOntoAction(app, [&] { return std::optional<std::string>(onto); });
    settleJobs(app);
    std::fprintf(stderr, "load: %s\n", app.statusLog.c_str());
    const bool loadSaid = app.statusLog == kOntoOutOfMemoryMessage;
    // The fine measurement works in bounded blocks: with next to nothing left, FFTW (which
    // would end the program on a failed allocation of its own) is not even asked, and the
    // panel says so. The allocator may still hand the job room that earlier jobs' threads
    // left mapped and the limit counted (their arenas, a cached stack): then the measurement
    // runs, and must be right.
    cap.rlim_cur = cap.rlim_max = test::addressSpaceInUse() + (std::size_t{1} << 20);
    if (setrlimit(RLIMIT_AS, &cap) != 0) return false;
    startMeasurement(app);
    settleJobs(app);
    std::fprintf(stderr, "measurement: %s\n", app.fineEstimateText.c_str());
    // The trace repeats every 109 samples: 48000 / 109 = 440.3669... Hz.
    const bool measureSaid = app.fineEstimateText.rfind("Stima fine non disponibile: ", 0) == 0 ||
                             app.fineEstimateText.rfind("Stima fine: 440.3669", 0) == 0;
    return exportSaid && loadSaid && measureSaid && app.sound.lock()->generator.trace.size() == (std::size_t{50} << 20);
}

TEST(JobMemory, ExportLoadAndMeasurementRunningOutOfMemoryEndWithAMessage) {
    test::TempDir dir;
    EXPECT_EXIT(std::exit(jobsSurviveMemoryRunningOut(dir.path) ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace veltrano
