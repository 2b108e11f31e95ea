// SPDX-License-Identifier: GPL-3.0-or-later
// The drop callback and the frame's side of it.
#include "app/views/window_drop.h"

#include <GLFW/glfw3.h>

#include <string>
#include <utility>
#include <vector>

#include "app/state/open_file_actions.h"

namespace veltrano {

void acceptDrops(GLFWwindow* window) { glfwSetDropCallback(window, queueDrop); }

void queueDrop(GLFWwindow* window, int count, const char** paths) {
    // The user pointer must be the window's InputQueue. Only queuing happens here, since this runs
    // inside glfwPollEvents.
    static_cast<InputQueue*>(glfwGetWindowUserPointer(window))->pushDrop(count, paths);
}

void openDroppedFiles(AppState& app, InputQueue& queue) {
    if (queue.droppedPaths.empty()) return;
    // exchange empties the queue, so the same drop is not opened again next frame.
    const std::vector<std::string> dropped = std::exchange(queue.droppedPaths, {});
    openFileAction(app, dropped.front());
    // If three files were dropped, the first opens and the status line gains "dei 3 file
    // trascinati".
    if (dropped.size() > 1) {
        app.statusLog += " (aperto solo il primo dei " + std::to_string(dropped.size()) + " file trascinati)";
    }
}

}  // namespace veltrano
