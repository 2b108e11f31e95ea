// SPDX-License-Identifier: GPL-3.0-or-later
// Where the last frame drew its buttons and regions, for driving the real window from
// tests: with VELTRANO_TEST_HOOK=path set, the program writes this trail to path every
// frame, so a test clicks a button by its label instead of by guessed pixels.
#pragma once

#include <imgui.h>

#include <string>
#include <vector>

namespace veltrano {

struct TrailEntry {
    std::string kind;  // "button", "widget" or "region"
    std::string name;
    ImVec2 min;
    ImVec2 max;
};

struct ButtonTrail {
    bool enabled = false;
    std::vector<TrailEntry> entries;

    void clear() { entries.clear(); }
    // Records the last item drawn (ImGui's item rectangle) under the given kind and name, and
    // shows the control's help when the mouse rests on it (with or without the trail).
    void recordLastItem(const char* kind, const char* name);
    void recordRegion(const char* name, ImVec2 min, ImVec2 max);
};

// ImGui::Button that leaves its label and rectangle in the trail.
bool trailButton(ButtonTrail& trail, const char* label, const ImVec2& size = ImVec2(0.0f, 0.0f));

// Writes the trail and the given name/value lines to path through a temporary file and
// a rename, so that a reader never sees half a frame. Failures are ignored.
void writeTrailFile(const ButtonTrail& trail, const std::vector<std::pair<std::string, std::string>>& texts,
                    unsigned long long frame, const std::string& path);

}  // namespace veltrano
