// SPDX-License-Identifier: GPL-3.0-or-later
// The live reading's widgets: they edit the reference and the window and draw the last
// reading; the reading itself is the job's (listen_actions). Every row keeps its height
// whether a reading is on show or not, so nothing below moves under the pointer.
#include "app/views/listen_view.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <vector>

#include "app/state/listen_actions.h"
#include "app/views/control_panel.h"

namespace veltrano {

namespace {

const ImVec4 kListenGreen(0.45f, 0.90f, 0.55f, 1.0f);
const ImVec4 kListenAmber(0.98f, 0.75f, 0.14f, 1.0f);
constexpr float kHeldAlpha = 0.4f;  // a held reading, dimmed
constexpr float kTunerHeight = 50.0f;
constexpr float kNeedleWidth = 480.0f;
constexpr float kStripWidth = 360.0f;
constexpr float kNeedleSpan = 50.0f;  // cents each side
constexpr float kLargeText = 2.3f;    // the note and cents, against the panel's font

constexpr const char* kPitchPresets[] = {"415", "432", "440", "442", "443"};

// Green within five cents of the note, amber beyond; dimmed while held.
ImU32 readingColour(double cents, bool held) {
    ImVec4 c = std::abs(cents) <= 5.0 ? kListenGreen : kListenAmber;
    if (held) c.w = kHeldAlpha;
    return ImGui::GetColorU32(c);
}

// The atlas's second font is the large one main.cpp loads for figures; on a bare context
// (tests) the panel's font is drawn larger instead.
ImFont* largeFont() {
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    return atlas->Fonts.Size > 1 ? atlas->Fonts[1] : ImGui::GetFont();
}

// The note name and its cents in large type, in a box of fixed width.
void drawLargeReading(const AppState& app, float height) {
    const float u = app.uiScale;
    const ImVec2 size(230.0f * u, height);
    ImGui::Dummy(size);
    if (!app.listenCents) return;
    const ImVec2 min = ImGui::GetItemRectMin();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImFont* font = largeFont();
    const float fontSize = std::round(ImGui::GetFontSize() * kLargeText);
    const ImU32 colour = readingColour(*app.listenCents, app.listenHeld);
    const float top = min.y + 0.5f * (height - fontSize);
    draw->AddText(font, fontSize, ImVec2(min.x, top), colour, app.listenNote.c_str());
    const float centsX = min.x + 95.0f * u;
    draw->AddText(font, fontSize, ImVec2(centsX, top), colour, app.listenCentsText.c_str());
    const float centsWidth = font->CalcTextSizeA(fontSize, FLT_MAX, 0.0f, app.listenCentsText.c_str()).x;
    draw->AddText(ImVec2(centsX + centsWidth + 4.0f * u, top + fontSize - ImGui::GetFontSize() - 2.0f * u), colour,
                  "cent");
}

// The scale from -50 to +50 cent with a mark every 10 and the three labelled, the needle at
// the reading; without a reading the scale alone, dimmed.
void drawNeedle(const AppState& app, ButtonTrail& trail, float height) {
    const float u = app.uiScale;
    const ImVec2 size(kNeedleWidth * u, height);
    // A button, not a dummy: only an item with an id gets the hover time its help waits for.
    ImGui::InvisibleButton("Ago", size);
    trail.recordLastItem("widget", "Ago");
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const bool reading = app.listenCents.has_value();
    const ImU32 scale = ImGui::GetColorU32(ImGuiCol_Text, reading ? 0.8f : 0.35f);
    draw->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Border));
    const float label = ImGui::GetTextLineHeight();
    const float markBottom = max.y - label - 2.0f * u;
    const auto xOf = [&](float cents) { return min.x + (cents + kNeedleSpan) / (2.0f * kNeedleSpan) * (max.x - min.x); };
    for (int mark = -50; mark <= 50; mark += 10) {
        const bool labelled = mark == 0 || mark == -50 || mark == 50;
        const float x = std::clamp(xOf(static_cast<float>(mark)), min.x + 1.0f, max.x - 1.0f);
        const float top = labelled ? min.y + 3.0f * u : markBottom - 0.4f * (markBottom - min.y);
        draw->AddLine(ImVec2(x, top), ImVec2(x, markBottom), scale, mark == 0 ? 2.0f * u : 1.0f);
        if (!labelled) continue;
        const char* text = mark == 0 ? "0" : mark < 0 ? "-50" : "+50";
        const float width = ImGui::CalcTextSize(text).x;
        const float textX = std::clamp(x - 0.5f * width, min.x + 3.0f * u, max.x - width - 3.0f * u);
        draw->AddText(ImVec2(textX, markBottom + 1.0f * u), scale, text);
    }
    if (!reading) return;
    const float cents = std::clamp(static_cast<float>(*app.listenCents), -kNeedleSpan, kNeedleSpan);
    const float x = xOf(cents);
    draw->AddLine(ImVec2(x, min.y + 1.0f), ImVec2(x, max.y - 1.0f), readingColour(cents, app.listenHeld), 4.0f * u);
}

