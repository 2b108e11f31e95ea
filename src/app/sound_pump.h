// The frame's sound pump: exactly one of draining the capture, refilling the playback
// buffers, or stepping the generator silently so that the oscilloscope still moves.
#pragma once

#include "app/app_state.h"

namespace veltrano {

void runSoundPump(AppState& app);

}  // namespace veltrano
