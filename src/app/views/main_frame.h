// SPDX-License-Identifier: GPL-3.0-or-later
// One frame's GUI work between ImGui::NewFrame and ImGui::Render: the full-window main
// window with the control panel, the sound pump and the oscilloscope. No windowing or
// OpenGL here, so benchmarks and tests run it on a bare ImGui context.
#pragma once

#include "app/state/app_state.h"
#include "app/views/button_trail.h"
#include "app/views/control_panel.h"

namespace veltrano {

inline constexpr const char* kWindowTitle = "Veltrano // Motore Universale di Risonanza & Onda Ontologica";
inline constexpr const char* kMainWindowTitle =
    "Veltrano Engine - Pipeline Simbolica, Radar a Forbice & Sintesi Continua";

// Height of the oscilloscope panel (title and screen) in a window too small to give it more.
inline constexpr float kMinScopeHeight = 200.0f;
// The window cannot be made smaller than this; below the panel's natural size it scrolls.
inline constexpr int kMinWindowWidth = 720;
inline constexpr int kMinWindowHeight = 480;

PanelEvents drawMainFrame(AppState& app, ButtonTrail& trail, int framebufferWidth, int framebufferHeight);

}  // namespace veltrano
