// SPDX-License-Identifier: GPL-3.0-or-later
// The control panel: formula field and presets, settings, harmonics, the action row,
// the status line and the state panel. It draws widgets and calls actions; all state
// lives in AppState.
#pragma once

#include <imgui.h>

#include <string>

#include "app/state/app_state.h"
#include "app/views/button_trail.h"
#include "app/state/persist_actions.h"
#include "dialogs/file_dialog.h"

namespace veltrano {

// What a frame's panel tells the window loop.
struct PanelEvents {
    bool chooserClosed = false;  // a file chooser was open during this frame and has closed
    bool quit = false;           // Ctrl+Q: the window closes
};

PanelEvents drawControlPanel(AppState& app, ButtonTrail& trail);

// ImGui::InputFloat that only ever stores a finite value: ImGui reads a typed "1e39" as an
// infinite float and "*1e39" over 0 as NaN, and such a value is dropped, the field keeping
// the one it had. True when `value` changed.
bool inputFiniteFloat(const char* label, float& value, float step, float stepFast, const char* format);

// "CARICA .ONTO" and "SALVA .ONTO" with their choosers, for the buttons and the shortcuts.
void openOntoWithChooser(AppState& app, PanelEvents& events);
void saveOntoWithChooser(AppState& app, PanelEvents& events);

// A line of text in `colour`, wrapped at the window's edge (a long message never widens the
// panel), recorded in the trail as the region `region`.
void drawWrappedLine(ButtonTrail& trail, const std::string& text, const ImVec4& colour, const char* region);

// A chooser as the actions take it: it opens in `folder`, which then keeps the chosen file's
// folder; its path goes to the action, its "closed" event to `events`.
PathChooser passPath(ChooserResult (*choose)(const std::string&), std::string& folder, PanelEvents& events);

}  // namespace veltrano
