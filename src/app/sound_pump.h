// SPDX-License-Identifier: GPL-3.0-or-later
// The sound pump, run by the sound thread every few milliseconds: exactly one of draining
// the capture, refilling the playback buffers, or stepping the generator silently so that
// the oscilloscope still moves; and closing an output whose stop has faded out.
#pragma once

#include <chrono>

#include "app/app_state.h"

namespace veltrano {

// Silent stepping makes "Vel. Visiva" samples per this much time, as one frame used to.
inline constexpr std::chrono::nanoseconds kSilentStepPeriod{16'666'667};

// One step under soundMutex; `elapsed` is the time since the previous step.
void runSoundPump(AppState& app, std::chrono::nanoseconds elapsed);

// The window runs the pump on app.soundThread from the start; app.soundThread.stop()
// joins it, which the window does before closing the devices.
void startSoundThread(AppState& app);

}  // namespace veltrano
