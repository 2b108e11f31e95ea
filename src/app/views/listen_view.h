// SPDX-License-Identifier: GPL-3.0-or-later
// The live reading's row under the action row: "La4 (Hz)" with "432", "Finestra (s)", the
// needle ("Ago") from -50 to +50 cent and, while recording, the "Ascolto" line.
#pragma once

#include "app/state/app_state.h"
#include "app/views/button_trail.h"

namespace veltrano {

void drawListenRow(AppState& app, ButtonTrail& trail);

}  // namespace veltrano
