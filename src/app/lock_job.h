// SPDX-License-Identifier: GPL-3.0-or-later
// A lock evaluated away from the frame: the window keeps drawing while a heavy formula is
// worked out, and the result is applied between two frames on the frame's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "app/app_state.h"
#include "app/lock_actions.h"
#include "app/radar_actions.h"

namespace veltrano {

inline constexpr const char* kLockRunningStatus = "Calcolo in corso...";
inline constexpr const char* kLockSupersededStatus =
    "Aggancio annullato: durante il calcolo il Generatore ha ricevuto altro da suonare.";

enum class LockKind { Direct, Radar };

// What the worker owns: its inputs were copied in, its result waits here. Shared with the
// worker, so a worker abandoned at exit never touches freed state.
struct LockSlot {
    LockKind kind = LockKind::Direct;
    std::string formula;
    std::int32_t radarCycles = 0;
    std::chrono::milliseconds testDelay{0};
    std::uint64_t replacementsAtStart = 0;  // AppState::generatorReplacements at the press
    FormulaLock direct;
    RadarLock radar;
    std::atomic<bool> done{false};
};

// The lock buttons: stops a capture and starts the evaluation of the formula as it stands;
// refused (false, nothing changes) while another lock is being evaluated.
bool startLock(AppState& app, LockKind kind);
// Applies a finished evaluation as the synchronous lock would; true when one was applied.
bool finishLock(AppState& app);
bool lockRunning(const AppState& app);
// Blocks until the running evaluation is finished (tests); finishLock then applies it.
void waitForLock(AppState& app);
// At exit with an evaluation still running: lets the worker go. The process must then end
// without running destructors (std::quick_exit), since the worker may still be computing.
void abandonLock(AppState& app);

}  // namespace veltrano
