// SPDX-License-Identifier: GPL-3.0-or-later
// The "Scala" view: "Temperamento", "CARICA SCALA", the scale's keys as buttons that lock
// their exact frequency, and the beats of the key last locked.
#pragma once

#include "app/state/app_state.h"
#include "app/views/button_trail.h"
#include "app/views/control_panel.h"

namespace veltrano {

void drawScaleView(AppState& app, ButtonTrail& trail, PanelEvents& events);

}  // namespace veltrano
