// SPDX-License-Identifier: GPL-3.0-or-later
// The card's calibration in the panel: "CALIBRA SCHEDA", "Durata calibrazione (s)" and
// "Correggi clock" beside the device combos, and its lines in the state panel.
#pragma once

#include "app/state/app_state.h"
#include "app/views/button_trail.h"

namespace veltrano {

void drawCalibrationControls(AppState& app, ButtonTrail& trail);

// The state panel's calibration lines: the figures for the current output and what the card
// plays of the tone; their height (0 when there are none).
float calibrationLinesHeight(AppState& app);
void drawCalibrationLines(AppState& app, ButtonTrail& trail);

}  // namespace veltrano
