// SPDX-License-Identifier: GPL-3.0-or-later
// The convergence table of the scissor radar, drawn under the state panel.
#pragma once

#include "app/state/app_state.h"
#include "app/views/button_trail.h"

namespace veltrano {

// Draws nothing unless "Mostra Tabella Convergenza Radar" is on and a radar lock left rows.
void drawRadarTable(const AppState& app, ButtonTrail& trail);

}  // namespace veltrano
