// SPDX-License-Identifier: GPL-3.0-or-later
// Layout of the control panel, top to bottom. Each button calls one action on AppState.
#include "app/views/control_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>

#include "app/state/audio_actions.h"
#include "app/views/audio_file_view.h"
#include "app/views/calibration_view.h"
#include "app/views/device_view.h"
#include "app/state/lock_actions.h"
#include "app/jobs/lock_job.h"
#include "app/views/listen_view.h"
#include "app/views/needle_transport.h"
#include "app/state/persist_actions.h"
#include "app/state/radar_actions.h"
#include "app/state/sequence_actions.h"
#include "app/state/settings_actions.h"
#include "app/views/radar_table_view.h"
#include "dialogs/file_dialog.h"

namespace veltrano {

namespace {

const ImVec4 kLightBlue(0.22f, 0.74f, 0.97f, 1.0f);
const ImVec4 kAmber(0.98f, 0.75f, 0.14f, 1.0f);
constexpr float kActionHeight = 38.0f;

struct Preset {
    const char* label;
    const char* formula;
};
constexpr Preset kPresets[] = {
    {"432 Hz", "432"},
    {"Pi * 100", "Pi * 100"},
    {"432 * Phi / rad2", "432 * Phi / rad2"},
    {"Eulero * 160", "e * 160"},
    {"Zeta(3) * 360", "zeta(3) * 360"},
};

void holdWithin(std::int32_t& value, std::int32_t low, std::int32_t high) { value = std::clamp(value, low, high); }

// Widgets over settings the sound thread reads edit a copy; a change is written under the
// lock. `field` picks the setting out of the locked state. A typed value that is not finite
// is never written (see inputFiniteFloat): not even AlwaysClamp holds NaN.
template <class Field>
bool sharedSlider(AppState& app, const char* label, Field field, float low, float high,
                  ImGuiSliderFlags flags = ImGuiSliderFlags_None) {
    float value = field(*app.sound.lock());
    if (!ImGui::SliderFloat(label, &value, low, high, "%.2f", flags) || !std::isfinite(value)) return false;
    field(*app.sound.lock()) = value;
    return true;
}

void drawFormulaField(AppState& app, ButtonTrail& trail) {
    ImGui::TextColored(kLightBlue,
                       "PARSER SIMBOLICO OMNAR  --->  FRAZIONE ESATTA / RADAR A FORBICE  --->  GENERATORE BIGINT "
                       "ZERO DERIVA");
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::TextUnformatted(
        "Espressione Simbolica o Frequenza Target (es. 432, Pi * 100, 432 * Phi / rad2, exp(1) * 160):");
    ImGui::InputTextMultiline("##formulaInput", app.formulaBuffer.data(), app.formulaBuffer.size(),
                              ImVec2(-1.0f, 50.0f * app.uiScale), 0);
    trail.recordLastItem("widget", "##formulaInput");
    ImGui::Spacing();
}

void drawPresetRow(AppState& app, ButtonTrail& trail) {
    const float u = app.uiScale;
    bool first = true;
    for (const Preset& preset : kPresets) {
        if (!first) ImGui::SameLine(0.0f, 6.0f * u);
        first = false;
        if (trailButton(trail, preset.label)) app.setFormula(preset.formula);
    }
    ImGui::SameLine(0.0f, 18.0f * u);
    ImGui::PushItemWidth(90.0f * u);
    ImGui::InputInt("Cicli Radar", &app.radarCycles, 1, 100);
    trail.recordLastItem("widget", "Cicli Radar");
    holdWithin(app.radarCycles, kMinRadarCycles, kMaxRadarCycles);
    ImGui::PopItemWidth();
    ImGui::SameLine(0.0f, 10.0f * u);
    ImGui::Checkbox("Mostra Tabella Convergenza Radar", &app.showRadarTable);
    trail.recordLastItem("widget", "Mostra Tabella Convergenza Radar");
    ImGui::SameLine(0.0f, 18.0f * u);
    if (trailButton(trail, "Ripristina predefiniti")) restoreDefaultSettings(app);
    if (defaultsUndoOffered(app)) {
        ImGui::SameLine(0.0f, 6.0f * u);
        if (trailButton(trail, "Annulla ripristino")) undoDefaultSettings(app);
    }
    ImGui::Spacing();
}

void drawSettingsRow(AppState& app, ButtonTrail& trail) {
    const float u = app.uiScale;
    ImGui::PushItemWidth(115.0f * u);
    ImGui::InputInt("Clock / SR (Hz)", &app.sampleRateSetting, 1, 100);
    trail.recordLastItem("widget", "Clock / SR (Hz)");
    ImGui::SameLine(0.0f, 14.0f * u);
    const std::int32_t shownSpeed = app.sound.lock()->visualSpeed;
    std::int32_t speed = shownSpeed;
    ImGui::SliderInt("Vel. Visiva", &speed, kMinVisualSpeed, kMaxVisualSpeed, "%d");
    trail.recordLastItem("widget", "Vel. Visiva");
    holdWithin(speed, kMinVisualSpeed, kMaxVisualSpeed);
    if (speed != shownSpeed) app.sound.lock()->visualSpeed = speed;
    ImGui::SameLine(0.0f, 14.0f * u);
    const bool zoomChanged = ImGui::SliderInt("Zoom Asse", &app.scopeZoom, kMinScopeZoom, kMaxScopeZoom, "%d");
    trail.recordLastItem("widget", "Zoom Asse");
    holdWithin(app.scopeZoom, kMinScopeZoom, kMaxScopeZoom);
    if (zoomChanged) rebuildScope(app.sound.lock()->generator, app.scopeZoom);
    ImGui::SameLine(0.0f, 14.0f * u);
    // A typed value (ctrl+click) is held to the range too: above 1 the output clips hard.
    sharedSlider(app, "Vol. Puntina", [](SoundShared& s) -> float& { return s.output.volume; }, 0.0f, 1.0f,
                 ImGuiSliderFlags_AlwaysClamp);
    trail.recordLastItem("widget", "Vol. Puntina");
    ImGui::PopItemWidth();
    ImGui::SameLine(0.0f, 14.0f * u);
    bool fades = app.sound.lock()->output.fades;
    if (ImGui::Checkbox("Dissolvenza anti-click", &fades)) app.sound.lock()->output.fades = fades;
    trail.recordLastItem("widget", "Dissolvenza anti-click");
    holdWithin(app.sampleRateSetting, kMinSampleRate, kMaxSampleRate);
}

// While a sequence plays its lines set the partials and the offset: the row shows the
// playing line's values, read-only, and says so.
void drawSequenceHarmonics(AppState& app, ButtonTrail& trail) {
    const float u = app.uiScale;
    SequenceLevelsShown v = app.shownSequence->values;
    ImGui::PushItemWidth(105.0f * u);
    ImGui::BeginDisabled();
    const std::pair<const char*, float*> sliders[] = {
        {"1x Fond.", &v.fundamental}, {"2x Ottava", &v.octave}, {"1.5x Quinta", &v.fifth}, {"Phi Aurea", &v.phi}};
    for (const auto& [label, value] : sliders) {
        ImGui::SliderFloat(label, value, 0.0f, 1.0f, "%.2f");
        trail.recordLastItem("widget", label);
        ImGui::SameLine(0.0f, 10.0f * u);
    }
    ImGui::InputFloat("Delta Binaurale / Asse B (Hz)", &v.binauralHz, 0.0f, 0.0f, "%.2f");
    trail.recordLastItem("widget", "Delta Binaurale / Asse B (Hz)");
    ImGui::EndDisabled();
    ImGui::PopItemWidth();
    ImGui::SameLine(0.0f, 10.0f * u);
    ImGui::TextDisabled("sola lettura: sequenza");
    trail.recordLastItem("region", "ValoriSequenza");
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("Durante una sequenza questi valori seguono la riga che suona (volume %.2f, rumore %s %.2f).",
                          v.volume, noiseColourName(v.noise), v.noiseLevel);
    }
    ImGui::Spacing();
}

void drawHarmonicsRow(AppState& app, ButtonTrail& trail) {
    if (app.shownSequence) {
        drawSequenceHarmonics(app, trail);
        return;
    }
    const float u = app.uiScale;
    ImGui::PushItemWidth(105.0f * u);
    sharedSlider(app, "1x Fond.", [](SoundShared& s) -> float& { return s.generator.gainFundamental; }, 0.0f, 1.0f);
    trail.recordLastItem("widget", "1x Fond.");
    ImGui::SameLine(0.0f, 10.0f * u);
    sharedSlider(app, "2x Ottava", [](SoundShared& s) -> float& { return s.generator.gainOctave; }, 0.0f, 1.0f);
    trail.recordLastItem("widget", "2x Ottava");
    ImGui::SameLine(0.0f, 10.0f * u);
    sharedSlider(app, "1.5x Quinta", [](SoundShared& s) -> float& { return s.generator.gainFifth; }, 0.0f, 1.0f);
    trail.recordLastItem("widget", "1.5x Quinta");
    ImGui::SameLine(0.0f, 10.0f * u);
    sharedSlider(app, "Phi Aurea", [](SoundShared& s) -> float& { return s.generator.gainPhi; }, 0.0f, 1.0f);
    trail.recordLastItem("widget", "Phi Aurea");
    ImGui::SameLine(0.0f, 10.0f * u);
    float delta = app.sound.lock()->generator.binauralDeltaHz;
    if (inputFiniteFloat("Delta Binaurale / Asse B (Hz)", delta, 0.5f, 1.0f, "%.2f")) {
        app.sound.lock()->generator.binauralDeltaHz = delta;
    }
    trail.recordLastItem("widget", "Delta Binaurale / Asse B (Hz)");
    ImGui::PopItemWidth();
    ImGui::Spacing();
}

// One call per button; a pair shows the button that fits the device's state as the row is drawn.
void drawActionRow(AppState& app, ButtonTrail& trail, PanelEvents& events) {
    const float u = app.uiScale;
    // Locks are evaluated away from the frame; a press while one runs is refused.
    if (trailButton(trail, "1. AGGANCIO DIRETTO FORMULA", ImVec2(235.0f * u, kActionHeight * u))) {
        startLock(app, LockKind::Direct);
    }
    ImGui::SameLine(0.0f, 10.0f * u);
    if (trailButton(trail, "2. AGGANCIO VIA RADAR FORBICE", ImVec2(240.0f * u, kActionHeight * u))) {
        startLock(app, LockKind::Radar);
    }
    ImGui::SameLine(0.0f, 12.0f * u);
    bool outputActive = false;
    bool recording = false;
    {
        const SoundState::Locked s = app.sound.lock();
        outputActive = s->output.active;
        recording = s->input.recording;
    }
    if (!outputActive) {
        if (trailButton(trail, "ATTIVA USCITA AUDIO", ImVec2(170.0f * u, kActionHeight * u))) startAudioOutput(app);
    } else {
        if (trailButton(trail, "STOP AUDIO", ImVec2(115.0f * u, kActionHeight * u))) stopAudioOutput(app);
    }
    ImGui::SameLine(0.0f, 10.0f * u);
    if (!recording) {
        if (trailButton(trail, "[REC] INPUT REALE", ImVec2(150.0f * u, kActionHeight * u))) startCapture(app);
    } else {
        if (trailButton(trail, "STOP REC & CATTURA", ImVec2(165.0f * u, kActionHeight * u))) stopCaptureAndLoad(app);
    }
    ImGui::SameLine(0.0f, 10.0f * u);
    drawListenToggle(app, trail, ImVec2(100.0f * u, kActionHeight * u));
    ImGui::SameLine(0.0f, 10.0f * u);
    if (trailButton(trail, "SALVA .ONTO", ImVec2(115.0f * u, kActionHeight * u))) saveOntoWithChooser(app, events);
    ImGui::SameLine(0.0f, 8.0f * u);
    if (trailButton(trail, "CARICA .ONTO", ImVec2(120.0f * u, kActionHeight * u))) openOntoWithChooser(app, events);
}

// The status line, wrapped: a long message never widens the panel.
void drawStatusLine(const AppState& app, ButtonTrail& trail) {
    ImGui::Spacing();
    drawWrappedLine(trail, "LOG SISTEMA: " + app.statusLog, kAmber, "LOG SISTEMA");
}

// Texts longer than this are cut into lines of their own and only the lines in view are
// drawn: a fraction of tens of thousands of digits would otherwise need more vertices than
// one draw list can index.
constexpr std::size_t kLongStateText = 2000;

// A long text in lines of as many characters as fit the width left, drawn through a
// clipper so that its size never reaches the draw list.
void drawLongText(const std::string& text) {
    const float glyph = std::max(ImGui::CalcTextSize("0").x, 1.0f);
    const std::size_t perLine =
        std::max<std::size_t>(1, static_cast<std::size_t>(ImGui::GetContentRegionAvail().x / glyph));
    const std::size_t lines = (text.size() + perLine - 1) / perLine;
    ImGui::BeginGroup();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(std::min<std::size_t>(lines, INT_MAX)));
    while (clipper.Step()) {
        for (int line = clipper.DisplayStart; line < clipper.DisplayEnd; ++line) {
            const char* start = text.c_str() + static_cast<std::size_t>(line) * perLine;
            ImGui::TextUnformatted(start, start + std::min(perLine, text.size() - static_cast<std::size_t>(line) * perLine));
        }
    }
    clipper.End();
    ImGui::EndGroup();
}

