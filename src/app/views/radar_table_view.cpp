// SPDX-License-Identifier: GPL-3.0-or-later
// The convergence table view: one row per radar cycle in a scrolling, bordered table.
#include "app/views/radar_table_view.h"

#include <imgui.h>

namespace veltrano {

void drawRadarTable(const AppState& app, ButtonTrail& trail) {
    if (!app.showRadarTable || app.radarTable.empty()) return;
    ImGui::Spacing();
    ImGui::BeginChild("TabellaRadar", ImVec2(0.0f, 160.0f * app.uiScale), true);
    ImGui::TextColored(ImVec4(0.98f, 0.75f, 0.14f, 1.0f), "TABELLA CONVERGENZA RADAR A FORBICE (BRACCIA + MANO):");
    const ImGuiTableFlags flags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders;
    if (ImGui::BeginTable("TableConvergenza", 5, flags, ImVec2(0.0f, 0.0f), 0.0f)) {
        // The column names stay in view while the rows scroll under them.
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Ciclo", ImGuiTableColumnFlags_WidthFixed, 55.0f * app.uiScale);
        ImGui::TableSetupColumn("Numeratore");
        ImGui::TableSetupColumn("Denominatore");
        ImGui::TableSetupColumn("Rapporto (Hz)");
        ImGui::TableSetupColumn("Scarto Residuo");
        ImGui::TableHeadersRow();
        // Only the visible rows are laid out: a 500-row table stays cheap every frame.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(app.radarTable.size()));
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const RadarStep& row = app.radarTable[static_cast<std::size_t>(i)];
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::Text("%d", row.cycle);
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(row.numeratorText.c_str());
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(row.denominatorText.c_str());
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(row.ratioText.c_str());
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(row.residualText.c_str());
            }
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();
    trail.recordLastItem("region", "TabellaRadar");
}

}  // namespace veltrano
