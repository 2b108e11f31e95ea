// SPDX-License-Identifier: GPL-3.0-or-later
// The sound pump, run by the sound thread every few milliseconds: draining the capture,
// refilling the playback buffers (both during a calibration), or else stepping the generator
// silently so that the oscilloscope still moves; and closing an output whose stop has faded
// out.
#pragma once

#include <chrono>

#include "audio/sound_state.h"

namespace veltrano {

// Silent stepping makes "Vel. Visiva" samples per this much time, as one frame used to.
inline constexpr std::chrono::nanoseconds kSilentStepPeriod{16'666'667};

// The panel's bounds of "Vel. Visiva"; a speed set elsewhere is held to them.
inline constexpr std::int32_t kMinVisualSpeed = 1;
inline constexpr std::int32_t kMaxVisualSpeed = 150;

// One step on the locked state; `elapsed` is the time since the previous step.
void runSoundPump(SoundShared& s, std::chrono::nanoseconds elapsed);
// The same taking the lock, as the sound thread does: held for a quarter of a playback
// buffer's synthesis at a time, taken again for the next.
void runSoundPump(SoundState& sound, std::chrono::nanoseconds elapsed);

}  // namespace veltrano