// The cents of the last kListenHistory, newest at the right edge, ±50 from the centre line.
void drawCentsStrip(const AppState& app, ButtonTrail& trail, float height) {
    const float u = app.uiScale;
    ImGui::InvisibleButton("Striscia cent", ImVec2(kStripWidth * u, height));
    trail.recordLastItem("widget", "Striscia cent");
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg));
    draw->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Border));
    const float centreY = 0.5f * (min.y + max.y);
    const float half = 0.5f * (max.y - min.y) - 2.0f * u;
    draw->AddLine(ImVec2(min.x, centreY), ImVec2(max.x, centreY), ImGui::GetColorU32(ImGuiCol_Text, 0.35f));
    if (app.listenHistory.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    const float span = std::chrono::duration<float>(kListenHistory).count();
    std::vector<ImVec2> points;
    points.reserve(app.listenHistory.size());
    for (const ListenPoint& p : app.listenHistory) {
        const float age = std::chrono::duration<float>(now - p.at).count();
        const float cents = std::clamp(static_cast<float>(p.cents), -kNeedleSpan, kNeedleSpan);
        points.emplace_back(std::max(min.x, max.x - age / span * (max.x - min.x)), centreY - cents / kNeedleSpan * half);
    }
    const ImU32 colour = ImGui::GetColorU32(kListenGreen);
    draw->PushClipRect(min, max, true);
    if (points.size() > 1) draw->AddPolyline(points.data(), static_cast<int>(points.size()), colour, 0, 1.5f * u);
    for (const ImVec2& p : points) draw->AddCircleFilled(p, 1.8f * u, colour);
    draw->PopClipRect();
}

}  // namespace

void drawListenToggle(AppState& app, ButtonTrail& trail, const ImVec2& size) {
    const bool on = listening(app);
    if (on) {
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.16f, 0.55f, 0.26f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.20f, 0.65f, 0.31f, 1.0f));
    }
    if (trailButton(trail, "ASCOLTA", size)) toggleListening(app);
    if (on) ImGui::PopStyleColor(2);
}

void drawListenRow(AppState& app, ButtonTrail& trail) {
    const float u = app.uiScale;
    ImGui::Spacing();
    ImGui::PushItemWidth(110.0f * u);
    ImGui::InputText("La4 (Hz)", &app.referenceFormula);
    trail.recordLastItem("widget", "La4 (Hz)");
    if (ImGui::IsItemDeactivatedAfterEdit()) applyReferenceFormula(app);
    ImGui::PopItemWidth();
    for (const char* preset : kPitchPresets) {
        ImGui::SameLine(0.0f, 6.0f * u);
        if (trailButton(trail, preset)) setReferenceFormula(app, preset);
    }
    ImGui::SameLine(0.0f, 10.0f * u);
    if (trailButton(trail, "-0.1")) stepReference(app, -1);
    ImGui::SameLine(0.0f, 4.0f * u);
    if (trailButton(trail, "+0.1")) stepReference(app, 1);
    ImGui::SameLine(0.0f, 14.0f * u);
    ImGui::PushItemWidth(100.0f * u);
    inputFiniteFloat("Finestra (s)", app.listenSeconds, 0.25f, 1.0f, "%.2f");
    trail.recordLastItem("widget", "Finestra (s)");
    holdListenSeconds(app);
    ImGui::PopItemWidth();

    const float height = kTunerHeight * u;
    drawLargeReading(app, height);
    ImGui::SameLine(0.0f, 10.0f * u);
    drawNeedle(app, trail, height);
    ImGui::SameLine(0.0f, 14.0f * u);
    drawCentsStrip(app, trail, height);

    // The "Ascolto" line on one line of its own, held or empty: its row never comes and goes.
    if (app.listenText.empty()) {
        ImGui::Dummy(ImVec2(0.0f, ImGui::GetTextLineHeight()));
        return;
    }
    ImVec4 colour = kListenGreen;
    if (app.listenHeld) colour.w = kHeldAlpha;
    ImGui::TextColored(colour, "%s", app.listenText.c_str());
    trail.recordLastItem("region", "Ascolto");
}

}  // namespace veltrano
