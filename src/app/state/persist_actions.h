// SPDX-License-Identifier: GPL-3.0-or-later
// "SALVA .ONTO" and "CARICA .ONTO": the file chooser is a parameter, so the window
// passes the GTK choosers and tests pass a fixed path. A load is read as a job and applied
// by finishLoad, the audio file's as the .onto file's.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/state/app_state.h"

namespace veltrano {

inline constexpr const char* kNothingToSaveStatus =
    "Niente da salvare: aggancia prima un tono o cattura una traccia.";

// Returns the chosen path, or nothing when the user cancelled.
using PathChooser = std::function<std::optional<std::string>()>;

void saveOntoAction(AppState& app, const PathChooser& choosePath);
void loadOntoAction(AppState& app, const PathChooser& choosePath);

// Reads `path` as a job: `read` fills the LoadedFile (its path already set) away from the
// frame; finishLoad applies it.
void startLoad(AppState& app, const std::string& path, std::function<void(LoadedFile&)> read, const char* failure,
               const char* outOfMemory);
// A finished load (.onto, audio file, sequence or capture) becomes what the generator plays.
void finishLoad(AppState& app);
// The audio file's half of finishLoad (audio_file_actions.cpp).
void applyLoadedAudio(AppState& app, LoadedFile& loaded);

}  // namespace veltrano
