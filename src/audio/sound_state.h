// SPDX-License-Identifier: GPL-3.0-or-later
// Everything the sound thread shares with the frame, in one type that owns the mutex: the
// generator, the two devices and the silent stepping's speed. The only way in is lock(),
// which hands out the shared part together with the held mutex, so nothing can touch it
// unlocked. Every locked step is short and O(1) in the length of a trace: traces are shared
// immutable buffers, taken by reference under the lock and used outside it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>  // std::unique_lock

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
};

class SoundState {
public:
    // The shared part with the mutex held, for as long as this lives.
    class Locked {
    public:
        SoundShared* operator->() const { return shared_; }
        SoundShared& operator*() const { return *shared_; }

    private:
        friend class SoundState;
        Locked(InheritingMutex& mutex, SoundShared& shared) : lock_(mutex), shared_(&shared) {}
        std::unique_lock<InheritingMutex> lock_;
        SoundShared* shared_;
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

    Locked lock() { return Locked(mutex_, shared_); }
    // Whether a holder of the lock is raised to the sound thread's priority while it waits.
    bool lockInheritsPriority() const { return mutex_.inheritsPriority(); }

    // Runs the sound pump on the sound thread from now on (the window does this at start).
    // `around`, when given, is called with each step and must run it (benchmarks time it).
    using StepWrapper = std::function<void(const std::function<void()>& step)>;
    void startThread(StepWrapper around = {});
    // Returns once the thread has finished its step and joined; harmless when not running.
    void stopThread() { thread_.stop(); }

private:
    InheritingMutex mutex_;
    SoundShared shared_;
    SoundThread thread_;
};

}  // namespace veltrano
