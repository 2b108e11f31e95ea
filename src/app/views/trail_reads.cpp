// SPDX-License-Identifier: GPL-3.0-or-later
// inotify on the trail's folder, read on a thread of its own that ends through an eventfd.
#include "app/views/trail_reads.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <utility>

namespace veltrano {

// Calling stop first ends any earlier watch, so a second start replaces the first instead of
// leaking its thread and descriptors.
bool TrailReads::start(const std::string& trailPath, std::function<void()> wake) {
    stop();
    const std::filesystem::path path(trailPath);
    // A bare file name has no parent, so the current folder is watched.
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : std::string(".");
    const std::string name = path.filename().string();
    watch_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    stop_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (watch_ < 0 || stop_ < 0 || inotify_add_watch(watch_, folder.c_str(), IN_OPEN) < 0) {
        stop();
        return false;
    }
    thread_ = std::thread([this, name, wake = std::move(wake)] {
        alignas(inotify_event) std::array<char, 4096> events{};
        for (;;) {
            pollfd fds[2] = {{watch_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) continue;
            // A stop request wins over pending inotify events, so no wake follows stop.
            if (fds[1].revents != 0) return;
            const ssize_t n = read(watch_, events.data(), events.size());
            bool opened = false;
            // Records vary in length: each is the fixed header plus e->len name bytes, and only
            // whole headers inside the n bytes read are examined.
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events.data() + at);
                if (e->len > 0 && std::strcmp(e->name, name.c_str()) == 0) opened = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
            // wake is called at most once per read, however many opens of the trail it held.
            if (opened) wake();
        }
    });
    return true;
}

void TrailReads::stop() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        // Writing 1 makes the eventfd readable and ends the thread's poll. The join comes before
        // the descriptors are closed, so the thread never polls a closed one.
        [[maybe_unused]] const ssize_t written = write(stop_, &one, sizeof one);
        thread_.join();
    }
    // Both descriptors are reset to -1, so a repeated stop or the destructor's call closes nothing
    // twice.
    for (int* fd : {&watch_, &stop_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

}  // namespace veltrano
