// SPDX-License-Identifier: GPL-3.0-or-later
// "File recenti": a button that opens the list of the files last opened or saved, newest
// first; a pick reopens the file (openRecentFile).
#pragma once

#include "app/state/app_state.h"
#include "app/views/button_trail.h"

namespace veltrano {

// The button, sized like its row's buttons (`height` before the interface scale), and its
// list while open. Each entry is in the trail under its path.
void drawRecentFiles(AppState& app, ButtonTrail& trail, float height);

}  // namespace veltrano
