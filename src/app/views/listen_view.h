// SPDX-License-Identifier: GPL-3.0-or-later
// The live reading's rows under the action row: "La4 (Hz)" with its pitch buttons and
// "Finestra (s)"; the tuner (the note and cents in large type, the needle "Ago" from -50 to
// +50 cent, the strip of the last seconds' cents); and, while recording or listening, the
// "Ascolto" line. "ASCOLTA" itself sits in the action row.
#pragma once

#include "app/state/app_state.h"
#include "app/views/button_trail.h"

namespace veltrano {

void drawListenRow(AppState& app, ButtonTrail& trail);
// "ASCOLTA": lit while it listens; a second press stops.
void drawListenToggle(AppState& app, ButtonTrail& trail, const ImVec2& size);

}  // namespace veltrano
