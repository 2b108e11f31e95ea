// SPDX-License-Identifier: GPL-3.0-or-later
// Files that come from outside the panel's choosers: a path on the command line, a file
// dropped on the window, a pick from "File recenti". Each opens through the same load as
// the matching button; and every file opened or saved joins "File recenti".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/state/app_state.h"

namespace veltrano {

// What a file opens as. A new kind is one more row in open_file_actions.cpp's table.
enum class FileKind { Onto, Audio, Sequence, Scale };

// A .onto file by its first bytes ("VT_ONTO1", "VT_ONTO2") or else by its extension, a
// sequence by its ".sequenza" extension, a Scala scale or map by ".scl", ".ascl" or ".kbm";
// any other file is audio, for libsndfile to judge.
FileKind fileKindOf(const std::string& path, const std::vector<std::uint8_t>& firstBytes);

// Opens `path` as "CARICA .ONTO", "CARICA AUDIO" or "CARICA SEQUENZA" would once it was
// chosen. A file that is missing or cannot be read, or a load still running, leaves
// everything as it was but the status line. A relative path is taken from the working folder.
void openFileAction(AppState& app, const std::string& path);

// A file just opened or saved: first in "File recenti" (once), the oldest beyond
// kMaxRecentFiles dropped, and queued for the desktop's recent list.
void rememberFile(AppState& app, const std::string& path);

// A pick from "File recenti": opened with openFileAction; a file that is no longer there
// leaves the list, and the status line says so.
void openRecentFile(AppState& app, const std::string& path);

}  // namespace veltrano