// One value of the state panel: a "Copia" button that puts the bare value on the clipboard,
// then the label and value wrapped to the panel's width (long digit runs break anywhere).
void drawStateValue(AppState& app, ButtonTrail& trail, const char* copyId, const std::string& shown,
                    const std::string& value, const ImVec4* colour, float u) {
    if (ImGui::SmallButton(copyId)) {
        ImGui::SetClipboardText(value.c_str());
        app.statusLog = "Copiato negli appunti.";
    }
    trail.recordLastItem("button", copyId);
    ImGui::SameLine(0.0f, 8.0f * u);
    if (colour != nullptr) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
    if (shown.size() > kLongStateText) {
        drawLongText(shown);
    } else {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(shown.c_str(), shown.c_str() + shown.size());
        ImGui::PopTextWrapPos();
    }
    if (colour != nullptr) ImGui::PopStyleColor();
}

// The loaded sequence under the frequency: where it stands, and a progress bar.
float sequenceLinesHeight(const AppState& app) {
    if (!app.shownSequence) return 0.0f;
    return 2.0f * (ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y);
}

// The progress bar seeks: a click or a drag on it moves the needle there, as the ±2 s
// buttons do.
void drawSequenceLines(AppState& app, ButtonTrail& trail) {
    if (!app.shownSequence) return;
    const float u = app.uiScale;
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(kLightBlue, "%s", app.shownSequence->text.c_str());
    trail.recordLastItem("region", "Sequenza");
    const ImVec2 size(420.0f * u, ImGui::GetFrameHeight());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::ProgressBar(app.shownSequence->progress, size);
    trail.recordLastItem("region", "ProgressoSequenza");
    ImGui::SetCursorScreenPos(at);
    ImGui::InvisibleButton("##seekSequence", size);
    if (ImGui::IsItemActive() && size.x > 0.0f) {
        const float fraction = std::clamp((ImGui::GetIO().MousePos.x - at.x) / size.x, 0.0f, 1.0f);
        seekSequenceFraction(app, fraction);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Clicca o trascina per spostare la puntina nella sequenza.");
}

// The rough bin of a trace still being measured, small and marked as rough.
float roughEstimateHeight(const AppState& app) {
    return app.roughEstimateText.empty() ? 0.0f : ImGui::GetTextLineHeightWithSpacing();
}

void drawRoughEstimate(const AppState& app, ButtonTrail& trail) {
    if (app.roughEstimateText.empty()) return;
    ImGui::SetWindowFontScale(0.85f);
    ImGui::TextDisabled("%s", app.roughEstimateText.c_str());
    ImGui::SetWindowFontScale(1.0f);
    trail.recordLastItem("region", "StimaGrezza");
}

// A figure is followed by its unit; a word ("Misura in corso...", "nessun tono") is not.
std::string frequencyLine(const std::string& text) {
    const bool figure = !text.empty() && (std::isdigit(static_cast<unsigned char>(text.front())) != 0 || text.front() == '-');
    return "Frequenza / Stato:  " + text + (figure ? " Hz" : "");
}

constexpr float kStatePanelMinHeight = 82.0f;
constexpr float kStatePanelMaxHeight = 260.0f;

// The frequency comes first so that it is always in view; the panel grows with its wrapped
// texts up to a limit and scrolls past it.
void drawStatePanel(AppState& app, ButtonTrail& trail) {
    if (app.frequencyText.empty()) return;
    const std::string lines[] = {
        frequencyLine(app.frequencyText),
        "Numeratore (Num):   " + app.numeratorText,
        "Denominatore (Den): " + app.denominatorText,
    };
    const float u = app.uiScale;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float copyWidth = ImGui::CalcTextSize("Copia").x + 2.0f * style.FramePadding.x + 8.0f * u;
    const float textWidth = ImGui::GetContentRegionAvail().x - 2.0f * style.WindowPadding.x -
                            style.ScrollbarSize - copyWidth;
    float height = 2.0f * style.WindowPadding.y;
    for (const std::string& line : lines) {
        height += ImGui::CalcTextSize(line.c_str(), nullptr, false, std::max(textWidth, 1.0f)).y + style.ItemSpacing.y;
    }
    height = std::clamp(height, kStatePanelMinHeight * u, kStatePanelMaxHeight * u) + fineEstimateLineHeight(app) +
             calibrationLinesHeight(app) + sequenceLinesHeight(app) + roughEstimateHeight(app);

    ImGui::BeginChild("StatoEnte", ImVec2(0.0f, height), true);
    drawStateValue(app, trail, "Copia##frequenza", lines[0], app.frequencyText, &kLightBlue, u);
    drawRoughEstimate(app, trail);
    drawSequenceLines(app, trail);
    drawFineEstimateLine(app, trail);
    drawCalibrationLines(app, trail);
    drawStateValue(app, trail, "Copia##numeratore", lines[1], app.numeratorText, nullptr, u);
    drawStateValue(app, trail, "Copia##denominatore", lines[2], app.denominatorText, nullptr, u);
    ImGui::EndChild();
    trail.recordLastItem("region", "StatoEnte");
}

}  // namespace

