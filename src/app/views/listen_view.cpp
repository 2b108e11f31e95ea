// SPDX-License-Identifier: GPL-3.0-or-later
// The live reading's widgets: they edit the reference and the window and draw the last
// reading; the reading itself is the job's (listen_actions).
#include "app/views/listen_view.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "app/state/listen_actions.h"
#include "app/views/control_panel.h"

namespace veltrano {

namespace {

const ImVec4 kListenGreen(0.45f, 0.90f, 0.55f, 1.0f);
constexpr float kNeedleWidth = 240.0f;
constexpr float kNeedleSpan = 50.0f;  // cents each side

// The scale from -50 to +50 cent with a mark every 10, the needle at the reading; without
// a reading the scale alone, dimmed.
void drawNeedle(const AppState& app, ButtonTrail& trail) {
    const float u = app.uiScale;
    const ImVec2 size(kNeedleWidth * u, ImGui::GetFrameHeight());
    ImGui::Dummy(size);
    trail.recordLastItem("widget", "Ago");
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const bool reading = app.listenCents.has_value();
    const ImU32 scale = ImGui::GetColorU32(ImGuiCol_Text, reading ? 0.8f : 0.35f);
    draw->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Border));
    const float centreY = 0.5f * (min.y + max.y);
    const auto xOf = [&](float cents) { return min.x + (cents + kNeedleSpan) / (2.0f * kNeedleSpan) * (max.x - min.x); };
    for (int mark = -50; mark <= 50; mark += 10) {
        const float lift = mark == 0 ? 0.45f : 0.2f;
        const float x = xOf(static_cast<float>(mark));
        draw->AddLine(ImVec2(x, centreY - lift * size.y), ImVec2(x, centreY + lift * size.y), scale);
    }
    if (!reading) return;
    const float cents = std::clamp(static_cast<float>(*app.listenCents), -kNeedleSpan, kNeedleSpan);
    // Green within five cents of the note, amber beyond.
    const ImU32 colour = std::abs(cents) <= 5.0f ? ImGui::GetColorU32(kListenGreen)
                                                 : ImGui::GetColorU32(ImVec4(0.98f, 0.75f, 0.14f, 1.0f));
    const float x = xOf(cents);
    draw->AddLine(ImVec2(x, min.y + 1.0f), ImVec2(x, max.y - 1.0f), colour, 3.0f * u);
}

}  // namespace

void drawListenRow(AppState& app, ButtonTrail& trail) {
    const float u = app.uiScale;
    ImGui::Spacing();
    ImGui::PushItemWidth(110.0f * u);
    ImGui::InputText("La4 (Hz)", &app.referenceFormula);
    trail.recordLastItem("widget", "La4 (Hz)");
    if (ImGui::IsItemDeactivatedAfterEdit()) applyReferenceFormula(app);
    ImGui::PopItemWidth();
    ImGui::SameLine(0.0f, 6.0f * u);
    if (trailButton(trail, "432")) setReferenceFormula(app, "432");
    ImGui::SameLine(0.0f, 14.0f * u);
    ImGui::PushItemWidth(100.0f * u);
    inputFiniteFloat("Finestra (s)", app.listenSeconds, 0.25f, 1.0f, "%.2f");
    trail.recordLastItem("widget", "Finestra (s)");
    holdListenSeconds(app);
    ImGui::PopItemWidth();
    ImGui::SameLine(0.0f, 14.0f * u);
    drawNeedle(app, trail);
    if (app.listenText.empty()) return;
    drawWrappedLine(trail, app.listenText, kListenGreen, "Ascolto");
}

}  // namespace veltrano
