// SPDX-License-Identifier: GPL-3.0-or-later
// The window's part of audio files and the fine estimate: the row under the action row
// ("ESPORTA AUDIO", "Ciclo esatto", the length, "CARICA AUDIO", "File recenti", the
// export's progress) and
// the fine estimate's line in the state panel with "USA STIMA FINE".
#pragma once

#include "app/state/app_state.h"
#include "app/views/button_trail.h"
#include "app/views/control_panel.h"

namespace veltrano {

void drawAudioFileRow(AppState& app, ButtonTrail& trail, PanelEvents& events);

// "ESPORTA AUDIO" with its chooser, for the button and the shortcut; nothing while an
// export runs.
void exportAudioWithChooser(AppState& app, PanelEvents& events);

// The extra height the state panel needs for the fine estimate's line (0 when not shown).
float fineEstimateLineHeight(AppState& app);
void drawFineEstimateLine(AppState& app, ButtonTrail& trail);

}  // namespace veltrano
