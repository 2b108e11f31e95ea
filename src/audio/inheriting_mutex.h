// SPDX-License-Identifier: GPL-3.0-or-later
// A mutex whose holder is raised to the priority of the threads waiting for it. The sound
// thread runs above ordinary threads; when it waits for the sound lock held by the frame or
// a background job, that holder must not be held up in turn by ordinary work on a busy
// machine, or the device runs dry (priority inversion).
#pragma once

#include <pthread.h>

namespace veltrano {

class InheritingMutex {
public:
    InheritingMutex() {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        // Where the protocol is not supported the mutex stays a plain one.
        inherits_ = pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT) == 0;
        if (pthread_mutex_init(&mutex_, &attributes) != 0) {
            pthread_mutex_init(&mutex_, nullptr);
            inherits_ = false;
        }
        pthread_mutexattr_destroy(&attributes);
    }
    ~InheritingMutex() { pthread_mutex_destroy(&mutex_); }
    InheritingMutex(const InheritingMutex&) = delete;
    InheritingMutex& operator=(const InheritingMutex&) = delete;

    void lock() { pthread_mutex_lock(&mutex_); }
    bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }
    void unlock() { pthread_mutex_unlock(&mutex_); }

    // Whether the mutex was made with priority inheritance.
    bool inheritsPriority() const { return inherits_; }

private:
    pthread_mutex_t mutex_;
    bool inherits_ = false;
};

}  // namespace veltrano
