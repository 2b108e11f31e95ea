// SPDX-License-Identifier: GPL-3.0-or-later
// Removing a render's temporary file from a signal handler. The handler may only make
// async-signal-safe calls, so what it needs lives in a fixed buffer and a lock-free flag
// set by the writer's watch, never in a std::string.
#include "cli/signal_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace veltrano {

namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Process-wide because a signal handler can reach nothing else.
char temporaryPath[PATH_MAX];
std::atomic<bool> temporaryExists{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads the flag");

void removeAndDie(int sig) {
    if (temporaryExists.load()) ::unlink(temporaryPath);
    // The default action on the same signal, so the shell sees 128 + sig. The signal is
    // held while its handler runs, so it ends the process as soon as this returns.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void created(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length >= sizeof temporaryPath) return;  // the writer's names are shorter
    std::memcpy(temporaryPath, path, length + 1);
    temporaryExists.store(true);
}

void gone() { temporaryExists.store(false); }

constexpr TemporaryFileWatch kWatch{created, gone};

}  // namespace

const TemporaryFileWatch& removeTemporaryFileOnSignal() {
    struct sigaction action {};
    action.sa_handler = removeAndDie;
    sigemptyset(&action.sa_mask);
    // A second signal waits until the first one's handler has unlinked the file.
    for (const int s : kCleanupSignals) sigaddset(&action.sa_mask, s);
    for (const int s : kCleanupSignals) {
        struct sigaction previous {};
        if (::sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(s, &action, nullptr);
    }
    return kWatch;
}

}  // namespace veltrano
