// SPDX-License-Identifier: GPL-3.0-or-later
// The sound thread: calls one step at a steady pace, independent of the window's frames,
// until stopped. It knows nothing of what the step shares; the step takes its own lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace veltrano {

struct SoundThread {
    // A quarter of one 1024-frame period at 48000 Hz: the four queued periods (85 ms) never
    // run dry while the thread gets the processor at all.
    static constexpr std::chrono::milliseconds kPeriod{5};

    SoundThread() = default;
    SoundThread(const SoundThread&) = delete;
    SoundThread& operator=(const SoundThread&) = delete;
    ~SoundThread() { stop(); }

    // `step` gets the time since its previous call (kPeriod on the first). Starting a
    // running thread stops it first.
    void start(std::function<void(std::chrono::nanoseconds)> step);
    // Returns once the thread has finished its step and joined; harmless when not running.
    void stop();
    // Whether the caller is this thread (the sound state's hold meter tells holders apart).
    bool isCurrent() const { return std::this_thread::get_id() == runningId.load(std::memory_order_relaxed); }

private:
    std::thread worker;
    std::atomic<std::thread::id> runningId{};
    std::mutex wakeMutex;
    std::condition_variable wake;
    bool stopping = false;
};

}  // namespace veltrano
