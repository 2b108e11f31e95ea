// SPDX-License-Identifier: GPL-3.0-or-later
// A lock evaluated away from the frame: the window keeps drawing while a heavy formula is
// worked out, and the result is applied at the top of a frame, on the frame's thread.
#pragma once

#include "app/state/app_state.h"

namespace veltrano {

inline constexpr const char* kLockRunningStatus = "Calcolo in corso...";
inline constexpr const char* kLockSupersededStatus =
    "Aggancio annullato: durante il calcolo il Generatore ha ricevuto altro da suonare.";

// The lock buttons: stops a capture and starts the evaluation of the formula as it stands;
// refused (false, nothing changes) while another lock is being evaluated. A worker that
// cannot start says so in the status line and returns false.
bool startLock(AppState& app, LockKind kind);
// Applies a finished evaluation as the synchronous lock would; true when one was applied.
bool finishLock(AppState& app);
bool lockRunning(const AppState& app);
// Blocks until the running evaluation is finished (tests); finishLock then applies it.
void waitForLock(AppState& app);

}  // namespace veltrano
