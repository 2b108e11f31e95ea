// SPDX-License-Identifier: GPL-3.0-or-later
// The sound thread's loop: step, then sleep until the next period or until stopped.
#include "audio/sound_thread.h"

#include <pthread.h>
#include <sched.h>

#include <utility>

namespace veltrano {

void SoundThread::start(std::function<void(std::chrono::nanoseconds)> step) {
    stop();
    stopping = false;
    worker = std::thread([this, step = std::move(step)] {
        // Best effort, as audio threads do: a busy machine then still gives the step its few
        // microseconds in time. Without the right to it the thread keeps the normal policy.
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        runningId.store(std::this_thread::get_id(), std::memory_order_relaxed);
        using Clock = std::chrono::steady_clock;
        Clock::time_point last = Clock::now() - kPeriod;
        std::unique_lock<std::mutex> lock(wakeMutex);
        while (!stopping) {
            lock.unlock();
            const Clock::time_point now = Clock::now();
            step(now - last);
            last = now;
            lock.lock();
            wake.wait_until(lock, now + kPeriod, [this] { return stopping; });
        }
    });
}

void SoundThread::stop() {
    if (!worker.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(wakeMutex);
        stopping = true;
    }
    wake.notify_all();
    worker.join();
}

}  // namespace veltrano
