// SPDX-License-Identifier: GPL-3.0-or-later
// The test hook's wake-up: an idle window waits for input, yet a test that reads the trail
// is waiting for frames. A thread watches the trail's folder and calls `wake` each time the
// trail is opened by someone else (the program itself only renames a new one into place).
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace veltrano {

class TrailReads {
public:
    TrailReads() = default;
    TrailReads(const TrailReads&) = delete;
    TrailReads& operator=(const TrailReads&) = delete;
    ~TrailReads() { stop(); }

    // Watches `trailPath`; false when the folder cannot be watched (the window then draws on
    // at its idle pace only).
    bool start(const std::string& trailPath, std::function<void()> wake);
    void stop();

private:
    std::thread thread_;
    int watch_ = -1;  // the inotify descriptor
    int stop_ = -1;   // an eventfd that ends the thread's wait
};

}  // namespace veltrano
