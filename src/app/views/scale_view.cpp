// SPDX-License-Identifier: GPL-3.0-or-later
// The "Scala" view. Its keys are the four dozen around key 60, in rows of the scale's size
// (at most twelve a row): each a button named "Tasto N" in the trail.
#include "app/views/scale_view.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/state/scale_actions.h"
#include "dialogs/file_dialog.h"
#include "tuning/temperaments.h"

namespace veltrano {

namespace {

// Together with kShownKeys this draws keys 48 through 95, and drawKeys reads shown.keys at those
// absolute numbers, so the key table must reach index 95.
constexpr int kFirstShownKey = 48;
constexpr int kShownKeys = 48;

// The combo's "from file" entry and the load button both go through here, so they ask for the same
// two paths (scale, then keyboard map) from the scale folder.
void loadWithChoosers(AppState& app, PanelEvents& events) {
    loadScaleAction(app, passPath(chooseScaleOpenPath, app.scaleFolder, events),
                    passPath(chooseKeyboardMapOpenPath, app.scaleFolder, events));
}

void drawChoiceRow(AppState& app, ButtonTrail& trail, PanelEvents& events) {
    const float u = app.uiScale;
    const std::vector<Temperament>& all = temperaments();
    ImGui::SetNextItemWidth(240.0f * u);
    const std::string preview = app.shownScale ? app.shownScale->name : std::string("nessuna");
    if (ImGui::BeginCombo(kTemperamentLabel, preview.c_str())) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            // A built-in temperament is ticked only when the shown scale came from no file; a
            // loaded .scl file that shares a temperament's name leaves every entry unticked.
            const bool chosen = app.shownScale && app.shownScale->path.empty() && app.shownScale->name == all[i].name;
            if (ImGui::Selectable(all[i].name.c_str(), chosen)) selectTemperament(app, i);
            // Each entry is recorded right after its Selectable, so it enters the trail under its
            // own name.
            trail.recordLastItem("widget", all[i].name.c_str());
        }
        if (ImGui::Selectable(kFromFileLabel, false)) loadWithChoosers(app, events);
        trail.recordLastItem("widget", kFromFileLabel);
        ImGui::EndCombo();
    }
    trail.recordLastItem("widget", kTemperamentLabel);
    ImGui::SameLine(0.0f, 12.0f * u);
    if (trailButton(trail, kLoadScaleLabel, ImVec2(140.0f * u, 0.0f))) loadWithChoosers(app, events);
    if (app.shownScale) {
        ImGui::SameLine(0.0f, 12.0f * u);
        ImGui::TextUnformatted(app.shownScale->summary.c_str());
    }
}

void drawKeys(AppState& app, ButtonTrail& trail) {
    ScaleShown& shown = *app.shownScale;
    const float u = app.uiScale;
    // The row length follows the scale's size, clamped to 1..12. A 7-note scale gives rows of 7
    // (48..54, 55..61, ...), a 19-note scale gives rows of 12, and an empty scale gives 1, which
    // keeps the modulo below from dividing by zero.
    const int perRow = static_cast<int>(std::clamp<std::size_t>(shown.scale.size(), 1, 12));
    const float width = 92.0f * u;
    for (int i = 0; i < kShownKeys; ++i) {
        const int key = kFirstShownKey + i;
        const TunedKey& k = shown.keys[static_cast<std::size_t>(key)];
        if (i % perRow != 0) ImGui::SameLine(0.0f, 4.0f * u);
        const std::string name = "Tasto " + std::to_string(key);
        const std::string label =
            (k.mapped ? shown.scale.degreeLabel(k.degree) : std::string("x")) + " " + std::to_string(key) + "##" + name;
        const bool selected = key == shown.selectedKey;
        // The push happens only for the selected key and the pop is under the same condition, so
        // the style stack stays balanced.
        if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        // Unmapped keys are disabled, so only a mapped key can report a press and reach
        // lockScaleKey.
        ImGui::BeginDisabled(!k.mapped);
        const bool pressed = ImGui::Button(label.c_str(), ImVec2(width, 0.0f));
        ImGui::EndDisabled();
        if (selected) ImGui::PopStyleColor();
        trail.recordLastItem("button", name.c_str());
        if (pressed) lockScaleKey(app, key);
    }
}

}  // namespace

void drawScaleView(AppState& app, ButtonTrail& trail, PanelEvents& events) {
    // This runs before the child opens and before anything below reads app.shownScale.
    retuneShownScale(app);
    ImGui::BeginChild("Scala", ImVec2(0.0f, 0.0f), true);
    drawChoiceRow(app, trail, events);
    // The test comes after drawChoiceRow, which may have picked or loaded a scale this frame; the
    // early EndChild keeps BeginChild balanced.
    if (!app.shownScale) {
        ImGui::TextUnformatted("Nessuna scala: scegli un temperamento o carica un file .scl");
        ImGui::EndChild();
        return;
    }
    const std::string reading = scaleListenText(app);
    if (!reading.empty()) ImGui::TextUnformatted(reading.c_str());
    ImGui::Spacing();
    drawKeys(app, trail);
    const std::vector<std::string> beats = beatTexts(app);
    if (!beats.empty()) {
        ImGui::Spacing();
        ImGui::TextUnformatted("Battimenti:");
        for (const std::string& line : beats) {
            ImGui::SameLine(0.0f, 16.0f * app.uiScale);
            ImGui::TextUnformatted(line.c_str());
        }
    }
    ImGui::EndChild();
}

}  // namespace veltrano
