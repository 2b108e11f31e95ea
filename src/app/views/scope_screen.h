// SPDX-License-Identifier: GPL-3.0-or-later
// What the oscilloscope, the strobe and the spectrum share so that they read as one
// instrument: the colours, the title over a dark screen, and the way of saying why a screen
// is empty.
#pragma once

#include <imgui.h>

#include <algorithm>
#include <string>

namespace veltrano::scope_colours {

inline const ImVec4 kTitleRecording(0.98f, 0.35f, 0.35f, 1.0f);
inline const ImVec4 kTitleNormal(0.29f, 0.87f, 0.5f, 1.0f);
inline constexpr ImU32 kBackground = IM_COL32(8, 12, 20, 255);
inline constexpr ImU32 kGrid = IM_COL32(30, 45, 70, 110);
inline constexpr ImU32 kCentre = IM_COL32(80, 115, 160, 200);
inline constexpr ImU32 kTraceRecording = IM_COL32(250, 90, 90, 255);
inline constexpr ImU32 kTraceNormal = IM_COL32(56, 189, 248, 255);
inline constexpr ImU32 kLabel = IM_COL32(120, 150, 190, 255);

}  // namespace veltrano::scope_colours

namespace veltrano {

// Where a view draws: the screen's corner and size.
struct ScopeScreen {
    ImVec2 pos;
    ImVec2 size;
};

// The title line (red while recording), a separator, and the dark screen filling the rest of
// the current window, never smaller than 100 x minHeight (times the interface's scale).
inline ScopeScreen openScopeScreen(const std::string& title, bool recording, float minHeight, float uiScale) {
    ImGui::TextColored(recording ? scope_colours::kTitleRecording : scope_colours::kTitleNormal, "%s", title.c_str());
    ImGui::Separator();
    ScopeScreen screen{ImGui::GetCursorScreenPos(), ImGui::GetContentRegionAvail()};
    screen.size.x = std::max(screen.size.x, 100.0f * uiScale);
    screen.size.y = std::max(screen.size.y, minHeight * uiScale);
    ImGui::GetWindowDrawList()->AddRectFilled(
        screen.pos, ImVec2(screen.pos.x + screen.size.x, screen.pos.y + screen.size.y), scope_colours::kBackground);
    return screen;
}

// A view's message centred on its screen of size `s` at `p`, as an ImGui text (so that the
// log and the trail's readers see it); the screen's room is taken whole.
inline void sayInTheMiddle(ImVec2 p, ImVec2 s, const char* message) {
    const ImVec2 size = ImGui::CalcTextSize(message);
    ImGui::SetCursorScreenPos(ImVec2(p.x + (s.x - size.x) * 0.5f, p.y + (s.y - size.y) * 0.5f));
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(scope_colours::kLabel), "%s", message);
    ImGui::SetCursorScreenPos(p);
    ImGui::Dummy(s);
}

}  // namespace veltrano
