// SPDX-License-Identifier: GPL-3.0-or-later
// The window's keyboard shortcuts: read from ImGui's key state once the panel has drawn, so
// that the formula field already holds what was typed this frame, and run as the buttons
// they stand for.
#pragma once

#include "app/state/app_state.h"
#include "app/views/control_panel.h"

namespace veltrano {

// Key codes as the window system numbers them (the window checks them against GLFW's).
inline constexpr int kKeySpace = 32;
inline constexpr int kKeyE = 69;
inline constexpr int kKeyO = 79;
inline constexpr int kKeyQ = 81;
inline constexpr int kKeyS = 83;
inline constexpr int kKeyEnter = 257;
inline constexpr int kKeyPadEnter = 335;

enum class Shortcut { None, OpenOnto, SaveOnto, ExportAudio, LockFormula, TogglePlayback, Quit };

// The shortcut pressed in this frame. Space counts only while no text field or other
// widget is being edited: there it is a character.
Shortcut frameShortcut();

// Runs it as its button would (the choosers' events go to `events`); Quit only sets
// events.quit, the window closes itself.
void runShortcut(AppState& app, Shortcut shortcut, PanelEvents& events);

}  // namespace veltrano
