// SPDX-License-Identifier: GPL-3.0-or-later
// "SALVA .ONTO" and "CARICA .ONTO": the file chooser is a parameter, so the window
// passes the GTK choosers and tests pass a fixed path.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/app_state.h"

namespace veltrano {

// Returns the chosen path, or nothing when the user cancelled.
using PathChooser = std::function<std::optional<std::string>()>;

void saveOntoAction(AppState& app, const PathChooser& choosePath);
void loadOntoAction(AppState& app, const PathChooser& choosePath);

}  // namespace veltrano
