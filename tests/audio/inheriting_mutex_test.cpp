// SPDX-License-Identifier: GPL-3.0-or-later
// Priority inversion on one CPU: a thread of low priority holds the lock, a real-time thread
// waits for it and a busy real-time thread of middle priority arrives before the holder lets
// go. With a plain mutex the holder never gets the CPU until the busy thread is done; with
// the inheriting mutex it is raised above the busy thread and hands the lock over at once.
#include "audio/inheriting_mutex.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "audio/sound_state.h"

namespace veltrano {
namespace {

using Clock = std::chrono::steady_clock;

// A thread that starts already on `cpu` under SCHED_FIFO at `priority`: it never runs as an
// ordinary thread on a CPU that real-time threads keep busy.
class PlacedThread {
public:
    PlacedThread(int cpu, int priority, std::function<void()> body) : body_(std::move(body)) {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_param param{};
        param.sched_priority = priority;
        pthread_attr_setaffinity_np(&attributes, sizeof(set), &set);
        pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy(&attributes, SCHED_FIFO);
        pthread_attr_setschedparam(&attributes, &param);
        started_ = pthread_create(&thread_, &attributes, &PlacedThread::run, this) == 0;
        pthread_attr_destroy(&attributes);
    }
    PlacedThread(const PlacedThread&) = delete;
    PlacedThread& operator=(const PlacedThread&) = delete;
    ~PlacedThread() { join(); }
    bool started() const { return started_; }
    void join() {
        if (started_ && !joined_) pthread_join(thread_, nullptr);
        joined_ = true;
    }

private:
    static void* run(void* self) {
        static_cast<PlacedThread*>(self)->body_();
        return nullptr;
    }
    std::function<void()> body_;
    pthread_t thread_{};
    bool started_ = false;
    bool joined_ = false;
};

// The n-th CPU this process may run on (from 0), or -1.
int allowedCpu(int n) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set) && n-- == 0) return cpu;
    }
    return -1;
}

enum class Outcome { Unplaced, LockBeforeBusyEnded, LockAfterBusyEnded };

// One run of the scenario on `cpu`, from a thread on another CPU that gives the word: once
// the busy thread is in place, the holder is told to let go and must get the CPU back.
template <class M>
Outcome runScenario(M& mutex, int cpu) {
    const int low = sched_get_priority_min(SCHED_FIFO);
    std::atomic<bool> held{false}, waiting{false}, release{false}, busyEnded{false};
    std::atomic<bool> endedWhenLocked{false};

    // Real-time too, at the lowest priority: an ordinary thread would be let in now and then
    // by the kernel's share for ordinary threads, which hides the inversion in the test.
    PlacedThread holder(cpu, low, [&] {
        std::lock_guard<M> lock(mutex);
        held = true;
        while (!release) {
        }
    });
    if (!holder.started()) return Outcome::Unplaced;
    while (!held) std::this_thread::yield();
    PlacedThread waiter(cpu, low + 2, [&] {
        waiting = true;
        std::lock_guard<M> lock(mutex);
        endedWhenLocked = busyEnded.load();
    });
    if (!waiter.started()) {
        release = true;
        return Outcome::Unplaced;
    }
    while (!waiting) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Well under the kernel's real-time share of a second, so nothing else is let in.
    PlacedThread busy(cpu, low + 1, [&] {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(300);
        while (Clock::now() < end) {
        }
        busyEnded = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    release = true;
    busy.join();
    waiter.join();
    holder.join();
    if (!busy.started()) return Outcome::Unplaced;
    return endedWhenLocked ? Outcome::LockAfterBusyEnded : Outcome::LockBeforeBusyEnded;
}

// The scenario with the mutex type `M`, given the word from a second CPU, so that the
// real-time threads never hold up the thread that starts them.
template <class M>
Outcome lockWhileBusyThreadRuns() {
    M mutex;
    Outcome outcome = Outcome::Unplaced;
    std::thread([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(allowedCpu(1), &set);
        if (pthread_setaffinity_np(pthread_self(), sizeof(set), &set) == 0) outcome = runScenario(mutex, allowedCpu(0));
    }).join();
    return outcome;
}

bool realTimeAllowed() {
    PlacedThread probe(allowedCpu(0), sched_get_priority_min(SCHED_FIFO), [] {});
    return probe.started();
}

TEST(InheritingMutex, HolderIsRaisedAboveABusyThreadWhileTheSoundWaits) {
    ASSERT_TRUE(SoundState().lockInheritsPriority());
    if (allowedCpu(1) < 0) GTEST_SKIP() << "one CPU only";
    if (!realTimeAllowed()) GTEST_SKIP() << "no right to real-time scheduling here";
    // The scenario shows the inversion with a plain mutex, or it proves nothing.
    ASSERT_EQ(lockWhileBusyThreadRuns<std::mutex>(), Outcome::LockAfterBusyEnded);
    EXPECT_EQ(lockWhileBusyThreadRuns<InheritingMutex>(), Outcome::LockBeforeBusyEnded);
}

}  // namespace
}  // namespace veltrano
