// SPDX-License-Identifier: GPL-3.0-or-later
// The needle transport under the action row: seek two seconds, play/pause, stop at the
// origin, and a scrub slider in trace playback. Drawn only while the generator is not idle.
#pragma once

#include "app/state/app_state.h"
#include "app/views/button_trail.h"

namespace veltrano {

void drawNeedleTransport(AppState& app, ButtonTrail& trail);

}  // namespace veltrano
