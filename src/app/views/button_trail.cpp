// SPDX-License-Identifier: GPL-3.0-or-later
// The test hook's trail: tab-separated lines "frame n", "<kind> x0 y0 x1 y1 name" (kind
// button, widget or region) and "text name value".
#include "app/views/button_trail.h"

#include <cstdio>
#include <fstream>

#include "app/views/control_help.h"

namespace veltrano {

// The help is shown before the enabled check, so tooltips work without the test hook. The
// rectangle is ImGui's last item, so this must follow the widget directly.
void ButtonTrail::recordLastItem(const char* kind, const char* name) {
    showControlHelp(name);
    if (!enabled) return;
    entries.push_back({kind, name, ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
}

// For areas that are not one ImGui item; the caller supplies the corners.
void ButtonTrail::recordRegion(const char* name, ImVec2 min, ImVec2 max) {
    if (!enabled) return;
    entries.push_back({"region", name, min, max});
}

// Recorded whether or not it was pressed, so every drawn button is in the trail.
bool trailButton(ButtonTrail& trail, const char* label, const ImVec2& size) {
    const bool pressed = ImGui::Button(label, size);
    trail.recordLastItem("button", label);
    return pressed;
}

// If path.tmp cannot be opened the function returns and any previous trail file stays as it was.
void writeTrailFile(const ButtonTrail& trail, const std::vector<std::pair<std::string, std::string>>& texts,
                    unsigned long long frame, const std::string& path) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!out) return;
        out << "frame\t" << frame << '\n';
        for (const TrailEntry& e : trail.entries) {
            out << e.kind << '\t' << e.min.x << '\t' << e.min.y << '\t' << e.max.x << '\t' << e.max.y << '\t'
                << e.name << '\n';
        }
        for (const auto& t : texts) out << "text\t" << t.first << '\t' << t.second << '\n';
    }
    // The inner block closed and flushed the stream first, so the rename publishes a complete
    // file.
    std::rename(temporary.c_str(), path.c_str());
}

}  // namespace veltrano
