// SPDX-License-Identifier: GPL-3.0-or-later
// Files dropped on the window. GLFW calls the drop callback from inside glfwPollEvents; it
// only queues the paths in the window's input queue, and the frame opens them.
#pragma once

#include "app/state/app_state.h"
#include "app/views/input_queue.h"

struct GLFWwindow;

namespace veltrano {

// Installs queueDrop on a window whose user pointer is its InputQueue.
void acceptDrops(GLFWwindow* window);

// GLFW's drop callback: the paths join the window's input queue (its user pointer).
void queueDrop(GLFWwindow* window, int count, const char** paths);

// Once per frame, before the panel: the first file dropped since the last frame opens
// through openFileAction (one load runs at a time, and each would replace the one before);
// the status line says how many others were left out.
void openDroppedFiles(AppState& app, InputQueue& queue);

}  // namespace veltrano
