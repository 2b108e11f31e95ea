// SPDX-License-Identifier: GPL-3.0-or-later
// Everything the sound thread shares with the frame, in one type that owns the mutex: the
// generator, the two devices and the silent stepping's speed. The only way in is lock(),
// which hands out the shared part together with the held mutex, so nothing can touch it
// unlocked. The lock guards bookkeeping only: traces are shared immutable buffers, taken by
// reference under it and used outside it; devices are opened before it is taken, and a
// device let go under it is closed by the holder once it has unlocked.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>  // std::unique_lock

#include <time.h>  // clock_gettime: a thread's own CPU time

#include "audio/audio_input.h"
#include "audio/audio_output.h"
#include "audio/inheriting_mutex.h"
#include "audio/sound_thread.h"
#include "generator/generator_state.h"

namespace veltrano {

// What the lock guards.
struct SoundShared {
    GeneratorState generator;
    AudioOutputDevice output;
    AudioInputDevice input;
    // "Vel. Visiva": samples the silent generator steps per kSilentStepPeriod.
    std::int32_t visualSpeed = 32;
    // Silent stepping's share of a step not yet taken.
    std::chrono::nanoseconds silentCarry{0};

    SoundShared() {
        output.retired.deferred = true;
        input.retired.deferred = true;
    }
};

class SoundState {
public:
    // The shared part with the mutex held, for as long as this lives.
    class Locked {
    public:
        SoundShared* operator->() const { return shared_; }
        SoundShared& operator*() const { return *shared_; }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;
        // Unlocks, then closes the devices let go meanwhile: a close waits for the device's
        // own thread, which nobody waiting for the lock should.
        ~Locked() {
            RetiredSounds closing;
            shared_->output.retired.moveTo(closing);
            shared_->input.retired.moveTo(closing);
            if (measured_) owner_->noteHold(HoldClock::now() - since_, threadCpuNow() - cpuSince_);
            lock_.unlock();
        }

    private:
        friend class SoundState;
        explicit Locked(SoundState& owner)
            : lock_(owner.mutex_),
              shared_(&owner.shared_),
              owner_(&owner),
              measured_(owner.measuringHolds_.load(std::memory_order_relaxed)),
              since_(measured_ ? HoldClock::now() : HoldClock::time_point{}),
              cpuSince_(measured_ ? threadCpuNow() : std::chrono::nanoseconds{0}) {}
        std::unique_lock<InheritingMutex> lock_;
        SoundShared* shared_;
        SoundState* owner_;
        bool measured_;
        std::chrono::steady_clock::time_point since_;
        std::chrono::nanoseconds cpuSince_;
    };

    SoundState() = default;
    SoundState(const SoundState&) = delete;
    SoundState& operator=(const SoundState&) = delete;
    // The thread stops first, then the devices close.
    ~SoundState() {
        stopThread();
        Locked s = lock();
        s->input.close();
        s->output.close();
    }

    Locked lock() { return Locked(*this); }
    // Whether a holder of the lock is raised to the sound thread's priority while it waits.
    bool lockInheritsPriority() const { return mutex_.inheritsPriority(); }

    // Runs the sound pump on the sound thread from now on (the window does this at start).
    // `around`, when given, is called with each step and must run it (benchmarks time it).
    using StepWrapper = std::function<void(const std::function<void()>& step)>;
    void startThread(StepWrapper around = {});
    // Returns once the thread has finished its step and joined; harmless when not running.
    void stopThread() { thread_.stop(); }

    // Benchmarks: from now on every holder times how long it keeps the lock (four clock
    // readings per lock); the longest holds since the last reset, the sound thread's and
    // everyone else's apart. The wall time includes any preemption of the holder by other
    // programs; the holder's own CPU time is what its code costs under the lock.
    void measureHolds(bool on) { measuringHolds_.store(on, std::memory_order_relaxed); }
    void resetLongestHold() {
        for (std::atomic<std::int64_t>& slot : longestHoldNs_) slot.store(0, std::memory_order_relaxed);
    }
    std::chrono::nanoseconds longestHoldOutsideSoundThread() const { return longest(0); }
    std::chrono::nanoseconds longestHoldBySoundThread() const { return longest(1); }
    std::chrono::nanoseconds longestHoldCpuOutsideSoundThread() const { return longest(2); }
    std::chrono::nanoseconds longestHoldCpuBySoundThread() const { return longest(3); }

private:
    using HoldClock = std::chrono::steady_clock;
    static std::chrono::nanoseconds threadCpuNow() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    }
    // Called with the lock held, so holders never race on a maximum.
    void noteHold(HoldClock::duration held, std::chrono::nanoseconds cpu) {
        const int who = thread_.isCurrent() ? 1 : 0;
        raise(longestHoldNs_[who], std::chrono::duration_cast<std::chrono::nanoseconds>(held).count());
        raise(longestHoldNs_[2 + who], cpu.count());
    }
    static void raise(std::atomic<std::int64_t>& slot, std::int64_t ns) {
        if (ns > slot.load(std::memory_order_relaxed)) slot.store(ns, std::memory_order_relaxed);
    }
    std::chrono::nanoseconds longest(int who) const {
        return std::chrono::nanoseconds(longestHoldNs_[who].load(std::memory_order_relaxed));
    }

    InheritingMutex mutex_;
    SoundShared shared_;
    SoundThread thread_;
    std::atomic<bool> measuringHolds_{false};
    // Wall: outside, sound thread; CPU: outside, sound thread.
    std::atomic<std::int64_t> longestHoldNs_[4] = {};
};

// Changes what plays with the outgoing sound crossfaded: `change(shared)` runs in the hold
// that starts the fade, and what would have played next is rendered between two holds,
// away from the lock. Returns what `change` returns, for the caller to free after unlocking.
template <class Change>
auto crossfadeInto(SoundState& sound, Change&& change) {
    CrossfadeAhead ahead;
    {
        const SoundState::Locked s = sound.lock();
        ahead = s->output.prepareCrossfade(s->generator);
    }
    AudioOutputDevice::renderCrossfade(ahead);
    const SoundState::Locked s = sound.lock();
    s->output.beginCrossfade(s->generator, ahead);
    return change(*s);
}

}  // namespace veltrano
