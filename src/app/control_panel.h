// The control panel: formula field and presets, settings, harmonics, the action row,
// the status line and the state panel. It draws widgets and calls actions; all state
// lives in AppState.
#pragma once

#include "app/app_state.h"
#include "app/button_trail.h"

namespace veltrano {

void drawControlPanel(AppState& app, ButtonTrail& trail);

}  // namespace veltrano
