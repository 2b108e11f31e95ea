// SPDX-License-Identifier: GPL-3.0-or-later
// The "File recenti" button and its list, widgets only.
#include "app/views/recent_files_view.h"

#include <imgui.h>

#include <optional>
#include <string>

#include "app/state/open_file_actions.h"

namespace veltrano {

void drawRecentFiles(AppState& app, ButtonTrail& trail, float height) {
    const float u = app.uiScale;
    constexpr const char* kList = "ListaFileRecenti";
    ImGui::BeginDisabled(app.recentFiles.empty());
    if (trailButton(trail, "File recenti", ImVec2(115.0f * u, height * u))) ImGui::OpenPopup(kList);
    ImGui::EndDisabled();
    // Under the button, which stays readable, not wherever the mouse was.
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y));
    if (!ImGui::BeginPopup(kList)) return;
    std::optional<std::string> picked;
    for (std::size_t i = 0; i < app.recentFiles.size(); ++i) {
        const std::string& path = app.recentFiles[i];
        // The path is drawn as plain text over an unlabelled entry: as a label, a "##" in a
        // file name would hide the rest of it.
        ImGui::PushID(static_cast<int>(i));
        const float x = ImGui::GetCursorPosX();
        const float width = ImGui::CalcTextSize(path.c_str(), path.c_str() + path.size(), false).x;
        if (ImGui::Selectable("##voce", false, ImGuiSelectableFlags_None, ImVec2(width, 0.0f))) picked = path;
        trail.recordLastItem("button", path.c_str());
        ImGui::SameLine(x);
        ImGui::TextUnformatted(path.c_str(), path.c_str() + path.size());
        ImGui::PopID();
    }
    ImGui::EndPopup();
    // After the loop: opening may take the entry out of the list.
    if (picked) openRecentFile(app, *picked);
}

}  // namespace veltrano