void drawWrappedLine(ButtonTrail& trail, const std::string& text, const ImVec4& colour, const char* region) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    trail.recordLastItem("region", region);
}

bool inputFiniteFloat(const char* label, float& value, float step, float stepFast, const char* format) {
    float edited = value;
    if (!ImGui::InputFloat(label, &edited, step, stepFast, format) || !std::isfinite(edited)) return false;
    value = edited;
    return true;
}

void openOntoWithChooser(AppState& app, PanelEvents& events) {
    loadOntoAction(app, passPath(chooseOntoOpenPath, app.ontoFolder, events));
}
void saveOntoWithChooser(AppState& app, PanelEvents& events) {
    saveOntoAction(app, passPath(chooseOntoSavePath, app.ontoFolder, events));
}

// The chooser's path goes to the action; its "closed" event goes to the window loop.
PathChooser passPath(ChooserResult (*choose)(const std::string&), std::string& folder, PanelEvents& events) {
    return [choose, &folder, &events] {
        ChooserResult chosen = choose(folder);
        events.chooserClosed = events.chooserClosed || chosen.closed;
        if (chosen.path && !folderOf(*chosen.path).empty()) folder = folderOf(*chosen.path);
        return std::move(chosen.path);
    };
}

PanelEvents drawControlPanel(AppState& app, ButtonTrail& trail) {
    PanelEvents events;
    drawFormulaField(app, trail);
    drawPresetRow(app, trail);
    drawSettingsRow(app, trail);
    drawDeviceRow(app, trail);
    drawCalibrationControls(app, trail);
    drawHarmonicsRow(app, trail);
    drawActionRow(app, trail, events);
    drawListenRow(app, trail);
    drawAudioFileRow(app, trail, events);
    drawNeedleTransport(app, trail);
    drawStatusLine(app, trail);
    drawStatePanel(app, trail);
    drawRadarTable(app, trail);
    return events;
}

}  // namespace veltrano
