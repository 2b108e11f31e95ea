// SPDX-License-Identifier: GPL-3.0-or-later
// Audio files and the fine estimate in the panel: widgets only, each calling its action.
#include "app/views/audio_file_view.h"

#include <imgui.h>

#include <algorithm>
#include <optional>

#include "app/state/audio_file_actions.h"
#include "app/state/sequence_actions.h"
#include "app/views/recent_files_view.h"
#include "dialogs/file_dialog.h"

namespace veltrano {

namespace {

// Green for the fine estimate's figure, amber for the warning that can follow it.
const ImVec4 kFineGreen(0.45f, 0.90f, 0.55f, 1.0f);
const ImVec4 kWarningAmber(0.98f, 0.75f, 0.14f, 1.0f);
// The row's buttons and progress bar are this height times uiScale; drawRecentFiles is given the
// unscaled value.
constexpr float kRowHeight = 30.0f;

}  // namespace

// Does nothing while an export runs. Otherwise passPath wraps chooseAudioSavePath, so a chosen
// path also moves app.audioFolder to its folder, and a closed chooser is reported through events.
void exportAudioWithChooser(AppState& app, PanelEvents& events) {
    if (!audioExportRunning(app)) exportAudioAction(app, passPath(chooseAudioSavePath, app.audioFolder, events));
}

void drawAudioFileRow(AppState& app, ButtonTrail& trail, PanelEvents& events) {
    const float u = app.uiScale;
    ImGui::Spacing();
    // Disabled while an export runs, the same test exportAudioWithChooser makes, so the button and
    // the shortcut agree.
    ImGui::BeginDisabled(audioExportRunning(app));
    if (trailButton(trail, "ESPORTA AUDIO", ImVec2(130.0f * u, kRowHeight * u))) exportAudioWithChooser(app, events);
    ImGui::EndDisabled();
    ImGui::SameLine(0.0f, 8.0f * u);
    ImGui::Checkbox("Ciclo esatto", &app.exportLoop);
    trail.recordLastItem("widget", "Ciclo esatto");
    ImGui::SameLine(0.0f, 12.0f * u);
    // The length field is greyed while "Ciclo esatto" is ticked; exportSeconds keeps its value.
    ImGui::BeginDisabled(app.exportLoop);
    ImGui::PushItemWidth(90.0f * u);
    // inputFiniteFloat writes only finite edits, so a typed NaN or infinity leaves exportSeconds
    // as it was.
    inputFiniteFloat("Durata (s)", app.exportSeconds, 1.0f, 10.0f, "%.1f");
    trail.recordLastItem("widget", "Durata (s)");
    ImGui::PopItemWidth();
    ImGui::EndDisabled();
    // Clamped every frame, not only after an edit, so any value is held to 0..kMaxExportSeconds:
    // -3 becomes 0 and a huge number becomes kMaxExportSeconds.
    app.exportSeconds = std::clamp(app.exportSeconds, 0.0f, kMaxExportSeconds);
    ImGui::SameLine(0.0f, 12.0f * u);
    // Loading audio shares app.audioFolder with exporting, so both choosers start in the last
    // folder used.
    if (trailButton(trail, "CARICA AUDIO", ImVec2(125.0f * u, kRowHeight * u))) loadAudioAction(app, passPath(chooseAudioOpenPath, app.audioFolder, events));
    ImGui::SameLine(0.0f, 8.0f * u);
    if (trailButton(trail, "CARICA SEQUENZA", ImVec2(150.0f * u, kRowHeight * u))) {
        // Sequences keep their own folder in app.sequenceFolder.
        loadSequenceAction(app, passPath(chooseSequenceOpenPath, app.sequenceFolder, events));
    }
    ImGui::SameLine(0.0f, 8.0f * u);
    drawRecentFiles(app, trail, kRowHeight);
    // The cancel button appears only while an export runs and is placed after the recent files.
    if (audioExportRunning(app)) {
        ImGui::SameLine(0.0f, 12.0f * u);
        if (trailButton(trail, "ANNULLA ESPORTAZIONE", ImVec2(190.0f * u, kRowHeight * u))) cancelAudioExport(app);
    }
    // The bar follows whatever audioExportProgress returns, not audioExportRunning; a value of
    // 0.25 fills a quarter of the 260-wide bar.
    if (const std::optional<double> done = audioExportProgress(app)) {
        ImGui::SameLine(0.0f, 12.0f * u);
        ImGui::ProgressBar(static_cast<float>(*done), ImVec2(260.0f * u, kRowHeight * u));
        trail.recordLastItem("region", "ProgressoEsportazione");
    }
}

namespace {

// While the measurement runs the frequency line says so: the fine line waits for a figure.
bool fineLineDrawn(AppState& app) { return fineEstimateShown(app) && app.fineEstimateText != kMeasuringText; }

}  // namespace

// The warning wraps to the panel's width, under the figure it qualifies.
float fineEstimateLineHeight(AppState& app) {
    // Zero when the line is not drawn, so drawStatePanel adds no space for it.
    if (!fineLineDrawn(app)) return 0.0f;
    // One frame-padded row for the figure and its button.
    float height = 26.0f * app.uiScale;
    if (!app.fineWarningText.empty()) {
        // The wrap width is the available width minus both window paddings, kept at least 1 so
        // CalcTextSize always gets a positive width.
        const float width = std::max(ImGui::GetContentRegionAvail().x - 2.0f * ImGui::GetStyle().WindowPadding.x, 1.0f);
        // The warning's wrapped height plus one item spacing, matching what drawWrappedLine draws.
        height += ImGui::CalcTextSize(app.fineWarningText.c_str(), nullptr, false, width).y + ImGui::GetStyle().ItemSpacing.y;
    }
    return height;
}

void drawFineEstimateLine(AppState& app, ButtonTrail& trail) {
    // Same test as fineEstimateLineHeight, so the drawn line and the reserved height agree.
    if (!fineLineDrawn(app)) return;
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(kFineGreen, "%s", app.fineEstimateText.c_str());
    ImGui::SameLine(0.0f, 14.0f * app.uiScale);
    // Disabled when fineFrequencyText is empty.
    ImGui::BeginDisabled(app.fineFrequencyText.empty());
    if (trailButton(trail, "USA STIMA FINE")) useFineEstimate(app);
    ImGui::EndDisabled();
    // The warning is drawn only when there is one, which is also when its height was counted.
    if (app.fineWarningText.empty()) return;
    drawWrappedLine(trail, app.fineWarningText, kWarningAmber, "Avviso");
}

}  // namespace veltrano
