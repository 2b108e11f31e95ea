// Layout of the control panel, top to bottom. Each button calls one action on AppState.
#include "app/control_panel.h"

#include <imgui.h>

#include <algorithm>
#include <mutex>

#include "app/audio_actions.h"
#include "app/lock_actions.h"
#include "app/needle_transport.h"
#include "app/persist_actions.h"
#include "app/radar_actions.h"
#include "app/radar_table_view.h"
#include "persist/file_dialog.h"

namespace veltrano {

namespace {

// Light blue marks the pipeline header and the frequency line; amber marks the status line.
const ImVec4 kLightBlue(0.22f, 0.74f, 0.97f, 1.0f);
const ImVec4 kAmber(0.98f, 0.75f, 0.14f, 1.0f);
// One height for every button of the action row, so the row lines up whichever button of each pair
// is shown.
constexpr float kActionHeight = 38.0f;

struct Preset {
    const char* label;
    const char* formula;
};
// Each preset's label is the button text and its formula goes into the formula field. "Eulero *
// 160" writes "e * 160".
constexpr Preset kPresets[] = {
    {"432 Hz", "432"},
    {"Pi * 100", "Pi * 100"},
    {"432 * Phi / rad2", "432 * Phi / rad2"},
    {"Eulero * 160", "e * 160"},
    {"Zeta(3) * 360", "zeta(3) * 360"},
};

// Clamps in place after a widget, because a value typed into InputInt or a slider is not held to
// the widget's range.
void holdWithin(std::int32_t& value, std::int32_t low, std::int32_t high) { value = std::clamp(value, low, high); }

// Widgets over settings the sound thread reads edit a copy; a change is written under the lock.
bool sharedSlider(AppState& app, const char* label, float& field, float low, float high) {
    // The widget edits this copy, so the sound thread never sees a write to the field made outside
    // the lock. An unchanged slider returns false and writes nothing.
    float value = field;
    if (!ImGui::SliderFloat(label, &value, low, high, "%.2f")) return false;
    setShared(app, field, value);
    return true;
}

void drawFormulaField(AppState& app) {
    ImGui::TextColored(kLightBlue,
                       "PARSER SIMBOLICO OMNAR  --->  FRAZIONE ESATTA / RADAR A FORBICE  --->  GENERATORE BIGINT "
                       "ZERO DERIVA");
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::TextUnformatted(
        "Espressione Simbolica o Frequenza Target (es. 432, Pi * 100, 432 * Phi / rad2, exp(1) * 160):");
    // The formula buffer is edited in place; it is not among the fields this panel writes under
    // soundMutex.
    ImGui::InputTextMultiline("##formulaInput", app.formulaBuffer.data(), app.formulaBuffer.size(),
                              ImVec2(-1.0f, 50.0f), 0);
    ImGui::Spacing();
}

void drawPresetRow(AppState& app, ButtonTrail& trail) {
    bool first = true;
    for (const Preset& preset : kPresets) {
        // Every preset after the first goes on the same line, 6 px from the one before.
        if (!first) ImGui::SameLine(0.0f, 6.0f);
        first = false;
        if (trailButton(trail, preset.label)) app.setFormula(preset.formula);
    }
    ImGui::SameLine(0.0f, 18.0f);
    ImGui::PushItemWidth(90.0f);
    ImGui::InputInt("Cicli Radar", &app.radarCycles, 1, 100);
    // Clamped after the widget, since typing can go past kMinRadarCycles..kMaxRadarCycles.
    holdWithin(app.radarCycles, kMinRadarCycles, kMaxRadarCycles);
    ImGui::PopItemWidth();
    ImGui::SameLine(0.0f, 10.0f);
    ImGui::Checkbox("Mostra Tabella Convergenza Radar", &app.showRadarTable);
    trail.recordLastItem("widget", "Mostra Tabella Convergenza Radar");
    ImGui::Spacing();
}

void drawSettingsRow(AppState& app, ButtonTrail& trail) {
    ImGui::PushItemWidth(115.0f);
    ImGui::InputInt("Clock / SR (Hz)", &app.sampleRateSetting, 1, 100);
    trail.recordLastItem("widget", "Clock / SR (Hz)");
    ImGui::SameLine(0.0f, 14.0f);
    // Edited on a copy and written under the lock only when the clamped value differs from the
    // current one.
    std::int32_t speed = app.visualSpeed;
    ImGui::SliderInt("Vel. Visiva", &speed, kMinVisualSpeed, kMaxVisualSpeed, "%d");
    trail.recordLastItem("widget", "Vel. Visiva");
    holdWithin(speed, kMinVisualSpeed, kMaxVisualSpeed);
    if (speed != app.visualSpeed) setShared(app, app.visualSpeed, speed);
    ImGui::SameLine(0.0f, 14.0f);
    const bool zoomChanged = ImGui::SliderInt("Zoom Asse", &app.scopeZoom, kMinScopeZoom, kMaxScopeZoom, "%d");
    trail.recordLastItem("widget", "Zoom Asse");
    holdWithin(app.scopeZoom, kMinScopeZoom, kMaxScopeZoom);
    // The scope is rebuilt only on a change, and under soundMutex, as loadSamplesAsTrace does when
    // it loads a trace.
    if (zoomChanged) {
        const std::lock_guard<std::mutex> lock(app.soundMutex);
        rebuildScope(app);
    }
    ImGui::SameLine(0.0f, 14.0f);
    sharedSlider(app, "Vol. Puntina", app.output.volume, 0.0f, 1.0f);
    ImGui::PopItemWidth();
    ImGui::SameLine(0.0f, 14.0f);
    // Copied like the sliders, and written under the lock only when the box is toggled.
    bool fades = app.output.fades;
    if (ImGui::Checkbox("Dissolvenza anti-click", &fades)) setShared(app, app.output.fades, fades);
    trail.recordLastItem("widget", "Dissolvenza anti-click");
    // The sample-rate field is clamped only at the end of the row; nothing drawn in between reads
    // it.
    holdWithin(app.sampleRateSetting, kMinSampleRate, kMaxSampleRate);
}

void drawHarmonicsRow(AppState& app) {
    GeneratorState& g = app.generator;
    ImGui::PushItemWidth(105.0f);
    // The four partial gains are read by the sound thread, so each goes through sharedSlider.
    sharedSlider(app, "1x Fond.", g.gainFundamental, 0.0f, 1.0f);
    ImGui::SameLine(0.0f, 10.0f);
    sharedSlider(app, "2x Ottava", g.gainOctave, 0.0f, 1.0f);
    ImGui::SameLine(0.0f, 10.0f);
    sharedSlider(app, "1.5x Quinta", g.gainFifth, 0.0f, 1.0f);
    ImGui::SameLine(0.0f, 10.0f);
    sharedSlider(app, "Phi Aurea", g.gainPhi, 0.0f, 1.0f);
    ImGui::SameLine(0.0f, 10.0f);
    float delta = g.binauralDeltaHz;
    // The binaural offset is edited on a copy and written under the lock only when InputFloat
    // reports a change.
    if (ImGui::InputFloat("Delta Binaurale / Asse B (Hz)", &delta, 0.5f, 1.0f, "%.2f")) {
        setShared(app, g.binauralDeltaHz, delta);
    }
    ImGui::PopItemWidth();
    ImGui::Spacing();
}

// One call per button; a pair shows the button that fits the device's state as the row is drawn.
void drawActionRow(AppState& app, ButtonTrail& trail) {
    if (trailButton(trail, "1. AGGANCIO DIRETTO FORMULA", ImVec2(235.0f, kActionHeight))) directLock(app);
    ImGui::SameLine(0.0f, 10.0f);
    if (trailButton(trail, "2. AGGANCIO VIA RADAR FORBICE", ImVec2(240.0f, kActionHeight))) radarLock(app);
    ImGui::SameLine(0.0f, 12.0f);
    // Which button of the pair is drawn is decided from output.active as read at draw time,
    // without the lock.
    if (!app.output.active) {
        if (trailButton(trail, "ATTIVA USCITA AUDIO", ImVec2(170.0f, kActionHeight))) startAudioOutput(app);
    } else {
        if (trailButton(trail, "STOP AUDIO", ImVec2(115.0f, kActionHeight))) stopAudioOutput(app);
    }
    ImGui::SameLine(0.0f, 10.0f);
    // Likewise, recording picks between starting a capture and stopping it into the generator.
    if (!app.input.recording) {
        if (trailButton(trail, "[REC] INPUT REALE", ImVec2(150.0f, kActionHeight))) startCapture(app);
    } else {
        if (trailButton(trail, "STOP REC & CATTURA", ImVec2(165.0f, kActionHeight))) stopCaptureAndLoad(app);
    }
    ImGui::SameLine(0.0f, 10.0f);
    if (trailButton(trail, "SALVA .ONTO", ImVec2(115.0f, kActionHeight))) saveOntoAction(app, chooseOntoSavePath);
    ImGui::SameLine(0.0f, 8.0f);
    if (trailButton(trail, "CARICA .ONTO", ImVec2(120.0f, kActionHeight))) loadOntoAction(app, chooseOntoOpenPath);
}

void drawStatusLine(const AppState& app) {
    ImGui::Spacing();
    ImGui::TextColored(kAmber, "LOG SISTEMA: %s", app.statusLog.c_str());
}

void drawStatePanel(const AppState& app, ButtonTrail& trail) {
    // The panel stays hidden until an action has filled frequencyText.
    if (app.frequencyText.empty()) return;
    ImGui::BeginChild("StatoEnte", ImVec2(0.0f, 82.0f), true);
    ImGui::TextWrapped("Numeratore (Num):   %s", app.numeratorText.c_str());
    ImGui::TextWrapped("Denominatore (Den): %s", app.denominatorText.c_str());
    ImGui::TextColored(kLightBlue, "Frequenza / Stato:  %s Hz", app.frequencyText.c_str());
    ImGui::EndChild();
    trail.recordLastItem("region", "StatoEnte");
}

}  // namespace

// Called once per frame. The order of the calls is the order of the rows on screen, with the
// needle transport between the action row and the status line.
void drawControlPanel(AppState& app, ButtonTrail& trail) {
    drawFormulaField(app);
    drawPresetRow(app, trail);
    drawSettingsRow(app, trail);
    drawHarmonicsRow(app);
    drawActionRow(app, trail);
    drawNeedleTransport(app, trail);
    drawStatusLine(app);
    drawStatePanel(app, trail);
    drawRadarTable(app, trail);
}

}  // namespace veltrano
