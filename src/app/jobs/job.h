// SPDX-License-Identifier: GPL-3.0-or-later
// The one shape of background work: a body run on its own thread with everything it needs
// copied or shared in, a result and a done flag out. Whatever the body throws becomes a
// status message, so no worker can end the program; cancelling sets a flag that the limb
// work meter sees, and the thread is always joined, never let go.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "bigmath/big_int.h"

namespace veltrano {

// What a body sees of its job: the cancel flag and a place for its progress.
class JobContext {
public:
    bool cancelled() const { return cancel_.load(std::memory_order_relaxed); }
    void setProgress(double done) { progress_.store(done, std::memory_order_relaxed); }
    // Sleeps up to `length`, returning early once cancelled (test delays).
    void pause(std::chrono::milliseconds length) const;

private:
    template <class>
    friend class Job;
    std::atomic<bool> cancel_{false};
    std::atomic<double> progress_{0.0};
};

inline void JobContext::pause(std::chrono::milliseconds length) const {
    const auto end = std::chrono::steady_clock::now() + length;
    while (!cancelled() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A finished job's outcome: its value, or the status message that says why there is none.
template <class Result>
struct JobOutcome {
    std::optional<Result> value;
    std::string error;
    bool cancelled = false;
};

template <class Result>
class Job {
public:
    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job() { cancelAndWait(); }

    // Runs body(JobContext&) -> Result on a new thread. `failure` starts the message of a
    // body that throws ("Esportazione audio interrotta"); `outOfMemory`, when given, is the
    // whole message for std::bad_alloc. False, with the reason in `error`, when the thread
    // cannot start or a job is already here.
    template <class Body>
    bool start(Body body, std::string failure, std::string& error, std::string outOfMemory = {});

    bool busy() const { return shared_ != nullptr; }
    bool ready() const { return shared_ && shared_->done.load(std::memory_order_acquire); }
    double progress() const { return shared_ ? shared_->context.progress_.load(std::memory_order_relaxed) : 0.0; }
    std::chrono::steady_clock::time_point started() const { return started_; }

    // Asks the body to stop; it ends at its next check of the work meter or its context.
    void cancel() {
        if (shared_) shared_->context.cancel_.store(true, std::memory_order_relaxed);
    }
    // Blocks until the body has returned (its outcome then waits for take()).
    void wait() {
        if (worker_.joinable()) worker_.join();
    }
    void cancelAndWait() {
        cancel();
        wait();
    }
    // Once ready(): joins and hands the outcome over; the job is free for the next start.
    JobOutcome<Result> take() {
        wait();
        JobOutcome<Result> outcome;
        if (shared_) {
            outcome.value = std::move(shared_->value);
            outcome.error = std::move(shared_->error);
            outcome.cancelled = shared_->context.cancelled();
        }
        shared_.reset();
        return outcome;
    }

private:
    // Shared with the worker, which writes value or error and then done.
    struct Shared {
        JobContext context;
        std::optional<Result> value;
        std::string error;
        std::atomic<bool> done{false};
    };
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
    std::chrono::steady_clock::time_point started_{};
};

// Background work gives way to the sound: on a busy machine the sound thread's few
// microseconds per period come before a load, a measurement or an export (and the threads
// these start, which inherit the setting). Lowering its own priority needs no right.
inline void runBelowTheSound() {
    constexpr int kBackgroundNice = 10;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice);
}

template <class Result>
template <class Body>
bool Job<Result>::start(Body body, std::string failure, std::string& error, std::string outOfMemory) {
    if (busy()) {
        error = "Operazione già in corso.";
        return false;
    }
    if (outOfMemory.empty()) outOfMemory = failure + ": memoria insufficiente.";
    try {
        auto shared = std::make_shared<Shared>();
        worker_ = std::thread([shared, body = std::move(body), failure, outOfMemory]() mutable {
            runBelowTheSound();
            try {
                const WorkCancelScope cancelScope(shared->context.cancel_);
                shared->value.emplace(body(shared->context));
            } catch (const std::bad_alloc&) {
                shared->error = outOfMemory;
            } catch (const WorkCancelled&) {
                shared->error = failure + ": annullata.";
            } catch (const std::exception& e) {
                shared->error = failure + ": " + e.what();
            } catch (...) {
                shared->error = failure + ".";
            }
            shared->done.store(true, std::memory_order_release);
        });
        shared_ = std::move(shared);
    } catch (const std::system_error& e) {
        // A thread's stack that cannot be mapped is memory running out too (EAGAIN).
        const bool memory = e.code() == std::errc::resource_unavailable_try_again || e.code() == std::errc::not_enough_memory;
        error = memory ? outOfMemory : failure + ": impossibile avviare il lavoro in background.";
        return false;
    } catch (const std::bad_alloc&) {
        error = outOfMemory;
        return false;
    }
    started_ = std::chrono::steady_clock::now();
    return true;
}

}  // namespace veltrano
